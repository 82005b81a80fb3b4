// UTF-8 as in RFC 2279: sequences of up to 6 bytes for values of up to 31 bits, surrogates among them.
#pragma once

#include <algorithm>

#include "common/bytes.h"
#include "utils/conversion/handle.h"

namespace qz::conversion {

constexpr ucs4_char_t last_ascii_character = 0x7F;
constexpr ucs4_char_t replacement_character = 0xFFFD;
constexpr ucs4_char_t last_character = 0x7FFFFFFF;

struct ob_ucs4_utf8_table_t {
    ucs4_char_t ucs4_range_limit;
    qz_uint8_t utf8_range_limit;  // of the first byte
    qz_uint8_t utf8_1st_byte_meta_bits;
    qz_uint8_t utf8_1st_byte_data_bits_mask;
    qz_uint8_t utf8_1st_byte_num_data_bits;
    qz_uint8_t utf8_num_extra_bytes;
};

inline constexpr ob_ucs4_utf8_table_t ob_ucs4_utf8_table[] = {
    {0x7F, 0x7F, 0x00, 0x7F, 7, 0},      {0x7F, 0xBF, 0x00, 0x00, 0, 0},  // bytes that cannot begin a sequence
    {0x7FF, 0xDF, 0xC0, 0x1F, 5, 1},     {0xFFFF, 0xEF, 0xE0, 0x0F, 4, 2},     {0x1FFFFF, 0xF7, 0xF0, 0x07, 3, 3},
    {0x3FFFFFF, 0xFB, 0xF8, 0x03, 2, 4}, {0x7FFFFFFF, 0xFD, 0xFC, 0x01, 1, 5},
};

constexpr uint8_t ob_utf8_extra_byte_range_min = 0x80;
constexpr uint8_t ob_utf8_extra_byte_range_max = 0xBF;
constexpr uint8_t ob_utf8_extra_byte_meta_bits = 0x80;
constexpr uint8_t ob_utf8_extra_byte_data_bits_mask = 0x3F;
constexpr int ob_utf8_extra_byte_num_data_bits = 6;

constexpr bool is_extra_byte(uint8_t byte) {
    return byte >= ob_utf8_extra_byte_range_min && byte <= ob_utf8_extra_byte_range_max;
}

constexpr bool is_surrogate(ucs4_char_t value) { return value >= 0xD800 && value <= 0xDFFF; }

struct Utf8Sequence {
    enum Form { well_formed, malformed, cut_off } form;
    ucs4_char_t value;  // U+FFFD unless well formed
    size_t size;
};

// The sequence that begins a text, which must not be empty. An overlong one is malformed: it could smuggle a NUL
// or a "/" past the checks of a name.
inline Utf8Sequence decode_utf8(Bytes text) {
    if (text[0] <= last_ascii_character) return {Utf8Sequence::well_formed, text[0], 1};
    const auto* row = std::ranges::find_if(ob_ucs4_utf8_table, [&](auto& r) { return r.utf8_range_limit >= text[0]; });
    if (row == std::end(ob_ucs4_utf8_table) || row->utf8_1st_byte_num_data_bits == 0)
        return {Utf8Sequence::malformed, replacement_character, 1};

    ucs4_char_t value = text[0] & row->utf8_1st_byte_data_bits_mask;
    size_t size = 1;
    for (; size <= row->utf8_num_extra_bytes; ++size) {
        if (size == text.size()) return {Utf8Sequence::cut_off, replacement_character, size};
        if (!is_extra_byte(text[size])) return {Utf8Sequence::malformed, replacement_character, size};
        value = value << ob_utf8_extra_byte_num_data_bits | (text[size] & ob_utf8_extra_byte_data_bits_mask);
    }
    if (value <= row[-1].ucs4_range_limit) return {Utf8Sequence::malformed, replacement_character, size};
    return {Utf8Sequence::well_formed, value, size};
}

// Writes a value up to `last_character`. Returns the size of its sequence, or 0 when that does not fit.
inline size_t encode_utf8(ucs4_char_t value, MutableBytes room) {
    const ob_ucs4_utf8_table_t* row = ob_ucs4_utf8_table;
    while (row->ucs4_range_limit < value) ++row;
    const size_t extra_bytes = row->utf8_num_extra_bytes;
    if (extra_bytes >= room.size()) return 0;
    for (size_t i = extra_bytes; i > 0; --i, value >>= ob_utf8_extra_byte_num_data_bits)
        room[i] = ob_utf8_extra_byte_meta_bits | (value & ob_utf8_extra_byte_data_bits_mask);
    room[0] = static_cast<uint8_t>(row->utf8_1st_byte_meta_bits | value);
    return extra_bytes + 1;
}

}  // namespace qz::conversion
