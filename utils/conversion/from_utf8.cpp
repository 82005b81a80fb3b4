// From UTF-8 through the pivot to the client code set. `Char` is the pivot's character type.

#include <limits>

#include "utils/conversion/passes.h"
#include "utils/conversion/system_iconv.h"
#include "utils/conversion/transcode.h"

namespace qz::conversion {
namespace {

template <class Char>
constexpr bool fits_pivot(ucs4_char_t value) {
    // For example, 0x1F600 is too large for a 16-bit pivot character but fits a 32-bit one.
    return value <= std::numeric_limits<Char>::max();
}

// Returns the bytes written, or 0 when the room is too small. With a 16-bit pivot, 0x1F600 becomes
// the nine characters <U+1F600>, which take 18 bytes. The escape is counted before it is written,
// so an attempt that runs out of room counts too.
template <class Char>
size_t write_pivot_character(ob_iconv_t& handle, ucs4_char_t value, MutableBytes room) {
    if (!fits_pivot<Char>(value)) {
        count(handle, OB_CNTR_NDX_T2U_EXT_ESC);
        return write_ext_escape<Char>(value, room);
    }
    if (room.size() < sizeof(Char)) return 0;
    store(room.data(), static_cast<Char>(value));
    return sizeof(Char);
}

template <class Char>
int ob_iconv_utf8_to_ucsx(ob_iconv_t& handle, Cursor& at) {
    size_t characters = 0;
    const auto read = [&](Bytes text) -> Character {
        ++characters;
        const Utf8Sequence next = decode_utf8(text);
        if (next.form == Utf8Sequence::cut_off) return {.error = EINVAL};
        // Without extended escapes a 16-bit pivot cannot carry the value, so the character is
        // refused here instead of being spelled out by the write step.
        if (!fits_pivot<Char>(next.value) && has_flag(handle, OB_ICONV_NO_EXT_ESCAPES)) return {.error = EILSEQ};
        return {next.value, next.size};
    };
    const auto write = [&](ucs4_char_t c, MutableBytes room) { return write_pivot_character<Char>(handle, c, room); };
    const int error = transcode(at, text_end(*handle.obi_conv_state_p), read, write);
    count(handle, OB_CNTR_NDX_T2U);
    count(handle, OB_CNTR_NDX_T2U_LOOP, characters);
    return error;
}

// Writes the next `size` bytes of pivot text as extended escapes.
template <class Char>
int ob_iconv_ucsx_to_client_ext_esc(ob_iconv_t& handle, Cursor& at, size_t size) {
    if (has_flag(handle, OB_ICONV_NO_EXT_ESCAPES)) return EILSEQ;
    // The size must be a multiple of sizeof(Char), or the unsigned count would step past zero and
    // the loop would run on.
    for (; size > 0; size -= sizeof(Char)) {
        // Room for the longest escape, 3 + 8 + 1 = 12 characters, so writing a 32-bit value into
        // it cannot fail for lack of space.
        alignas(Char) uint8_t text[longest_ext_escape * sizeof(Char)];
        Cursor escape{{text, write_ext_escape<Char>(load<Char>(at.in.data()), text)}, at.out};
        count(handle, OB_CNTR_NDX_U2C_EXT_ESC_ICONV);
        if (const int error = convert_piece(handle, handle.obi_conv_state_p->cvs_client_cd, escape)) return error;
        // The cursor moves only once the whole escape has been converted. After an error it still
        // stands at the character that failed, and the characters before it stay converted.
        at = {at.in.subspan(sizeof(Char)), escape.out};
    }
    return 0;
}

// Restores the byte escape that begins the input. The bytes of another code set mean nothing in this one, so such an
// escape is spelled out instead, and can travel on.
template <class Char>
int ob_iconv_esc_ucsx_to_client(ob_iconv_t& handle, Cursor& at) {
    ByteReader in{at.in};
    in.skip(sizeof(Char));
    // The marker holds the code set and the length: 0x23 is 2 * 16 + 3, so three bytes of code set
    // 2 follow. With the lead and the marker, that escape is five pivot characters long.
    const Char marker = in.native<Char>();
    ByteReader bytes{in.take(byte_count_of(marker) * sizeof(Char))};
    if (!in.ok()) return EINVAL;

    if (codeset_of(marker) != handle.obi_conv_state_p->cvs_codeset_index) {
        count(handle, OB_CNTR_NDX_U2C_EXT_ESC_ESC);
        // The lead and the marker are spelled out along with the bytes, so the escape above begins
        // <U+FFFF><U+0023>.
        return ob_iconv_ucsx_to_client_ext_esc<Char>(handle, at, in.offset());
    }
    count(handle, OB_CNTR_NDX_U2C_RESTORE_ESC);
    ByteWriter out{at.out};
    while (bytes.remaining() > 0) out.u8(static_cast<uint8_t>(bytes.native<Char>()));
    // The cursor has not moved yet, so a caller that finds more room can convert the whole escape
    // again.
    if (!out.ok()) return E2BIG;
    at.advance(in.offset(), out.size());
    return 0;
}

// Deals with the one character at the front of the input, which must not be empty. A surrogate
// bound for a UTF-8 client is encoded directly, without iconv; anything else becomes an extended
// escape, or EILSEQ if the handle forbids those.
template <class Char>
int take_refused_character(ob_iconv_t& handle, Cursor& at) {
    if (const Char next = load<Char>(at.in.data()); client_is_utf8(handle) && is_surrogate(next)) {
        const size_t size = encode_utf8(next, at.out);
        if (size == 0) return E2BIG;
        at.advance(sizeof(Char), size);
        return 0;
    }
    count(handle, OB_CNTR_NDX_U2C_EXT_ESC_BYTE);
    return ob_iconv_ucsx_to_client_ext_esc<Char>(handle, at, sizeof(Char));
}

template <class Char>
constexpr PieceRules pivot_piece_rules{
    .counters = {OB_CNTR_NDX_U2C_LOOP, OB_CNTR_NDX_U2C_ICONV, OB_CNTR_NDX_U2C_RTRIP, OB_CNTR_NDX_U2C_RTRIP_ICONV,
                 OB_CNTR_NDX_U2C_RTRIP_OK, OB_CNTR_NDX_U2C_RTRIP_LOOP, OB_CNTR_NDX_U2C_RTRIP_FWD_CHAR_ICONV,
                 OB_CNTR_NDX_U2C_RTRIP_BWD_CHAR_ICONV, OB_CNTR_NDX_U2C_RTRIP_EXT_ESC_CHAR},
    .take_refused = take_refused_character<Char>,
    .character_size = [](Bytes) { return sizeof(Char); },
    .escape = ob_iconv_ucsx_to_client_ext_esc<Char>,
};

template <class Char>
int convert_up_to_byte_escape(ob_iconv_t& handle, Cursor& at) {
    // The step sees the input only up to the next escape lead, so iconv is not handed a byte
    // escape as if it were text. When the input begins with a lead, that part is empty and the
    // loop body still runs once.
    return on_first(ob_iconv_find_esc_in_ucsx<Char>(at.in), at, [&](Cursor& plain) {
        int error;
        do {
            error = convert_checked_piece(handle, pivot_piece_rules<Char>, plain, call_iconv);
        } while (error == 0 && !plain.in.empty());
        return error;
    });
}

// The first step hands on whole escapes only, so where this pivot text ends makes no difference.
template <class Char>
int ob_iconv_ucsx_to_client(ob_iconv_t& handle, Cursor& at, bool /*settled*/) {
    count(handle, OB_CNTR_NDX_U2C);
    int error = 0;
    while (error == 0 && !at.in.empty()) {
        error = convert_up_to_byte_escape<Char>(handle, at);
        // Plain text was used up without error, so whatever is left begins with an escape lead.
        // The function called here relies on that and skips the lead without looking at it.
        if (error == 0 && !at.in.empty()) error = ob_iconv_esc_ucsx_to_client<Char>(handle, at);
    }
    return error;
}

// Both steps and the width must use the same Char, since the second step reads the pivot text that
// the first one wrote.
template <class Char>
constexpr Converter utf8_to_client{
    .from_utf8 = true,
    .pivot_width = sizeof(Char),
    .calls_counter = OB_CNTR_NDX_T2C,
    .passes_counter = OB_CNTR_NDX_T2C_LOOP,
    .to_pivot = ob_iconv_utf8_to_ucsx<Char>,
    .from_pivot = ob_iconv_ucsx_to_client<Char>,
};

}  // namespace
}  // namespace qz::conversion

using namespace qz;
using namespace qz::conversion;

extern "C" size_t ob_iconv_utf8_to_client_pivot_sup(ob_iconv_t* obi_p, char** t2c_in_pp, size_t* t2c_inbytesleft_p,
                                                    char** t2c_out_pp, size_t* t2c_outbytesleft_p) {
    // Each 32-bit value fits this pivot, so the first step has no need of extended escapes here.
    return run_converter(utf8_to_client<ucs4_char_t>, *obi_p, t2c_in_pp, t2c_inbytesleft_p, t2c_out_pp,
                         t2c_outbytesleft_p);
}

extern "C" size_t ob_iconv_utf8_to_client_pivot_bmp(ob_iconv_t* obi_p, char** t2c_in_pp, size_t* t2c_inbytesleft_p,
                                                    char** t2c_out_pp, size_t* t2c_outbytesleft_p) {
    // Values above 0xFFFF cross this pivot as extended escapes, or stop the conversion with EILSEQ
    // if the handle forbids those.
    return run_converter(utf8_to_client<ucs2_char_t>, *obi_p, t2c_in_pp, t2c_inbytesleft_p, t2c_out_pp,
                         t2c_outbytesleft_p);
}
