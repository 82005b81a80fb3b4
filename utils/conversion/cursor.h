// How the steps of a conversion move through text. Each takes a cursor, advances it over exactly what it has
// converted, and returns 0 or the errno value that iconv would give.
#pragma once

#include "common/bytes.h"

namespace qz::conversion {

struct Cursor {
    Bytes in;          // the input that is left
    MutableBytes out;  // the room that is left

    void advance(size_t consumed, size_t produced) {
        in = in.subspan(consumed);
        out = out.subspan(produced);
    }

    Bytes consumed_since(const Cursor& start) const { return start.in.first(start.in.size() - in.size()); }
    MutableBytes produced_since(const Cursor& start) const { return start.out.first(start.out.size() - out.size()); }
};

// Runs a step that sees only the next `size` bytes of input.
template <class Step>
int on_first(size_t size, Cursor& at, Step step) {
    Cursor part{at.in.first(size), at.out};
    const int error = step(part);
    at = {at.in.subspan(size - part.in.size()), part.out};
    return error;
}

// Runs a step on the pointers and counts of a caller, which are kept in the manner of iconv.
template <class Step>
int on_buffers(char*& in, size_t& in_left, char*& out, size_t& out_left, Step step) {
    Cursor at{bytes_at(in, in_left), mutable_bytes_at(out, out_left)};
    const int error = step(at);
    in += in_left - at.in.size();
    in_left = at.in.size();
    out += out_left - at.out.size();
    out_left = at.out.size();
    return error;
}

}  // namespace qz::conversion
