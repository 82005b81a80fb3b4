/*
 * Checks the lists of values that a condition allows or excludes for one of its variables. In the
 * tables, expect_lists compares the printed list with the expected text for both forms of a
 * condition, with evaluations in between to show that neither use disturbs the other. The last
 * test draws random conditions through Drawing and compares their lists, by way of is_listed, with
 * evaluations at sampled values. That check runs one way: a list may keep values that fail the
 * condition, but it must not lose one that satisfies it.
 */
#include <gtest/gtest.h>

#include "qz_ob.h"
#include "tests/expr/condition.h"
#include "tests/expr/integers.h"

namespace qz::test {
namespace {

// The list starts with "in" or "out", followed by low and high bounds of closed ranges for
// numbers, or by single members for other types. A bare "in" admits nothing, a bare "out" excludes
// nothing, and "none" means that there is no list.
struct Case {
    const char* variable;
    const char* text;
    const char* list;
};

void expect_lists(std::initializer_list<Case> cases) {
    for (const Case& c : cases) {
        for (const unsigned form : both_forms) {
            const Condition condition{c.text, form};
            // A fatal failure leaves just this function: the remaining cases are skipped, but the
            // calling test goes on.
            ASSERT_EQ(condition.error, 0) << c.text;
            EXPECT_EQ(condition.probe(id_of(c.variable)), c.list) << c.text;
            const int holds = condition.evaluate();
            EXPECT_EQ(condition.probe(id_of(c.variable)), c.list) << c.text << " after an evaluation";
            EXPECT_EQ(condition.evaluate(), holds) << c.text << " after a probe";
        }
    }
}

// Strict bounds move to the next integer, so 100 < i starts at 101, and adjacent ranges merge, so
// 1..2 || 3..4 gives 1 4. In u IN -2..5 the -2 becomes 4294967294; the range wraps and is listed
// as two pairs.
TEST(Probe, ListsIntegers) {
    expect_lists({
        {"i", "u == 1 && 100 < i", "in 101 2147483647"},
        {"u", "u == 1 && 100 < i", "in 1 1"},
        {"i", "i > 100 || i < 10", "in -2147483648 9 101 2147483647"},
        {"i", "!(i > 100)", "out 101 2147483647"},
        {"i", "5 <= i && 9 >= i", "in 5 9"},
        {"i", "i == {5, 9, 1, 2}", "in 1 2 5 5 9 9"},
        {"i", "i != 5 && i != 7", "out 5 5 7 7"},
        {"i", "i != 5 || i == 5", "out"},
        {"i", "i IN 1..2 || i IN 3..4", "in 1 4"},
        {"i", "i IN {1..4, 6..9, 11..14} && i IN {2..7, 9..12}", "in 2 4 6 7 9 9 11 12"},
        {"i", "i IN 1..10 && !(i IN {2..3, 5..6})", "in 1 1 4 4 7 10"},
        {"i", "!(i IN 0..4) && i IN {1..2, 4..5, 7..8}", "in 5 5 7 8"},
        {"i", "i == 5 && s =~ 'a.*'", "in 5 5"},
        {"i", "i > 2147483647", "in"},
        {"u", "u < 0", "in"},
        {"u", "u IN -2..5", "in 0 5 4294967294 4294967295"},
        {"l", "l <= 5", "in -9223372036854775808 5"},
        {"w", "w > 5", "in 6 18446744073709551615"},
        {"a", "a[2] == 5", "in 5 5"},
        {"a", "a IN 1 || a &< {3, 4}", "in 1 1 3 4"},
        {"ds", "ds[1].n > 5 && ds[1].n < 9", "in 6 8"},
    });
}

// The pairs are closed, so a strict bound moves off a floating constant: 5.0 becomes 5.001 above
// and 4.9999 below, while >= 4.5 keeps 4.5.
TEST(Probe, ListsFloatingValues) {
    expect_lists({
        {"f", "f == 5", "in 5 5"},
        {"f", "f > 5.0", "in 5.001 1.7976931348623157e+308"},
        {"f", "f < 5.0", "in -1.7976931348623157e+308 4.9999"},
        {"i", "i > 2.5", "in 2.501 3.4028235e+38"},
        {"f", "f IN 1..10 && f == 3", "in 3 3"},
        {"f", "f IN 1..10 && f != 3", "in 1 2 4 10"},
        {"f", "f IN {2.0, 2.5} && f >= 0", "in 2 2 2.5 2.5"},
        {"f", "f >= 4.5 && f != 5", "in 4.5 4.999999999999999 6 1.7976931348623157e+308"},
    });
}

TEST(Probe, LosesNoIntegerToAFloatingList) {
    expect_lists({
        {"i", "i > 2.9995", "in 3 3.4028235e+38"},
        {"l", "l < 0.00005", "in -1.7976931348623157e+308 0"},
        {"i", "i > 5 && i <= 7.5", "in 6 7.5"},
        {"l", "l != 16777217 && l != 2.5", "out 2.5 2.5 16777217 16777217"},
        {"i", "i != 16777217 && i != 2.5", "none"},
        {"i", "i == 16777216.0 || i == -2.5", "none"},
        {"i", "i < 5000.0", "in -3.4028235e+38 5000"},
        {"i", "!(i < 5000.0)", "none"},
    });
}

// "||" joins the members and keeps duplicates; "&&" keeps the left members that the right also
// has, so {'a','b','b'} and {'b','c'} leave b b. The two handles differ in their second number and
// still meet.
TEST(Probe, ListsStringsBinariesAndHandles) {
    expect_lists({
        {"s", "s IN {'a', 'b'} || s IN {'b', 'c'}", "in a b b c"},
        {"s", "s IN {'a', 'b', 'b'} && s IN {'b', 'c'}", "in b b"},
        {"s", "s IN {'a', 'b'} && !(s IN {'b', 'c'})", "in a"},
        {"s", "s != 'long enough' && 'x' != s", "out long enough x"},
        {"b", "b IN {'0x01', '0x0102030405', '0x0102'} && b != '0x01'", "in 0102030405 0102"},
        {"h", "h == '0x0 0x0 0x1 0x2 0x3 0x4' && h == '0x0 0x9 0x1 0x2 0x3 0x4'",
         "in 0000000001000000020000000300000004000000"},
    });
}

// The constants help to choose the type: 2147483648 exceeds a signed 32-bit integer, so i is
// compared as unsigned, and one wide constant widens the list of a whole "||".
TEST(Probe, NamesTheTypeInWhichTheVariableIsCompared) {
    const std::tuple<const char*, const char*, qz_data_type_t> cases[] = {
        {"i", "i == 2147483647", QZ_INT32_ARRAY},   {"i", "i == 2147483648", QZ_UINT32_ARRAY},
        {"i", "i == 4294967296", QZ_INT64_ARRAY},   {"i", "i == 9223372036854775808", QZ_UINT64_ARRAY},
        {"i", "i == -2147483648", QZ_INT32_ARRAY},  {"i", "i == 1 || i == -2147483649", QZ_INT64_ARRAY},
        {"u", "u == 1.5", QZ_FLOAT32_ARRAY},        {"l", "l == 1.5", QZ_FLOAT64_ARRAY},
        {"bs", "bs |< '0x01'", QZ_BINARY_PTR_ARRAY}};
    for (const auto& [variable, text, type] : cases)
        EXPECT_EQ(Condition(text, 0).list_for(id_of(variable)).value().data_type, type) << text;
}

// A list has to hold whatever the other variables are: i == 1 || u == 1 can be true for any i, so
// nothing follows for i.
TEST(Probe, GivesNoListWhereNothingFollows) {
    for (const char* text : {"i", "u == 1", "i == u", "i + 1 > 5 && i == 1", "i NOT IN {1, 2}", "i == 1 || u == 1",
                             "i == 1 && !u", "i < (u > 1)", "!(i == 1 && u == 2)", "i != {1, 2}", "i == (i > 5)",
                             "!(i &< {1, 2})", "i == 1 || i == 4294967295"})
        expect_lists({{"i", text, "none"}});
    // An array with the members 1 and 2 satisfies a IN 1 && a IN 2, although no single value
    // equals both, so intersecting the two lists would wrongly leave nothing.
    expect_lists({{"s", "s =~ 'a.*'", "none"},
                  {"s", "s LIKE 'a%'", "none"},
                  {"d", "d.n == 1 || d.name == 'x'", "none"},
                  {"a", "a[0] == 1 && a[1] == 2", "none"},
                  {"a", "a IN 1 && a IN 2", "none"},
                  {"a", "a != 1", "none"}});
}

TEST(Probe, LeavesFreeAnArrayThatTheEmptyArraySatisfies) {
    const Variables empty = {{"a", collection(QZ_INT32_ARRAY, {})}, {"ss", collection(QZ_CHAR_PTR_ARRAY, {})}};
    // All members of an empty array are trivially in {1, 3}, so a list would rule out an array
    // that satisfies the condition. The number is the variable's position in empty.
    const std::pair<const char*, unsigned> cases[] = {
        {"{1, 3} &< a", 0}, {"1..3 &< a", 0}, {"a IN 7 || {1, 3} &< a", 0}, {"{'x', 'y'} &< ss", 1}};
    for (const auto& [text, id] : cases) {
        for (const unsigned form : both_forms) {
            const Condition condition{text, form, empty};
            EXPECT_EQ(condition.evaluate(), 1) << text;
            EXPECT_EQ(condition.probe(id), "none") << text;
        }
    }
    // The other side of "&&" can still restrict it.
    expect_lists({{"a", "{1, 3} &< a && a |< 2", "in 2 2"}});
}

// Conditions over x and y whose constants lie near the edges of the types, or are small and perhaps floating.
struct Drawing {
    Dice& dice;
    // Zero selects the small numbers, to which constant() may add a fraction.
    Exact edge;

