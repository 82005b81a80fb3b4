// Conversion handles as tests, the fuzz target and the benchmark use them.
#pragma once

#include <iconv.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "common/memory.h"
#include "qz_ob.h"

namespace qz::test {

using Handle = std::unique_ptr<ob_iconv_t, decltype(&ob_iconv_close_1)>;

inline Handle open_handle(const char* code_set, unsigned flags) {
    ob_iconv_t* handle;
    if (ob_iconv_open_1(code_set, flags, &handle) != 0) throw std::runtime_error{code_set};
    return {handle, ob_iconv_close_1};
}

struct Converted {
    int result;
    std::string text;  // a string's comes without its NUL
    std::string rest;  // the input that a buffer conversion left

    bool operator==(const Converted&) const = default;
};

inline Converted convert_string(const Handle& handle, std::string text) {
    size_t in_size = text.size() + 1, out_size = 0;
    char* out = nullptr;
    const int result = ob_iconv_str_1(handle.get(), 0, text.data(), &in_size, &out, &out_size);
    if (result != 0) return {result};
    const Owned<char> owned{out};
    if (out[out_size - 1] != '\0') throw std::runtime_error{"no terminator"};
    return {0, {out, out_size - 1}};
}

inline Converted convert_buffer(const Handle& handle, std::string text, size_t room) {
    const auto buffer = std::make_unique<char[]>(room);
    char* in = text.data();
    char* out = buffer.get();
    size_t in_left = text.size(), out_left = room;
    const int result = ob_iconv_buf_1(handle.get(), &in, &in_left, &out, &out_left);
    if (in + in_left != text.data() + text.size() || out + out_left != buffer.get() + room)
        throw std::runtime_error{"pointers and counts disagree"};
    return {result, {buffer.get(), out}, {in, in_left}};
}

// Converts as a reader of a stream does: `text` arrives cut at `split`, and goes out through buffers of `room` bytes,
// which grow only when nothing fits.
inline Converted convert_stream(const Handle& handle, const std::string& text, size_t split, size_t room) {
    Converted all{};
    for (const std::string& arrived : {text.substr(0, split), text.substr(split)}) {
        all.rest += arrived;
        size_t offered = room;
        do {
            const Converted part = convert_buffer(handle, all.rest, offered);
            offered = part.rest == all.rest ? offered + 1 : room;
            all = {part.result, all.text + part.text, part.rest};
        } while (all.result == OB_ICONV_OUTPUT_FULL);
    }
    return all;
}

// The system's converter, as the independent reference.
class SystemIconv {
public:
    SystemIconv(const char* to, const char* from) : descriptor_{iconv_open(to, from)} {}
    SystemIconv(const SystemIconv&) = delete;
    ~SystemIconv() { iconv_close(descriptor_); }

    // Returns the size of the result, or nothing when the text is refused.
    std::optional<size_t> into(std::string& room, std::string_view text) const {
        char* in = const_cast<char*>(text.data());
        char* out = room.data();
        size_t in_left = text.size(), out_left = room.size();
        if (iconv(descriptor_, &in, &in_left, &out, &out_left) != 0) return {};
        return room.size() - out_left;
    }

    std::optional<std::string> operator()(std::string_view text) const {
        std::string room(4 * text.size(), '\0');
        const auto size = into(room, text);
        return size ? std::optional{room.substr(0, *size)} : std::nullopt;
    }

private:
    iconv_t descriptor_;
};

}  // namespace qz::test
