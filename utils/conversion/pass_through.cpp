#include "utils/conversion/pass_through.h"

#include "utils/conversion/escapes.h"
#include "utils/conversion/utf8.h"

namespace qz::conversion {
namespace {

Bytes skip_ascii(Bytes text) {
    constexpr uint64_t top_bits = 0x8080808080808080;
    while (text.size() >= sizeof top_bits && !(load<uint64_t>(text.data()) & top_bits))
        text = text.subspan(sizeof top_bits);
    while (!text.empty() && text[0] <= last_ascii_character) text = text.subspan(1);
    return text;
}

// A sequence cut off by the end does not pass: its rest, in the next buffer, would be taken for stray bytes.
bool is_plain_utf8(Bytes text, ucs4_char_t limit) {
    while (!(text = skip_ascii(text)).empty()) {
        const Utf8Sequence next = decode_utf8(text);
        if (next.form != Utf8Sequence::well_formed || next.value > limit || next.value == escape_lead) return false;
        text = text.subspan(next.size);
    }
    return true;
}

// One cut off by the end counts, since the next buffer may complete it. A string's NUL rules that out.
bool holds_ext_escape(Bytes text) {
    const std::string_view characters = text_of(text);
    for (size_t at = 0; (at = characters.find(ext_escape_opening.front(), at)) != characters.npos; ++at) {
        if (ob_iconv_at_ext_esc_in_ucsx<uint8_t>(text.subspan(at)).form != ExtendedEscape::absent) return true;
    }
    return false;
}

bool is_same_on_both_sides(const ob_iconv_t& handle, Bytes text) {
    if (client_is_utf8(handle))
        return is_plain_utf8(text, pivot_width(handle) == sizeof(ucs2_char_t) ? UINT16_MAX : last_character);
    return (handle.obi_codeset_flags & OB_CODESET_KEEPS_ASCII) && skip_ascii(text).empty();
}

}  // namespace

bool passes_through(const ob_iconv_t& handle, Bytes text) {
    if (has_flag(handle, OB_ICONV_NO_MODIFY)) return true;
    return is_same_on_both_sides(handle, text) && (has_flag(handle, OB_ICONV_FROM_UTF8) || !holds_ext_escape(text));
}

int copy_through(const ob_iconv_t& handle, Cursor& at) {
    size_t size = std::min(at.in.size(), at.out.size());
    if (size < at.in.size() && !has_flag(handle, OB_ICONV_NO_MODIFY)) {
        while (is_extra_byte(at.in[size])) --size;
    }
    memmove(at.out.data(), at.in.data(), size);
    at.advance(size, size);
    return at.in.empty() ? 0 : E2BIG;
}

}  // namespace qz::conversion
