/*
 * Two tables of texts drive the compiler and the evaluator through Condition. The first pairs a
 * condition with the truth value or failure code that evaluating it must give, in both forms and
 * again after rendering. The second holds texts that must not compile, each with the returned code
 * and the message number. That number is state outside the Condition, so it is read right after
 * the compilation it belongs to.
 */
#include <gtest/gtest.h>

#include "tests/expr/condition.h"
#include "tests/support/errors.h"

namespace qz::test {
namespace {

TEST(Expression, EvaluatesAndRendersInBothForms) {
    // The row u || 1/0 gives 1 because u decides, while i, an int32, leaves the division to fail
    // with 5. The range i..1 runs from 7 down to 1 and fails with 13 on evaluation.
    const std::pair<const char*, int> cases[] = {{"i-(u-1)==5 && f*2==5", 1},
                                                 {"i/2.0 > 3", 1},
                                                 {"i + ~1 == 5", 1},
                                                 {"5 > -2147483648", 1},
                                                 {"i % 0 || -2147483648/-1 > 0", 0},
                                                 {"u || 1/0", 1},
                                                 {"i || 1/0", 5},
                                                 {"u IN -5..5", 1},
                                                 {"f NOT IN {1..5, 2.1}", 0},
                                                 {"a == 1..3 && a &< {3,1}", 1},
                                                 {"a &< 0..18446744073709551615", 0},
                                                 {"a[-2]", 7},
                                                 {"a[4294967296]", 7},
                                                 {"{s,'x'}[1] == 'x'", 1},
                                                 {"{i,u} == {1/0,2}", 5},
                                                 {"u IN i..1", 13},
                                                 {"s =~ '^a' && s IN {'x\\\\','abc'}", 1},
                                                 {"s LIKE '%b_'", 1},
                                                 {"s LIKE 'a#b'", -1}};
    for (const auto& [text, expected] : cases) {
        for (const unsigned form : {0U, OB_EXPR_POINTER_FORM}) {
            const Condition condition{text, form};
            EXPECT_EQ(condition.evaluate(), expected) << text;
            // Failure codes have to survive the rendering as well as truth values.
            EXPECT_EQ(Condition(condition.render(), form).evaluate(), expected) << condition.render();
        }
    }
}

TEST(Expression, RejectsBadText) {
    // 08 has a digit that octal numbers lack, 5..1 runs downward, and -9223372036854775809 is one
    // below the smallest int64. A name of 300 characters is refused just like the unknown x.
    const std::tuple<std::string, int, int> cases[] = {{"", 4, 15},
                                                       {")", 4, 16},
                                                       {"i*u%2", 4, 16},
                                                       {"i\t", 4, 30},
                                                       {"i += 1", 4, 13},
                                                       {"i>", 4, 14},
                                                       {"08", 4, 7},
                                                       {"x", 2, 6},
                                                       {"s == 1", 22, 11},
                                                       {"i IN 5..1", 13, 32},
                                                       {"s =~ '['", 4, 33},
                                                       {"i.u", 4, 8},
                                                       {"'a'", 4, 19},
                                                       {"-9223372036854775809", 4, 26},
                                                       {std::string(300, 'i'), 2, 6},
                                                       {std::string(99999, '!') + "i", 3, 1}};
    for (const auto& [text, error, message] : cases) {
        // The temporary is destroyed before the next line, so freeing must not disturb the message
        // number.
        EXPECT_EQ(Condition(text, 0).error, error) << text;
        EXPECT_EQ(current_message_number(), message) << text;
    }
}

}  // namespace
}  // namespace qz::test
