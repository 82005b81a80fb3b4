// Converts the text of constants into value nodes.

#include "utils/expr/compile/constants.h"

#include <charconv>

#include "utils/c_text.h"
#include "utils/expr/compile/state.h"

namespace qz::expr {
namespace {

// Turns the constants in an expression's text into typed value nodes. convert_token chooses a
// route by the kind of token; each route allocates a node and writes the converted data right
// behind its header. Quoted text becomes a string, a binary or a resource handle as the target
// asks, and a number gets a type from its value and the target. Other functions rework finished
// nodes: negate_constant changes a number's sign and, where needed, its type, while convert_sa2ba
// and convert_sa2ra rewrite the records of a string list in place.
constexpr int octal = 8, decimal = 10, hexadecimal = 16;

template <class... Inserts>
qz_int32_t bad_constant(ObMessage why, Inserts... inserts) {
    return error(OB_EXPR_SYNTAX_ERROR, why, inserts...);
}

// A place in a constant. A NUL follows sooner or later, so a message may quote from here on.
struct Scan {
    const char* at;
    const char* end;

    explicit Scan(std::string_view text) : at{text.data()}, end{at + text.size()} {}

    bool at_end() const { return at == end; }
    bool at_blank() const { return !at_end() && *at == ' '; }
    void skip_blanks() {
        while (at_blank()) ++at;
    }
    // Moves only when the prefix is there, and accepts one with no digits behind it, so callers
    // must check for those themselves.
    bool take_hex_prefix() {
        if (end - at < 2 || at[0] != '0' || (at[1] != 'x' && at[1] != 'X')) return false;
        at += 2;
        return true;
    }
};

// Binaries and handles. Either record may overwrite its own text, which is never shorter once padded; so the bytes of a
// binary are gathered behind the scan, and only then moved to make way for their count.

qz_int32_t convert_binary(std::string_view text, void* record) {
    constexpr int digit_bits = 4;
    auto* const bytes = static_cast<uint8_t*>(record);
    qz_uint32_t length = 0;
    Scan scan{text};
    // Takes groups separated by blanks and joins their bytes: "0x01 0xAB" gives the two bytes 01
    // and AB. Empty or blank text gives a length of 0.
    for (scan.skip_blanks(); !scan.at_end(); scan.skip_blanks()) {
        if (!scan.take_hex_prefix()) return bad_constant(ObMessage::binary_needs_hex_prefix);
        bool is_odd = false;
        for (uint8_t digit = 0, previous = 0; !scan.at_end() && !scan.at_blank(); ++scan.at, previous = digit) {
            if (std::from_chars(scan.at, scan.at + 1, digit, hexadecimal).ec != std::errc{})
                return bad_constant(ObMessage::bad_binary_character, scan.at);
            // Two digits make a byte, the first one the high half. The n-th byte is written only
            // after at least 2n + 2 characters have been read, counting the prefix, so text still
            // to be scanned stays intact.
            if (is_odd) bytes[length++] = static_cast<uint8_t>(previous << digit_bits | digit);
            is_odd = !is_odd;
        }
        // Each group must be even by itself: "0x1 0x2" is refused, not joined into one byte.
        if (is_odd) return bad_constant(ObMessage::odd_binary_length, scan.at);
    }
    memmove(bytes + binary_header_size, bytes, length);
    store(record, length);
    return 0;
}

qz_int32_t convert_rh(std::string_view text, void* record) {
    constexpr qz_uint32_t limits[] = {UINT16_MAX, UINT16_MAX, UINT32_MAX, UINT32_MAX, UINT32_MAX, UINT32_MAX};
    qz_uint32_t numbers[std::size(limits)] = {};
    Scan scan{text};
    for (size_t i = 0; i < std::size(limits); ++i) {
        // Also catches a number that stopped at a foreign character: after "0x12g" the scan stands
        // at the "g", not at a blank.
        if (i != 0 && !scan.at_blank()) return bad_constant(ObMessage::too_few_handle_values, scan.at);
        scan.skip_blanks();
        if (!scan.take_hex_prefix())
            return bad_constant(ObMessage::handle_needs_hex_prefix, scan.at_end() ? scan.at : scan.at + 1);
        const auto read = std::from_chars(scan.at, scan.end, numbers[i], hexadecimal);
        // from_chars reports what exceeds 32 bits, and the limit catches the rest: 0x10000 fits
        // the variable but not either of the first two fields.
        if (read.ec != std::errc{} || numbers[i] > limits[i]) return bad_constant(ObMessage::bad_handle_value, scan.at);
        scan.at = read.ptr;
    }
    const auto [header, location, id1, id2, id3, id4] = numbers;
    // Stored only after all six numbers have been read, because the record may lie over the text
    // being scanned.
    store(record, qz_resource_handle_t{header << handle_location_bits | location, {id1, id2, id3, id4}});
    return 0;
}

qz_int32_t convert_in_place(Form form, Node& strings, qz_data_type_t type, decltype(convert_rh) convert) {
    const Values list = values_of(form, strings);
    for (size_t i = 0; i < list.size(); ++i)
        if (const auto rc = convert(as_string(list[i]), const_cast<void*>(list[i]))) return rc;
    // The type changes once every record is converted. After an error, earlier records may already
    // be in the new form under the old type, so the list must not be used further.
    strings.set_type(type);
    return 0;
}

// ---- Strings ----

// A backslash escapes a quote or a backslash, and otherwise stands for itself.
void unescape(std::string_view text, char* out) {
    for (size_t i = 0; i < text.size(); ++i) {
        // Skipping the backslash copies the next character without looking at it as an escape, so
        // two backslashes give one. A backslash at the very end is copied as it is.
        if (text[i] == '\\' && i + 1 < text.size() && is_escapable(text[i + 1])) ++i;
        *out++ = text[i];
    }
    *out = '\0';
}

qz_int32_t convert_string(compile_info_t& info, std::string_view text, qz_data_type_t target, qz_uint32_t* p_offset) {
    const qz_data_type_t type = target == QZ_BINARY_PTR || target == QZ_RSRC_HANDLE_PTR ? target : QZ_CHAR_PTR;
    // Upper bounds, as unescaping only shortens and a byte takes two digits: "0x01AB" has 6
    // characters, which reserves 3 bytes where 2 are needed.
    const size_t size = type == QZ_CHAR_PTR     ? text.size() + 1
                        : type == QZ_BINARY_PTR ? binary_header_size + text.size() / 2
                                                : sizeof(qz_resource_handle_t);
    if (const auto rc = alloc_constant(info, size, type, p_offset)) return rc;
    void* data = inline_data(info.node(*p_offset));
    if (type == QZ_BINARY_PTR) return convert_binary(text, data);
    if (type == QZ_RSRC_HANDLE_PTR) return convert_rh(text, data);
    unescape(text, static_cast<char*>(data));
    return 0;
}

// ---- Numbers ----

// The first type, from the target's rung upwards, that holds the value.
qz_data_type_t integer_type(qz_uint64_t value, qz_data_type_t target) {
    // 5 gives QZ_INT32, while 3000000000 is above INT32_MAX and gives QZ_UINT32.
    const qz_data_type_t least = value <= INT32_MAX    ? QZ_INT32
                                 : value <= UINT32_MAX ? QZ_UINT32
                                 : value <= INT64_MAX  ? QZ_INT64
                                                       : QZ_UINT64;
    return is_numeric(target) ? arith_casts(least, target) : least;
}

template <class T>
qz_int32_t add_number(compile_info_t& info, T value, qz_data_type_t type, qz_uint32_t* p_offset) {
    // Reserves a whole slot even for a 32-bit type, so that negate_constant can widen the number
    // where it lies.
    const auto rc = alloc_constant(info, slot_size, type, p_offset);
    if (rc == 0) do_arith_cast(data_type_of<T>, &value, type, inline_data(info.node(*p_offset)));
    return rc;
}

qz_int32_t convert_integer(compile_info_t& info, const token_data_t& token, qz_data_type_t target,
                           qz_uint32_t* p_offset) {
    Scan scan{token.text()};
    // "0x1F" is 31 and "017" is 15. In "08" the octal scan stops before the 8, which the next
    // check reports as a bad character.
    const int base = scan.take_hex_prefix() ? hexadecimal : *scan.at == '0' ? octal : decimal;
    qz_uint64_t value = 0;
    const auto read = std::from_chars(scan.at, scan.end, value, base);
    // The first test is for a bare "0x", where the scan would otherwise seem to have reached the
    // end properly. A number that is too large still has all its digits consumed, so it passes
    // here and fails the range check.
    if (scan.at_end() || read.ptr != scan.end)
        return bad_constant(ObMessage::bad_constant_character, info.position(token));
    if (read.ec != std::errc{} || (is_floating(target) && value > INT64_MAX))
        return bad_constant(ObMessage::constant_out_of_range, info.position(token));
    return add_number(info, value, integer_type(value, target), p_offset);
}

qz_int32_t convert_floating(compile_info_t& info, const token_data_t& token, qz_data_type_t target,
                            qz_uint32_t* p_offset) {
    // For 32-bit targets the text is rounded straight to a float; going through a double would
    // round twice. A double then holds that float exactly.
    const bool is_single = target == QZ_INT32 || target == QZ_UINT32 || target == QZ_FLOAT32;
    // Keeps the decimal point a "." whatever locale the process has set.
    const locale_t locale = c_text::c_locale();
    char* end = nullptr;
    const double value = is_single ? strtof_l(token.p_start, &end, locale) : strtod_l(token.p_start, &end, locale);
    // The text may go on after the token, so the end of the number is compared with the token's
    // length. "1.5e" fails, as the number ends before the "e".
    if (end != token.p_start + token.length)
        return bad_constant(ObMessage::bad_constant_character, info.position(token));
    return add_number(info, value, is_single ? QZ_FLOAT32 : QZ_FLOAT64, p_offset);
}

}  // namespace

qz_int32_t convert_token(compile_info_t& info, const token_data_t& token, qz_data_type_t tgt_type,
                         qz_uint32_t* p_offset) {
    ++info.num_consts;
    const qz_data_type_t target = base_type(tgt_type);
    switch (token.token_type) {
        // Drops the quotes at both ends, so the token must have at least two characters; exactly
        // two give an empty text.
        case TOK_STRING_CONST: return convert_string(info, {token.p_start + 1, token.length - 2}, target, p_offset);
        case TOK_FLOAT_CONST: return convert_floating(info, token, target, p_offset);
        default: return convert_integer(info, token, target, p_offset);
    }
}

qz_int32_t negate_constant(Node& constant, int position) {
    constant.node_flags |= node_was_negated;
    void* data = inline_data(constant);
    if (is_floating(constant.type())) {
        const auto negated = -load_as<qz_float64_t>(constant.type(), data);
        do_arith_cast(QZ_FLOAT64, &negated, constant.type(), data);
        return 0;
    }
    // Must be read before set_type below, while the type still matches the stored bytes.
    const WideInteger negated = -load_wide(constant.type(), data);
    // -9223372036854775808 is allowed: its digits were read as a QZ_UINT64, and the negated value
    // is exactly INT64_MIN.
    if (negated < INT64_MIN) return bad_constant(ObMessage::constant_out_of_range, position);
    const auto bits = static_cast<qz_uint64_t>(negated);
    // The type is chosen anew. 2147483648 was a QZ_UINT32, but its negative fits QZ_INT32;
    // -3000000000 needs QZ_INT64. Zero and a number negated twice take the first branch.
    constant.set_type(negated >= 0 ? integer_type(bits, QZ_UNKNOWN) : negated >= INT32_MIN ? QZ_INT32 : QZ_INT64);
    // The bits are in two's complement, so a narrower type keeps the right low half: -5 ends in
    // 0xFFFFFFFB, which is -5 as a QZ_INT32.
    do_arith_cast(QZ_UINT64, &bits, constant.type(), data);
    return 0;
}

qz_int32_t check_operand_cast(compile_info_t& info, Node& operand, qz_data_type_t data_type) {
    // Only a constant list of strings is converted here; any other operand passes unchanged with
    // 0.
    if (!operand.is_constant() || operand.type() != QZ_CHAR_PTR_ARRAY) return 0;
    if (base_type(data_type) == QZ_BINARY_PTR) return info.cm.p_funcs->convert_sa2ba(operand);
    if (base_type(data_type) == QZ_RSRC_HANDLE_PTR) return info.cm.p_funcs->convert_sa2ra(operand);
    return 0;
}

qz_int32_t convert_sa2ba(Form form, Node& strings) {
    return convert_in_place(form, strings, QZ_BINARY_PTR_ARRAY, convert_binary);
}

qz_int32_t convert_sa2ra(Form form, Node& strings) {
    return convert_in_place(form, strings, QZ_RSRC_HANDLE_PTR_ARRAY, convert_rh);
}

}  // namespace qz::expr
