// The operators of the language and all that is fixed about each.
#pragma once

#include <cstdint>
#include <iterator>

#include "utils/expr/types.h"

namespace qz::expr {

// clang-format off
enum operators_t : qz_uint16_t {
    // The values up to OP_CNONE are row numbers in operator_table, so a new operator needs its row
    // at the same position there. The assertion below the table compares only the counts and does
    // not notice two swapped rows. OP_INV has no row and must not be used as an index.
    OP_EOL, OP_LNOT, OP_BOR, OP_BAND, OP_EQ, OP_GT, OP_LT, OP_ELM, OP_MULT, OP_DIV,
    // OP_SUB and OP_MINUS share the name "-", OP_ADD and OP_PLUS share "+", and OP_ANDX and OP_LBK
    // share "[". A name alone therefore does not identify an operator; the number of operands
    // tells such a pair apart.
    OP_ADD, OP_SUB, OP_MINUS, OP_PLUS, OP_MOD, OP_BXOR, OP_BCOMP, OP_ANDX, OP_ASEP, OP_LBK,
    OP_RBK, OP_LPAR, OP_RPAR, OP_LBR, OP_RBR, OP_LOR, OP_LAND, OP_NE, OP_GE, OP_LE,
    // OP_CNONE has to remain the last of the consecutive values, because the table's expected size
    // is derived from it.
    OP_RSHF, OP_LSHF, OP_CANY, OP_CALL, OP_RANGE, OP_PMAT, OP_NPMAT, OP_LIKE, OP_NLIKE, OP_CNONE,
    OP_INV = 255
};
// clang-format on

// Bit n stands for data type n.
using TypeSet = qz_uint32_t;

// Both ends are included: for types 2 to 4 this is 32 - 4 = 28, which has bits 2, 3 and 4 set.
// Since the arithmetic is unsigned, a last type of 31 also works, as 2U << 31 wraps to 0.
constexpr TypeSet types_between(qz_data_type_t first, qz_data_type_t last) { return (2U << last) - (1U << first); }
// The range test has to come first, because shifting by the width of the set or more is undefined.
// With the set 28, type 3 gives 28 >> 3 = 3, whose low bit is set.
constexpr bool is_among(qz_data_type_t type, TypeSet set) {
    return type < QZ_DATA_TYPE_COUNT && (set >> type & 1) != 0;
}

// What an operator's result type follows from.
enum class Yields : uint8_t { nothing, truth, common_type, right_type, element, collection, pattern_match };

// How the two operands must relate.
enum class Pairing : uint8_t {
    any,
    // Needed where a set holds numbers as well as strings and arrays: the sets alone would let a
    // string meet a number.
    alike,      // both of numbers, or of the same element type
    // An index is unrelated to the elements it selects, so a constant 2 stays an integer even when
    // the array holds strings.
    own_types,  // a constant does not take the other operand's type
};

// An operator's part in dividing an expression into terms.
enum class Term : uint8_t { none, comparison, logical };

// Each set restricts one operand by itself; only the pairing relates the two. An empty set admits
// no type at all.
struct operator_props_t {
    TypeSet valid_dt_left;
    TypeSet valid_dt_right;  // also for the operand of a unary operator
    Pairing flags;
};

// One row of operator_table, found by using an operators_t as the index.
struct Operator {
    // Null in the row of OP_EOL, so a search by name has to pass over that row.
    const char* name;
    uint8_t nargs;
    // An operator whose icp is below its own isp groups from the left: in a - b - c the second "-"
    // comes in with 21 against 22, so a - b is completed first. Prefix operators have 26 against
    // 25, which lets them nest, as in !!a.
    uint8_t icp;  // the precedence coming in, and
    // An opening parenthesis comes in with 31, above any isp in the table, but counts as 0 once
    // stacked. Operators inside it therefore stay above it until the closing one, which comes in
    // with 0, meets it as an equal.
    uint8_t isp;  // on the stack. Where the two meet as equals, only matching brackets are allowed.
    Yields result;
    operator_props_t props;
    bool op_paren;  // rendering may put it in parentheses
    // False for the ordering comparisons too, since exchanging their operands would require the
    // mirrored operator: 1 < x means x > 1.
    bool swapable;
    Term term_op;
};

namespace operands {

// These spans rely on the numeric types having consecutive codes, integers before floating types.
constexpr TypeSet any_number = types_between(QZ_INT32, QZ_FLOAT64);
constexpr TypeSet any_integer = types_between(QZ_INT32, QZ_UINT64);
constexpr TypeSet a_string = 1U << QZ_CHAR_PTR;
// Single values and arrays form two separate spans, joined into one set.
constexpr TypeSet any_comparable =
    types_between(QZ_INT32, QZ_RSRC_HANDLE_PTR) | types_between(QZ_INT32_ARRAY, QZ_RSRC_HANDLE_PTR_ARRAY);

constexpr operator_props_t none{0, 0, Pairing::any};
// The two types may differ, so an integer can meet a floating value; a common type is then what
// most arithmetic rows yield.
constexpr operator_props_t numbers{any_number, any_number, Pairing::any};
constexpr operator_props_t integers{any_integer, any_integer, Pairing::any};
constexpr operator_props_t strings{a_string, a_string, Pairing::any};
constexpr operator_props_t comparable{any_comparable, any_comparable, Pairing::alike};
// The right operand decides the result type, which is why its set is as wide as that of a
// comparison.
constexpr operator_props_t field{1U << QZ_SD_PTR | 1U << QZ_SD_PTR_ARRAY, any_comparable, Pairing::any};
// The left operand must be an array and the right one an integer; the result is an element of the
// array.
constexpr operator_props_t indexed{types_between(QZ_INT32_ARRAY, QZ_SD_PTR_ARRAY), any_integer, Pairing::own_types};

}  // namespace operands

// clang-format off
inline constexpr Operator operator_table[] = {
    // name  nargs icp isp result              props                 paren  swap   term
    {nullptr, 0,  0,  0, Yields::nothing,       operands::none,       false, false, Term::none},
    {"!",     1, 26, 25, Yields::truth,         operands::numbers,    true,  false, Term::logical},
    {"|",     2, 10,  9, Yields::common_type,   operands::integers,   true,  true,  Term::none},
    {"&",     2, 14, 13, Yields::common_type,   operands::integers,   true,  true,  Term::none},
    {"==",    2, 16, 15, Yields::truth,         operands::comparable, true,  true,  Term::comparison},
    {">",     2, 18, 17, Yields::truth,         operands::numbers,    true,  false, Term::comparison},
    {"<",     2, 18, 17, Yields::truth,         operands::numbers,    true,  false, Term::comparison},
    {".",     2, 28, 27, Yields::right_type,    operands::field,      false, false, Term::none},
    {"*",     2, 23, 24, Yields::common_type,   operands::numbers,    true,  true,  Term::none},
    {"/",     2, 23, 24, Yields::common_type,   operands::numbers,    true,  false, Term::none},
    {"+",     2, 21, 22, Yields::common_type,   operands::numbers,    true,  true,  Term::none},
    {"-",     2, 21, 22, Yields::common_type,   operands::numbers,    true,  false, Term::none},
    {"-",     1, 26, 25, Yields::right_type,    operands::numbers,    false, false, Term::none},
    {"+",     1, 26, 25, Yields::right_type,    operands::numbers,    false, true,  Term::none},
    {"%",     2, 24, 23, Yields::common_type,   operands::integers,   true,  false, Term::none},
    {"^",     2, 12, 11, Yields::common_type,   operands::integers,   true,  true,  Term::none},
    {"~",     1, 26, 25, Yields::right_type,    operands::integers,   true,  false, Term::none},
    {"[",     2, 30, 29, Yields::element,       operands::indexed,    false, false, Term::none},
    {",",     2,  2,  1, Yields::collection,    operands::comparable, false, true,  Term::none},
    {"[",     0, 31,  0, Yields::nothing,       operands::none,       false, false, Term::none},
    {"]",     0,  0,  0, Yields::nothing,       operands::none,       false, false, Term::none},
    {"(",     0, 31,  0, Yields::nothing,       operands::none,       false, false, Term::none},
    {")",     0,  0,  0, Yields::nothing,       operands::none,       false, false, Term::none},
    {"{",     0, 29,  0, Yields::nothing,       operands::none,       false, false, Term::none},
    {"}",     0,  0,  0, Yields::nothing,       operands::none,       false, false, Term::none},
    {"||",    2,  6,  5, Yields::truth,         operands::numbers,    true,  true,  Term::logical},
    {"&&",    2,  8,  7, Yields::truth,         operands::numbers,    true,  true,  Term::logical},
    {"!=",    2, 16, 15, Yields::truth,         operands::comparable, true,  true,  Term::comparison},
    {">=",    2, 18, 17, Yields::truth,         operands::numbers,    true,  false, Term::comparison},
    {"<=",    2, 18, 17, Yields::truth,         operands::numbers,    true,  false, Term::comparison},
    {">>",    2, 20, 19, Yields::common_type,   operands::integers,   true,  false, Term::none},
    {"<<",    2, 20, 19, Yields::common_type,   operands::integers,   true,  false, Term::none},
    {"|<",    2, 18, 17, Yields::truth,         operands::comparable, true,  true,  Term::comparison},
    {"&<",    2, 18, 17, Yields::truth,         operands::comparable, true,  false, Term::comparison},
    {"..",    2, 24, 23, Yields::collection,    operands::integers,   true,  false, Term::none},
    {"=~",    2, 16, 15, Yields::pattern_match, operands::strings,    true,  false, Term::comparison},
    {"!~",    2, 16, 15, Yields::pattern_match, operands::strings,    true,  false, Term::comparison},
    {"=?",    2, 16, 15, Yields::truth,         operands::strings,    true,  false, Term::comparison},
    {"!?",    2, 16, 15, Yields::truth,         operands::strings,    true,  false, Term::comparison},
    {"><",    2, 18, 17, Yields::truth,         operands::comparable, true,  false, Term::comparison},
};
// clang-format on
static_assert(std::size(operator_table) == OP_CNONE + 1);

}  // namespace qz::expr
