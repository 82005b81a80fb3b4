// The two escape formats, which qz_ob.h describes. `Char` is the type of a text's characters.
#pragma once

#include <bit>
#include <string_view>

#include "common/bytes.h"
#include "utils/conversion/handle.h"

namespace qz::conversion {

// Byte escapes: the lead, a marker, and a character for each byte.

constexpr ucs4_char_t escape_lead = 0xFFFF;
constexpr ucs4_char_t markers_per_codeset = 16;
constexpr size_t most_escaped_bytes = markers_per_codeset - 1;
constexpr ucs4_char_t marker_limit = 0x8000;

constexpr ucs4_char_t make_marker(qz_int32_t codeset_index, size_t bytes) {
    return static_cast<ucs4_char_t>(codeset_index * markers_per_codeset + bytes);
}
constexpr qz_int32_t codeset_of(ucs4_char_t marker) { return static_cast<qz_int32_t>(marker / markers_per_codeset); }
constexpr size_t byte_count_of(ucs4_char_t marker) { return marker % markers_per_codeset; }

// Follows byte escapes through a text, character by character.
class ByteEscapeTracker {
public:
    bool is_open() const { return awaits_marker_ || awaited_bytes_ != 0; }
    void abandon() { *this = {}; }

    // Whether a character may come next in the open escape.
    bool accepts(ucs4_char_t value) const {
        return awaits_marker_ ? value < marker_limit && byte_count_of(value) != 0 : value <= UINT8_MAX;
    }

    void open() { awaits_marker_ = true; }

    void take(ucs4_char_t accepted) {
        awaited_bytes_ = awaits_marker_ ? byte_count_of(accepted) : awaited_bytes_ - 1;
        awaits_marker_ = false;
    }

private:
    bool awaits_marker_ = false;
    size_t awaited_bytes_ = 0;
};

// The offset of the first escape lead in pivot text, or the text's size.
template <class Char>
size_t ob_iconv_find_esc_in_ucsx(Bytes text) {
    size_t offset = 0;
    while (offset < text.size() && load<Char>(&text[offset]) != escape_lead) offset += sizeof(Char);
    return offset;
}

// Extended escapes.

constexpr std::string_view ext_escape_opening = "<U+";
constexpr char ext_escape_closing = '>';
constexpr std::string_view ext_escape_digits = "0123456789ABCDEF";
constexpr int bits_per_digit = 4;
constexpr size_t fewest_ext_escape_digits = 4;
constexpr size_t most_ext_escape_digits = 8;
constexpr size_t longest_ext_escape = ext_escape_opening.size() + most_ext_escape_digits + 1;

struct ExtendedEscape {
    enum Form { absent, cut_off, complete } form;
    ucs4_char_t value;
    size_t size;  // in bytes
};

// The extended escape that begins a text.
template <class Char>
ExtendedEscape ob_iconv_at_ext_esc_in_ucsx(Bytes text) {
    ByteReader in{text};
    const auto none = [&] { return ExtendedEscape{in.ok() ? ExtendedEscape::absent : ExtendedEscape::cut_off}; };
    for (const char expected : ext_escape_opening) {
        if (in.native<Char>() != static_cast<Char>(expected)) return none();
    }
    ucs4_char_t value = 0;
    for (size_t digits = 0;; ++digits) {
        const Char next = in.native<Char>();
        if (next == ext_escape_closing && digits >= fewest_ext_escape_digits)
            return {ExtendedEscape::complete, value, in.offset()};
        const size_t digit =
            next <= INT8_MAX ? ext_escape_digits.find(static_cast<char>(next)) : std::string_view::npos;
        if (digit == std::string_view::npos || digits == most_ext_escape_digits) return none();
        value = value << bits_per_digit | static_cast<ucs4_char_t>(digit);
    }
}

// Writes the extended escape of a value. Returns its size, or 0 when it does not fit.
template <class Char>
size_t write_ext_escape(ucs4_char_t value, MutableBytes room) {
    const size_t needed_digits = (std::bit_width(value) + bits_per_digit - 1) / bits_per_digit;
    ByteWriter out{room};
    for (const char c : ext_escape_opening) out.native<Char>(c);
    for (size_t digit = std::max(needed_digits, fewest_ext_escape_digits); digit-- > 0;)
        out.native<Char>(ext_escape_digits[(value >> digit * bits_per_digit) % ext_escape_digits.size()]);
    out.native<Char>(ext_escape_closing);
    return out.ok() ? out.size() : 0;
}

}  // namespace qz::conversion