    Exact number() { return near(dice, dice.below(3) ? edge : 0, edge == 0 ? QZ_INT32 : integer_type(dice)); }

    std::string constant() {
        if (edge == 0 && dice.below(8) == 0) return decimal(number()) + dice.one_of({".0", ".5"});
        return decimal(number());
    }

    std::string operand() {
        switch (dice.below(8)) {
            case 0: return "{" + constant() + "," + constant() + "," + constant() + "}";
            case 1:
                // The low bound is -2 to 0 and the high one 0 to 2, so the range is ascending as
                // written, though a negative bound wraps for an unsigned x.
                return "{" + decimal(Exact{-2} + dice.below(3)) + ".." + decimal(dice.below(3)) + "," + constant() +
                       "}";
            case 2: return dice.below(4) ? constant() : dice.one_of({"y", "(x>1)", "-x"});
            default: return constant();
        }
    }

    std::string condition(int depth) {
        if (depth > 0 && dice.below(4)) {
            const std::string left = condition(depth - 1), right = condition(depth - 1);
            return dice.one_of({"(", "(", "!("}) + left + dice.one_of({"&&", "||"}) + right + ")";
        }
        const std::string other = operand(), name = dice.below(8) ? "x" : "y";
        // The ordering operators are kept for operands without braces; a list gets those that
        // compare members or whole lists.
        const char* op = other[0] == '{' || dice.below(2) ? dice.one_of({"==", "!=", "|<", "|<", "&<", "><"})
                                                          : dice.one_of({"<", "<=", ">", ">="});
        return dice.below(3) ? name + " " + op + " " + other : other + " " + op + " " + name;
    }
};

// Rounds as the list's type does, so that 16777217 meets a 32-bit float bound as 16777216.
long double in_type(qz_data_type_t type, long double number) {
    if (type == QZ_FLOAT32) return static_cast<float>(number);
    if (type == QZ_FLOAT64) return static_cast<double>(number);
    return converted(type, number);
}

// Also checks that the pairs ascend.
bool is_listed(const ProbeList& list, Exact number) {
    const qz_data_type_t type = ob_dtc_base_types_1[list.data_type];
    const long double x = in_type(type, number);
    long double previous = -std::numeric_limits<long double>::infinity();
    bool found = false;
    for (size_t n = 0; n < list.elements.size(); n += 2) {
        const long double low = in_type(type, std::stold(list.elements[n]));
        const long double high = in_type(type, std::stold(list.elements.at(n + 1)));
        EXPECT_TRUE(previous < low && low <= high) << low << ".." << high;
        // There is no early return, because the order of the later pairs still has to be checked.
        found |= low <= x && x <= high;
        previous = high;
    }
    return found;
}

TEST(Probe, NeverRulesOutAValueThatSatisfiesTheCondition) {
    constexpr int rounds = 5000;
    Dice dice;
    int lists = 0;
    for (int round = 0; round < rounds && !HasFailure(); ++round) {
        Drawing drawing{dice, edges[dice.below(std::size(edges))]};
        const qz_data_type_t type = integer_type(dice);
        const Variables variables = {{"x", value_of(type, 0)}, {"y", 0}};
        const std::string text = drawing.condition(dice.below(4));
        const Condition condition{text, both_forms[round % 2], variables};
        ASSERT_EQ(condition.error, 0) << text;
        const auto list = condition.list_for(0);
        if (!list) continue;
        ++lists;
        for (int trial = 0; trial < 30; ++trial) {
            const Exact x = converted(type, drawing.number());
            const ValueArray values{{{"x", value_of(type, x)}, {"y", int(drawing.number())}}, condition.form};
            if (condition.evaluate(values.entries) != 1) continue;
            // An inclusion list must contain the value; the other kind must not.
            EXPECT_EQ(is_listed(*list, x), list->list_type == INCLUSION_LIST)
                << text << " holds for " << decimal(x) << " of type " << type << ", but " << condition.probe();
            if (HasFailure()) break;
        }
    }
    // Keeps the test from passing merely because hardly any condition gave a list.
    EXPECT_GT(lists, rounds / 4);
}

}  // namespace
}  // namespace qz::test
