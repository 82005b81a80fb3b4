/*
 * Turns constants into literals that the expression lexer can read back. setting_of gathers from
 * the parent and the other operand what decides how a number must be written, and expand_constant
 * then picks the form: a scalar by itself, a list within braces. Numeric scalars and numeric range
 * lists go on to the number writers, while strings, binaries and resource handles are quoted here.
 */
#include "utils/expr/render/literals.h"

#include "utils/expr/compile/lexer.h"

namespace qz::expr {
namespace {

void expand_string_const(Output& out, const char* text) {
    for (; *text; ++text) {
        // A backslash is doubled only where it would act as an escape: before an escapable
        // character, or at the end, where it would swallow the closing quote.
        const bool would_escape = *text == '\\' && (is_escapable(text[1]) || text[1] == '\0');
        if (*text == '"' || would_escape) out.save_char('\\');
        out.save_char(*text);
    }
}

void expand_binary_const(Output& out, std::string_view bytes) {
    constexpr std::string_view digits = "0123456789abcdef";
    out.save_string("0x");
    // The unsigned byte matters, as a negative char would index outside the digits. 167 gives 10
    // and 7, thus "a7".
    for (const uint8_t byte : bytes) {
        out.save_char(digits[byte / digits.size()]);
        out.save_char(digits[byte % digits.size()]);
    }
}

void expand_rsrc_handle_const(Output& out, const qz_resource_handle_t& handle) {
    const auto& id = handle.id;
    // The upper part of the header comes first, then its low 16 bits and the four ids: six
    // hexadecimal numbers.
    out.save_hexadecimal(handle.header >> handle_location_bits);
    for (const qz_uint32_t number : {handle.header & UINT16_MAX, id.id1, id.id2, id.id3, id.id4}) {
        out.save_char(' ');
        out.save_hexadecimal(number);
    }
}

void expand_scalar(Output& out, const Values& scalar, const Setting& setting) {
    if (is_numeric(scalar.type)) return expand_numeric_const(out, scalar, setting);
    out.save_char('"');
    if (scalar.type == QZ_CHAR_PTR) expand_string_const(out, as_string(scalar.data));
    if (scalar.type == QZ_BINARY_PTR) expand_binary_const(out, as_binary(scalar.data));
    if (scalar.type == QZ_RSRC_HANDLE_PTR) expand_rsrc_handle_const(out, as_handle(scalar.data));
    out.save_char('"');
}

// Where a range list was translated into other values than numbers, they still come in pairs.
void expand_array(Output& out, const Values& array, const Setting& setting) {
    for (size_t i = 0; i < array.size(); ++i) {
        const bool is_high_bound = array.kind == Kind::ranges && i % 2 != 0;
        // A pair of equal bounds is a single value and is written once: a, a, b, c becomes
        // "a","b".."c".
        if (is_high_bound && values_equal(array.type, array[i - 1], array.type, array[i])) continue;
        if (i != 0) out.save_string(is_high_bound ? ".." : ",");
        expand_scalar(out, {array.form, Kind::scalar, array.type, array[i]}, setting);
    }
}

}  // namespace

Setting setting_of(Tree tree, const Node& constant) {
    const Node* parent = tree.parent(constant);
    // Without a second operand, or where the operands keep their own types, nothing influences the
    // literal and the defaults hold.
    if (!parent || !tree.left(*parent) || traits(*parent).props.flags == Pairing::own_types) return {};
    const bool is_left = tree.is_left_operand(constant);
    const Node& other = is_left ? tree.right(*parent) : *tree.left(*parent);
    return {.facing = base_type(other.type()),
            .faces_constant = other.is_constant(),
            .is_read_first = is_left && other.is_constant() && !is_array(other.type()) && !other.has(node_was_negated),
            .was_negated = constant.has(node_was_negated),
            .is_compared = traits(*parent).term_op == Term::comparison,
            .is_container = is_left && is_operator(parent, OP_CALL)};
}

void expand_constant(Output& out, const Values& constant, const Setting& setting) {
    // A translator may hand back any type; one that has no literal leaves no text, not even
    // braces.
    if (!is_among(constant.type, operands::any_comparable)) return;
    if (constant.kind == Kind::scalar) return expand_scalar(out, constant, setting);
    out.save_char('{');
    if (constant.kind == Kind::ranges && is_numeric(constant.type)) {
        expand_array_range(out, constant, setting);
    } else {
        // Members face their own type instead of the other operand, so none gets a "--" in front
        // and a floating 2.0 may be written as 2.
        expand_array(out, constant, {.facing = constant.type});
    }
    out.save_char('}');
}

}  // namespace qz::expr
