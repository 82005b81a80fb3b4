// From the client code set through the pivot to UTF-8. `Char` is the pivot's character type.

#include <climits>
#include <cwchar>

#include "utils/conversion/passes.h"
#include "utils/conversion/system_iconv.h"
#include "utils/conversion/transcode.h"

namespace qz::conversion {
namespace {

// Writes the next `size` bytes of input as byte escapes.
template <class Char>
int ob_iconv_client_to_ucsx_esc(ob_iconv_t& handle, Cursor& at, size_t size) {
    const qz_int32_t codeset = handle.obi_conv_state_p->cvs_codeset_index;
    while (size > 0) {
        ByteWriter out{at.out};
        size_t taken = size;
        if (codeset == unlisted_codeset) {
            out.native<Char>(replacement_character);
        } else {
            taken = std::min(size, most_escaped_bytes);
            out.native<Char>(escape_lead);
            out.native(static_cast<Char>(make_marker(codeset, taken)));
            for (const uint8_t byte : at.in.first(taken)) out.native<Char>(byte);
        }
        if (!out.ok()) return E2BIG;
        at.advance(taken, out.size());
        size -= taken;
    }
    return 0;
}

template <class Char>
int take_refused_bytes(ob_iconv_t& handle, Cursor& at) {
    if (const Utf8Sequence next = decode_utf8(at.in); client_is_utf8(handle) && is_surrogate(next.value)) {
        if (at.out.size() < sizeof(Char)) return E2BIG;
        store(at.out.data(), static_cast<Char>(next.value));
        at.advance(next.size, sizeof(Char));
        return 0;
    }
    count(handle, OB_CNTR_NDX_C2U_ESC_BYTE);
    return ob_iconv_client_to_ucsx_esc<Char>(handle, at, 1);
}

// The client code set is expected to be the locale's.
size_t client_character_size(Bytes input) {
    mbstate_t initial{};
    const size_t size = mbrlen(text_of(input).data(), input.size(), &initial);
    return size > input.size() ? 0 : std::max<size_t>(size, 1);
}

template <class Char>
constexpr PieceRules client_piece_rules{
    .counters = {OB_CNTR_NDX_C2U_LOOP, OB_CNTR_NDX_C2U_ICONV, OB_CNTR_NDX_C2U_RTRIP, OB_CNTR_NDX_C2U_RTRIP_ICONV,
                 OB_CNTR_NDX_C2U_RTRIP_OK, OB_CNTR_NDX_C2U_RTRIP_LOOP, OB_CNTR_NDX_C2U_RTRIP_FWD_CHAR_ICONV,
                 OB_CNTR_NDX_C2U_RTRIP_BWD_CHAR_ICONV, OB_CNTR_NDX_C2U_RTRIP_ESC_CHAR},
    .take_refused = take_refused_bytes<Char>,
    .character_size = client_character_size,
    .escape = ob_iconv_client_to_ucsx_esc<Char>,
};

// A step's result, beside the errno values: the input is at a character that converts to U+FFFF.
constexpr int at_client_escape_lead = -1;

// How much of the input converts to the first `size` bytes of pivot text: iconv stops where its room ends.
size_t input_size_behind(iconv_t descriptor, const Cursor& at, size_t size) {
    Cursor trial{at.in, at.out.first(size)};
    call_iconv(descriptor, trial);
    return trial.consumed_since(at).size();
}

// Stops before a U+FFFF of the client's own, which would be taken for the lead of a byte escape.
template <class Char>
int convert_up_to_escape_lead(iconv_t descriptor, Cursor& at) {
    const Cursor start = at;
    const int error = call_iconv(descriptor, at);
    const Bytes pivot = at.produced_since(start);
    const size_t before_lead = ob_iconv_find_esc_in_ucsx<Char>(pivot);
    if (before_lead == pivot.size()) return error;
    at = start;
    at.advance(input_size_behind(descriptor, start, before_lead), before_lead);
    return at_client_escape_lead;
}

struct ClientCharacter {
    size_t size;  // 0 when there is none
    bool dropped;
};

// The character that begins the input, as iconv sees it.
template <class Char>
ClientCharacter first_character(iconv_t descriptor, Bytes input) {
    for (size_t size = 1; size <= std::min<size_t>(input.size(), MB_LEN_MAX); ++size) {
        alignas(Char) uint8_t pivot[sizeof(Char)];
        Cursor trial{input.first(size), pivot};
        call_iconv(descriptor, trial);
        if (trial.in.empty()) return {size, !trial.out.empty()};
    }
    return {};
}

// Characters that iconv drops may still stand before that U+FFFF. Each gets an escape of its own, as anywhere else.
template <class Char>
int escape_client_escape_lead(ob_iconv_t& handle, Cursor& at) {
    for (;;) {
        const ClientCharacter next = first_character<Char>(handle.obi_conv_state_p->cvs_client_cd, at.in);
        if (next.size == 0) return EBADF;
        count(handle, next.dropped ? OB_CNTR_NDX_C2U_RTRIP_ESC_CHAR : OB_CNTR_NDX_C2U_ESC_UTF8_INVALID_CHAR);
        const int error = ob_iconv_client_to_ucsx_esc<Char>(handle, at, next.size);
        if (error != 0 || !next.dropped) return error;
    }
}

// Some converters ask for all the bytes of a long character before they look at any. A string's NUL is part of none,
// so what stands before it is not cut off but invalid.
bool runs_into_terminator(const ob_iconv_t& handle, Bytes rest) {
    return handle.obi_conv_state_p->cvs_conv_str && rest.size() > 1;
}

template <class Char>
int ob_iconv_client_to_ucsx(ob_iconv_t& handle, Cursor& at) {
    count(handle, OB_CNTR_NDX_C2U);
    int error = 0;
    while (error == 0 && !at.in.empty()) {
        error = convert_checked_piece(handle, client_piece_rules<Char>, at, convert_up_to_escape_lead<Char>);
        if (error == at_client_escape_lead) error = escape_client_escape_lead<Char>(handle, at);
        if (error == EINVAL && runs_into_terminator(handle, at.in)) error = take_refused_bytes<Char>(handle, at);
    }
    return error;
}

// What a "<" in the pivot stands for.
template <class Char>
Character read_at_bracket(ob_iconv_t& handle, Bytes pivot, TextEnd end) {
    const ExtendedEscape escape = ob_iconv_at_ext_esc_in_ucsx<Char>(pivot);
    if (escape.form == ExtendedEscape::cut_off && end == TextEnd::more_may_follow) return {.error = EINVAL};
    if (escape.form != ExtendedEscape::complete) return {load<Char>(pivot.data()), sizeof(Char)};
    if (has_flag(handle, OB_ICONV_NO_EXT_ESCAPES)) return {.error = EILSEQ};
    count(handle, OB_CNTR_NDX_U2T_RESTORE_EXT_ESC);
    return {escape.value, escape.size};
}

template <class Char>
int ob_iconv_ucsx_to_utf8(ob_iconv_t& handle, Cursor& at, bool settled) {
    const TextEnd end = settled ? TextEnd::settled : text_end(*handle.obi_conv_state_p);
    size_t characters = 0;
    const auto read = [&](Bytes pivot) {
        ++characters;
        Character next{load<Char>(pivot.data()), sizeof(Char)};
        if (next.value == ucs4_char_t{ext_escape_opening.front()}) next = read_at_bracket<Char>(handle, pivot, end);
        if (next.value > last_character) next.value = replacement_character;
        return next;
    };
    const int error = transcode(at, end, read, [](ucs4_char_t c, MutableBytes room) { return encode_utf8(c, room); });
    count(handle, OB_CNTR_NDX_U2T);
    count(handle, OB_CNTR_NDX_U2T_LOOP, characters);
    return error;
}

template <class Char>
constexpr Converter client_to_utf8{
    .from_utf8 = false,
    .pivot_width = sizeof(Char),
    .calls_counter = OB_CNTR_NDX_C2T,
    .passes_counter = OB_CNTR_NDX_C2T_LOOP,
    .to_pivot = ob_iconv_client_to_ucsx<Char>,
    .from_pivot = ob_iconv_ucsx_to_utf8<Char>,
};

}  // namespace
}  // namespace qz::conversion

using namespace qz;
using namespace qz::conversion;

extern "C" size_t ob_iconv_client_to_utf8_pivot_sup(ob_iconv_t* obi_p, char** c2t_in_pp, size_t* c2t_inbytesleft_p,
                                                    char** c2t_out_pp, size_t* c2t_outbytesleft_p) {
    return run_converter(client_to_utf8<ucs4_char_t>, *obi_p, c2t_in_pp, c2t_inbytesleft_p, c2t_out_pp,
                         c2t_outbytesleft_p);
}

extern "C" size_t ob_iconv_client_to_utf8_pivot_bmp(ob_iconv_t* obi_p, char** c2t_in_pp, size_t* c2t_inbytesleft_p,
                                                    char** c2t_out_pp, size_t* c2t_outbytesleft_p) {
    return run_converter(client_to_utf8<ucs2_char_t>, *obi_p, c2t_in_pp, c2t_inbytesleft_p, c2t_out_pp,
                         c2t_outbytesleft_p);
}
