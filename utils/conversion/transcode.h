// The loop between the pivot and UTF-8, for both directions. It lets only whole, well-formed byte escapes through.
#pragma once

#include "utils/conversion/cursor.h"
#include "utils/conversion/escapes.h"
#include "utils/conversion/utf8.h"

namespace qz::conversion {

// What the end of the input means for an escape that runs into it.
enum class TextEnd {
    more_may_follow,
    settled,     // what follows is known not to complete it
    terminator,  // the last character is a string's NUL, which belongs to no escape
};

inline TextEnd text_end(const ob_conv_state_t& state) {
    return state.cvs_conv_str && state.cvs_conv_eoi ? TextEnd::terminator : TextEnd::more_may_follow;
}

struct Character {
    ucs4_char_t value;
    size_t size;  // in the input
    int error = 0;
};

// read(input) gives the next Character; write(value, room) returns the size written, or 0 when it does not fit.
// The lead of a broken byte escape becomes U+FFFD, which takes the same room in every form.
template <class Read, class Write>
int transcode(Cursor& cursor, TextEnd end, Read read, Write write) {
    Cursor at = cursor;
    Cursor at_lead = at;
    ByteEscapeTracker escape;
    const auto break_escape = [&] {
        write(replacement_character, at_lead.out);
        escape.abandon();
    };
    const auto stop = [&](int error) {
        cursor = escape.is_open() ? at_lead : at;
        return error;
    };

    while (!at.in.empty()) {
        const Character next = read(at.in);
        if (next.error) return stop(next.error);
        if (escape.is_open()) {
            const bool terminates = end == TextEnd::terminator && next.size == at.in.size();
            if (terminates || !escape.accepts(next.value)) break_escape();
        }
        const size_t written = write(next.value, at.out);
        if (written == 0) return stop(E2BIG);
        if (escape.is_open()) {
            escape.take(next.value);
        } else if (next.value == escape_lead) {
            escape.open();
            at_lead = at;
        }
        at.advance(next.size, written);
    }
    if (escape.is_open() && end != TextEnd::more_may_follow) break_escape();
    return stop(escape.is_open() ? EINVAL : 0);
}

}  // namespace qz::conversion
