// The calls' arguments, options and reports.

#include <gmock/gmock.h>

#include "tests/expr/condition.h"
#include "tests/support/errors.h"

namespace qz::test {
namespace {

using testing::HasSubstr;

// The code that a failed compilation returns must also be the current error id, and the message
// need only contain the row's fragment, so that the wording around it may vary.
TEST(Compiling, SaysWhatIsWrongAndWhere) {
    const std::tuple<const char*, int, const char*> cases[] = {
        {"(i", 4, "Unmatched ( near offset 2."},
        {"a[1)", 4, "Unmatched [ near offset 3."},
        {")", 4, "2641-015"},
        {"i u", 4, "Missing operators or operands"},
        {"1e5", 4, "2641-"},
        {"i +~u", 4, "multi-character operator near offset 2 "},
        {"i &&", 4, "Too few operands for operator '&&'"},
        {"i == 'open", 4, "Syntax error near offset 5."},
        {"i == 018", 4, "not valid at offset 5."},
        {"18446744073709551616", 4, "near offset 0 is out of range"},
        {"f > 9223372036854775808", 4, "near offset 4 is out of range"},
        {"{1, 2}", 4, "2641-018"},
        {"i And u", 4, "2641-014"},
        {"nobody > 1", 2, "\"nobody\" is not recognized"},
        {"d.__NodeID", 2, "\"__NodeID\" is not recognized"},
        {"f % 2", 22, "left operand data type is not valid for the '%'"},
        {"~f", 22, "right operand data type is not valid for the '~'"},
        {"d == d", 22, "left operand data type is not valid for the '=='"},
        {"b IN ss", 22, "incompatible for operator '|<'"},
        {"(1..5)[0]", 4, "incompatible for operator '['"},
        {"(d.inner).n", 4, "left operand for operator '.'"},
        {"(ds[0].inner).n", 4, "left operand for operator '.'"},
        {"(ds[i].inner).n", 4, "left operand for operator '.'"},
        {"d. 5", 4, "right operand for the '.'"},
        {"b == '12'", 4, "2641-023"},
        {"b == '0x0g12'", 4, "near \"g12"},
        {"b IN {'0x01', '0x012'}", 4, "2641-001"},
        {"h == '0x10000 0x0 0x0 0x0 0x0 0x0'", 4, "near \"10000 0x0 \""},
        {"h == '0x1 0x2 0x3'", 4, "2641-004"},
        {"h == '0x1 12345'", 4, "near \"2345"},
        {"h IN {'', 'what follows'}", 4, "constant near \"\". A value starting"},
        {"h IN {'0x1 ', 'what follows'}", 4, "constant near \"\". A value starting"},
    };
    // The Condition is a temporary that ends with its own statement, so the id and the message are
    // read from error state that has to outlive it.
    for (const auto& [text, error, message] : cases) {
        EXPECT_EQ(Condition(text, packed_form).error, error) << text;
        EXPECT_EQ(current_error_id(), error) << text;
        EXPECT_THAT(current_message(), HasSubstr(message)) << text;
    }
    // The last row left error 4 behind, so an id of 0 here shows that a successful compilation
    // clears the former error.
    EXPECT_EQ(Condition("i", packed_form).error, 0);
    EXPECT_EQ(current_error_id(), 0);
}

TEST(Compiling, LimitsNamesAndIdentifiers) {
    const std::string longest(OB_EXPR_MAX_NAME_LENGTH, 'n'), too_long = longest + "n";
    // All four names are declared, so a refusal below comes from the options or the length and not
    // from a name that nobody supplied.
    const Variables variables = {{"$x", 1}, {"x@y", 1}, {longest.c_str(), 1}, {too_long.c_str(), 1}};
    EXPECT_EQ(Condition("$x", OB_EXPR_DOLLAR_NAMES, variables).evaluate(), 1);
    EXPECT_EQ(Condition("x@y", OB_EXPR_AT_IN_NAMES, variables).evaluate(), 1);
    // With the two options swapped, the character itself is refused as a syntax error, although
    // the name is declared.
    EXPECT_EQ(Condition("$x", OB_EXPR_AT_IN_NAMES, variables).error, OB_EXPR_SYNTAX_ERROR);
    EXPECT_EQ(Condition("x@y", OB_EXPR_DOLLAR_NAMES, variables).error, OB_EXPR_SYNTAX_ERROR);
    EXPECT_EQ(Condition(longest, 0, variables).evaluate(), 1);
    // One character over the limit still parses as a name, so it is reported as unknown and not as
    // a syntax error.
    EXPECT_EQ(Condition(too_long, 0, variables).error, OB_EXPR_UNKNOWN_NAME);

    // Accepts whatever name it is asked for, as a 32-bit integer with the identifier that the
    // caller's pointer leads to, so the loop below varies nothing but the identifier.
    const auto declare_id = [](void* id, const char*, unsigned, unsigned, ob_validate_data_t* data) {
        *data = {QZ_INT32, *static_cast<unsigned*>(id)};
        return 0;
    };
    // 32766 is accepted and 32767 refused, although the callback returned 0 for both. The two
    // large values guard against a signed comparison: 0xFFFFFFFF would read as -1 and pass as
    // below the limit.
    for (unsigned id : {32766U, 32767U, 0x80000000U, 0xFFFFFFFFU})
        EXPECT_EQ(ob_comp_expr_1("x", 0, declare_id, &id, nullptr), id == 32766 ? 0 : OB_EXPR_UNKNOWN_NAME) << id;

    // Without a callback only the system constants are known.
    const std::pair<const char*, int> without_callback[] = {
        {"__NodeID > 0", 0}, {"1 < 2", 0}, {"x > 1", OB_EXPR_UNKNOWN_NAME}};
    // The failing row must stay last, because the message check after the loop reads what the
    // final compilation left.
    for (const auto& [text, error] : without_callback) {
        EXPECT_EQ(ob_comp_expr_1(text, 0, nullptr, nullptr, nullptr), error) << text;
        EXPECT_EQ(current_error_id(), error) << text;
    }
    EXPECT_THAT(current_message(), HasSubstr("2641-005 The variable name \"x\" is not recognized."));
}

TEST(Compiling, CountsOperatorsVariablesAndConstants) {
    // The counts are operators, variables and constants, in that order. In "i > 1 && u < 2" these
    // are >, && and <, then i and u, then 1 and 2. Parentheses count as nothing, and __NodeID
    // counts as a variable although it is a system constant: "ds[i].n + __NodeID" has three
    // variables (ds, i, __NodeID) and no constants.
    const std::pair<std::string, std::array<unsigned, 3>> cases[] = {{"i > 1 && u < 2", {3, 2, 2}},
                                                                     {"(i)", {0, 1, 0}},
                                                                     {"ds[1].n IN {-1, 2..3}", {6, 1, 4}},
                                                                     {"ds[i].n + __NodeID", {3, 3, 0}}};
    for (const auto& [text, expected] : cases) {
        const Condition condition{text, packed_form};
        std::array<unsigned, 3> counts{};
        EXPECT_EQ(ob_get_expr_props_1(condition.block, &counts[0], &counts[1], &counts[2]), 0);
        EXPECT_EQ(counts, expected) << text;
        // Each count is optional, and a call that asks for none of them still succeeds.
        EXPECT_EQ(ob_get_expr_props_1(condition.block, nullptr, nullptr, nullptr), 0);
    }

    std::string text = "i IN {1";
    // The list ends up with 70001 constants, more than 16 bits can hold. The counts must stop at
    // 65535; a counter that wrapped would give 70001 - 65536 = 4465.
    for (int n = 0; n < 70000; ++n) text += ",1";
    unsigned operators = 0, constants = 0;
    // The temporary Condition lives until the end of the full expression, so its block is still
    // valid while the call reads it.
    EXPECT_EQ(ob_get_expr_props_1(Condition(text + "}", packed_form).block, &operators, nullptr, &constants), 0);
    EXPECT_EQ(operators, 65535U);
    EXPECT_EQ(constants, 65535U);
}

// Each call has every fault at first and loses them one by one, which shows the order of its checks.
TEST(ExpressionCalls, CheckTheirArgumentsInOrder) {
    const Condition condition{"u", packed_form};
    // partial lacks only realloc, which is enough to make the whole set invalid.
    const ob_mem_funcs_t whole = {malloc, free, realloc}, partial = {malloc, free, nullptr};
    // These options ask for the pointer form while the condition above is packed, which is the
    // fault that remains in the last row.
    constexpr unsigned usual = OB_EXPR_MEM_FUNCS | OB_EXPR_POINTER_FORM, unknown = 0x40;
    // The second and third rows expect the same code for two different faults: a set without
    // realloc, and no set at all.
    const struct {
        unsigned options;
        const ob_mem_funcs_t* allocator;
        void* block;
        int error;
    } cases[] = {{usual | unknown, &partial, nullptr, OB_EXPR_BAD_OPTION},
                 {usual, &partial, nullptr, OB_EXPR_BAD_MEM_FUNCS},
                 {usual, nullptr, nullptr, OB_EXPR_BAD_MEM_FUNCS},
                 {usual, &whole, nullptr, OB_EXPR_NO_EXPRESSION},
                 {usual, &whole, condition.block, OB_EXPR_WRONG_FORM}};
    const qz_value_t values[2] = {};
    // Plants a known error id, so that the check further down can tell whether the calls in
    // between touched it.
    set_stale_error();
    for (const auto& c : cases) {
        // Two values are enough for this condition, so the last row gets as far as the wrong form.
        EXPECT_EQ(ob_exec_expr_1(c.block, c.options, values, 2, nullptr, c.allocator), c.error);
        EXPECT_EQ(ob_probe_expr_1(c.block, c.options, 0, nullptr, c.allocator), c.error);
        EXPECT_EQ(
            ob_expand_expr_1(c.block, c.options, nullptr, nullptr, 0, nullptr, name_of, nullptr, nullptr, c.allocator),
            c.error);
    }
    // The block is still of the wrong form here, yet one value too few is what gets reported, so
    // the number of values is checked before the form.
    EXPECT_EQ(ob_exec_expr_1(condition.block, usual, values, 1, nullptr, &whole), OB_EXPR_TOO_FEW_VALUES);
    EXPECT_EQ(ob_probe_expr_1(condition.block, OB_EXPR_BASE_ADDRESS, 0, nullptr), OB_EXPR_BAD_OPTION);
    // Both expressions are null as well, so this shows that the options are checked first.
    EXPECT_EQ(ob_same_expr_1(nullptr, nullptr, OB_EXPR_MEM_FUNCS, nullptr), OB_EXPR_BAD_OPTION);
    EXPECT_EQ(ob_same_expr_1(condition.block, nullptr, 0, nullptr), OB_EXPR_NO_EXPRESSION);
    EXPECT_EQ(ob_get_expr_props_1(nullptr, nullptr, nullptr, nullptr), OB_EXPR_NO_EXPRESSION);
    // Freeing null succeeds before the options are looked at, even with an unknown one.
    EXPECT_EQ(ob_free_expr_1(nullptr, unknown), 0);
    // The calls since the stale error was set report through their return value alone and leave
    // the current error as it was.
    EXPECT_EQ(current_error_id(), stale_error_id);

    // From here on the calls do set the current error, so they must come after the stale id has
    // been checked.
    EXPECT_EQ(ob_free_expr_1(condition.block, OB_EXPR_MEM_FUNCS, &partial), OB_EXPR_BAD_MEM_FUNCS);
    EXPECT_THAT(current_message(), HasSubstr("2641-028"));
    // Adding the base address option makes the options invalid, and that outranks the incomplete
    // memory functions, which the same call without it reports below.
    EXPECT_EQ(ob_comp_expr_1("1", usual | OB_EXPR_BASE_ADDRESS, nullptr, nullptr, nullptr, &partial),
              OB_EXPR_BAD_OPTION);
    EXPECT_THAT(current_message(), HasSubstr("2641-027"));
    EXPECT_EQ(ob_comp_expr_1("1", usual, nullptr, nullptr, nullptr, &partial), OB_EXPR_BAD_MEM_FUNCS);
    EXPECT_EQ(current_error_id(), OB_EXPR_BAD_MEM_FUNCS);
}

// Constants kept as two 32-bit halves in the wrong order would fail here: INT64_MAX would read as
// 0xffffffff7fffffff. UINT64_MAX alone could not show this, as its halves are equal.
TEST(ExpressionCalls, TheLimitsAreNativeNumbers) {
    EXPECT_EQ(ob_int64_max, INT64_MAX);
    EXPECT_EQ(ob_int64_min, INT64_MIN);
    EXPECT_EQ(ob_uint64_max, UINT64_MAX);
}

}  // namespace
}  // namespace qz::test
