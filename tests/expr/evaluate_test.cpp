// What conditions over the sample variables come to, in both representations and again after rendering.

#include <gtest/gtest.h>

#include "tests/expr/condition.h"
#include "tests/support/errors.h"

namespace qz::test {
namespace {

// The expected number is a truth value or a failure code. Each text is compiled in both forms,
// then rendered and compiled again, so a text that fails must fail alike after rendering.
void expect_all(int expected, std::initializer_list<const char*> texts) {
    for (const char* text : texts) {
        for (const unsigned form : both_forms) {
            const Condition condition{text, form};
            EXPECT_EQ(condition.evaluate(), expected) << text << " in form " << form;
            const std::string rendered = condition.render();
            EXPECT_EQ(Condition(rendered, form).evaluate(), expected) << text << " rendered as " << rendered;
        }
    }
}

TEST(Evaluation, ReadsAndGroupsAsTheLanguageSays) {
    // Some operators group from the right: 1 << 1 << 2 is 1 << 4, which is 16 where C gives 8, and
    // 17 % 10 % 4 is 17 % 2, which is 1 where C gives 3. Subtraction groups from the left. A
    // backslash is dropped before a quote or another backslash but kept before b and n.
    expect_all(1, {"0x1F == 31",
                   "017 == 15",
                   "1.5e2 == 150",
                   ".5 == 0.5",
                   "+i == 7",
                   "- - i == 7",
                   "i - -1 == 8",
                   "a[1] - 1 == 1",
                   "10 - 3 - 2 == 5",
                   "17 % 10 % 4 == 1",
                   "1 << 1 << 2 == 16",
                   "1 == 2 == 2",
                   "1 + 2 * 3 == 7",
                   "(6 & 3 ^ 3 | 8) == 9",
                   "1 || 0 && 0",
                   "i = 7 AND u <> 7 and not z",
                   "z or i",
                   "z OR i not in {1, 2}",
                   "i 1 >",
                   "{i} == 7",
                   R"('a\'b' == "a'b")",
                   R"('a\\b' == 'a\b')",
                   R"('a\nb' LIKE 'a_nb')"});
    expect_all(0, {"z", "0.0", "!i < 0", "3 > 2 > 1 > 0 && z"});
}

TEST(Evaluation, NumbersMeetInTheirCommonType) {
    // -7 % (u - 1) is 4294967289 % 2, hence 1. A shift keeps the sign of its left operand: -8 >>
    // (u - 2) equals 4294967292, where shifting 4294967288 would give 2147483644. The int64 count
    // l + 36 does not widen the shifted number. l + 16777222 is 16777217, which a float cannot
    // hold, so as floats both sides are 16777216.
    expect_all(1, {"4294967295 + (l + 6) == 4294967296",
                   "l < u",
                   "-1 == w",
                   "-7 / 2 == -3",
                   "i / 0.5 == 14",
                   "-7 % 2 == -1",
                   "i % -2 == 1",
                   "-7 % (u - 1) == 1",
                   "-u == 4294967293",
                   "-8 >> 1 == -4",
                   "-8 >> (u - 2) == 4294967292",
                   "(z + 1) << (l + 36) == -2147483648",
                   "(u - 2) << (l + 36) == 2147483648",
                   "(-1 | l) == -1",
                   "g == 0.1",
                   "g * 0 + 16777216 == l + 16777222",
                   "f >= 2.5 && f <= 2.5",
                   "nan != nan",
                   "nan || 0",
                   "0.5 && 2",
                   "!-0.0",
                   "~u == 4294967292",
                   "-3000000000 < 0",
                   "-9223372036854775808 < l"});
    // Next to u, -1 becomes 4294967295. The literal 0.1 equals the float g, but f / 25 is a double
    // and differs from g.
    expect_all(0, {"-1 < u", "g == f / 25", "nan < 1 || nan >= 1 || nan == nan", "!nan"});
    // Dividing by a floating zero fails too instead of giving an infinity. In z && 10 / z the left
    // side is an int32 and does not keep the division from being reached.
    expect_all(OB_EXPR_DIVISION_BY_ZERO, {"i / z", "f / -0.0", "z && 10 / z"});
}

TEST(Evaluation, ComparesEachPairOfNumericTypes) {
    const auto of_each_type = [](int n) {
        return std::vector<Value>{n, qz_uint32_t(n), qz_int64_t{n}, qz_uint64_t(n), float(n), double(n)};
    };
    // The answers for an x below, at and above y.
    const std::pair<const char*, std::string> relations[] = {{"x < y", "100"},  {"x > y", "001"},  {"x <= y", "110"},
                                                             {"x >= y", "011"}, {"x == y", "010"}, {"x != y", "101"}};
    for (const auto& [text, answers] : relations)
        for (const int step : {0, 1, 2})
            for (const Value& x : of_each_type(4 + step))
                for (const Value& y : of_each_type(5))
                    EXPECT_EQ(Condition(text, packed_form, {{"x", x}, {"y", y}}).evaluate(), answers[step] - '0')
                        << text << " for types " << x.type << " and " << y.type;
}

// "1 / z" fails wherever it is reached.
TEST(Evaluation, SkipsJustWhatATruthValueDecides) {
    // A comparison or a logical operation on the left can decide the rest: z > 0 is 0, so 1 / z is
    // skipped and the || goes on to u.
    expect_all(1, {"(z > 0 && 1 / z) || u", "(u || 1 / z) && f", "((z > 0 && 1 / z) || (u || 1 / z)) + 1 == 2",
                   "!((u && z) && 1 / z)", "(u && f) + (z > 0 || z) == 1", "i && (u || 1 / z)"});
    expect_all(0, {"(u && z) && (1 / z || u)", "u && (z > 0 || (z > 0 && 1 / z))", "u && 0"});
    // u && z is 0 and decides nothing for ||, so the division is reached. The last text here and
    // the one below show that the left operand is evaluated first, as its failure is returned.
    expect_all(OB_EXPR_DIVISION_BY_ZERO, {"(u || z) && 1 / z", "(u && z) || 1 / z", "1 / z < a[9]"});
    expect_all(OB_EXPR_BAD_INDEX, {"a[9] < 1 / z"});
}

TEST(Evaluation, NoArithmeticTraps) {
    // Integers wrap: 2147483647 + 7 is 2147483654, and less 4294967296 that is -2147483642. A
    // remainder by zero is 0, unlike a division by zero, which fails. A shift by the width or by a
    // negative count gives 0 for i, and l shifted right keeps its sign and gives -1.
    expect_all(1, {"2147483647 + i == -2147483642", "-9223372036854775808 / -1 < 0", "-2147483648 % -1 == 0",
                   "-9223372036854775808 % -1 == 0", "w % 0 == 0", "i << 32 == 0", "l >> 64 == -1", "i << -1 == 0",
                   "-(z - 2147483647 - 1) < 0"});
}

TEST(Evaluation, SelectsElementsAndFields) {
    expect_all(1, {"a[0] == 1",
                   "a[z + 2] == 3",
                   "a[a[0]] == 2",
                   "a[-0] == 1",
                   "a[w + 2] == 2",
                   "fa[u - 1] == 3",
                   "ss[1] == '['",
                   "ss[z] == s",
                   "d.n == 10",
                   "d.name == 'ten'",
                   "d.list == {11, 12}",
                   "d.list[1] == 12",
                   "d.list[z] == 11",
                   "ds[1].n == 30",
                   "ds[1].list[0] == 31",
                   "ds[z + 1].name == 'thirty'",
                   "ds[z].list[1] == 22",
                   "{'p', s, 'q'}[z + 1] == {s, 'r'}[0]",
                   "{'p', 'q'}[1] == 'q'",
                   "!(z > 1 && a[9] > 1)"});
    // l + 4294967301 is 4294967296, which would pass for index 0 if it were cut to 32 bits.
    expect_all(OB_EXPR_BAD_INDEX, {"a[3]", "a[u]", "a[-1]", "a[l]", "a[w]", "a[4294967295]", "a[l + 4294967301]",
                                   "d.list[2]", "ds[u].n", "ds[-1].n"});
    // ds has three entries. The literal index of ds[3].n gives this code, while the computed one
    // of ds[u].n, 3 as well, gives OB_EXPR_BAD_INDEX above.
    expect_all(OB_EXPR_BAD_SD_INDEX, {"ds[3].n", "ds.n", "ds.name == 'x'", "ds.list[0]"});
    expect_all(OB_EXPR_BAD_FIELD, {"d.missing", "ds[0].missing", "ds[z].missing"});
}

TEST(Evaluation, ComparesStringsBinariesAndHandles) {
    // &< asks whether the left list holds the elements of the right one, |< whether they share
    // one, and >< whether they share none. In a handle beginning with 0x1 the second number is
    // ignored, in one beginning with 0x4001 it counts.
    expect_all(1, {"b == '0x0102 0XFF'", "' 0x0102ff' == b", "b IN {'0x', '0x0102ff'}", "bs &< {'0x0203', '0x01'}",
                   "{'0x09', '0x01'} |< bs", "bs[1] == '0x0203'", "b IN {bs, b}", "{b, '0x09'}[1] == '0x09'",
                   "h == '0x1 0x2 0x3 0x4 0x5 0x6 and the rest'", "h == '0x1 0x9 0x3 0x4 0x5 0x6'",
                   "hs |< {'0x0 0x1 0x1 0x1 0x1 0x1', '0x4001 0x2 0x3 0x4 0x5 0x6'}", "h IN {hs, h}",
                   "ss &< {'[', 'abc', 'abc'}", "{s, 'x', s} == {'abc', 'x', 'abc'}", "s >< {'ab', 'ABC'}"});
    // Lists of strings are equal only in the same order. s fails against {'abc', 'abc'}, which is
    // longer, though ss passes above with 'abc' given twice.
    expect_all(0, {"s == 'abc '", "b == '0x0102'", "b == '0x0102fe'", "b IN bs", "h == '0x1 0x2 0x3 0x4 0x5 0x7'",
                   "hs[0] == '0x4001 0x9 0x3 0x4 0x5 0x6'", "{'a', 'b'} == {'b', 'a'}", "s &< {'abc', 'abc'}"});
}

TEST(Evaluation, AbsentValuesCountAsEmpty) {
    // An absent string counts as '' when read from its array, yet drops out of a list in braces:
    // {ss, 'x'} has three elements, not four.
    expect_all(1, {"no_s == ''",
                   "ss[2] == ''",
                   "ss[z + 2] == no_s",
                   "hollow.name == ''",
                   "'' IN ss",
                   "no_s =~ '^$'",
                   "s =~ no_s",
                   "no_s LIKE no_s",
                   "no_b == '0x'",
                   "bs[2] == ''",
                   "no_b IN bs",
                   "no_h == '0x0 0x0 0x0 0x0 0x0 0x0'",
                   "hs[1] == no_h",
                   "no_a == hollow.list",
                   "a &< no_a",
                   "1..3 &< no_a",
                   "{no_a, 4} == 4",
                   "{no_a, no_a} == no_a",
                   "{no_s, s, no_ss} == s",
                   "{ss, 'x'} == {'abc', '[', 'x'}"});
    expect_all(0, {"1 IN no_a", "no_a == 1..1", "s IN no_ss", "no_b == b", "no_h == h", "no_a &< 1..1"});
    expect_all(OB_EXPR_BAD_INDEX, {"no_a[0]", "no_a[z]", "hollow.list[0]", "no_ds[z].n"});
    expect_all(OB_EXPR_BAD_SD_INDEX, {"no_ds[0].n"});
    // Index 2 of ds is in range, but the datum there is absent and so has no field.
    expect_all(OB_EXPR_BAD_FIELD, {"no_d.n", "ds[2].n", "ds[z + 2].n"});
}

TEST(Evaluation, FloatingAndVeryWideRanges) {
    // 0..18446744073709551615 has 2 to the power of 64 members, one more than a 64-bit count can
    // hold. A NaN drops out of a list, which leaves {nan, 1.0} equal to 1. Lists of numbers are
    // equal in any order.
    expect_all(1, {"f IN 1..3", "1.5 IN {1.0, 2.0}", "2.2 IN {1..5, 2.5}", "2.2 IN {1..5, f}", "fa == {1.0, 2.0, 3.0}",
                   "fa == a", "fa &< 1..3", "nan >< {1, 5}", "{nan, 1.0} == 1", "{1.0, 2.0, 3.0} == 1..3",
                   "0..18446744073709551615 == 0..18446744073709551615", "{0..9223372036854775807, f} &< fa",
                   "{0..9007199254740999, 0.0} == {0..9007199254740999, 1.0}", "55 + u - 3 IN {-5..5, 50..60}",
                   "{u, -1, 5} == {3, 5, 4294967295}"});
    expect_all(
        0, {"f + 1 IN 1..3", "nan IN {1, 5}", "nans IN 1..3", "1..3 &< nans", "nans == nans", "f IN fa",
            "f IN {2.4, 2.6}", "fa &< {0..9007199254740999, 0.0}", "a &< -9223372036854775808..9223372036854775807"});
}

TEST(Evaluation, MatchesPatterns) {
    // The text [ is no regular expression. Read from ss[1] it matches nothing, so !~ holds and =~
    // does not. ?= takes a regular expression and =? a LIKE pattern, in which # makes the next
    // character literal and _ stands for one character, even one of two bytes.
    expect_all(
        1, {"s =~ 'b'", "s ?= '^(x|a)b+c$'", "s !~ 'B'", "'' =~ '*'", "s =~ ss[0]", "s !~ ss[1]", "s =~ {'*', s}[0]",
            "s LIKE 'a%'", "s =? '_b_'", "s NOT LIKE 'ab'", "s !? 'ABC'", "'' like '%'", "'xabcabc' LIKE '%abc'",
            "'abab' LIKE '%ab%ab'", "'a%_#' LIKE 'a#%#_##'", "'\xC3\xA9t\xC3\xA9' LIKE '_t_'", "'\x80' LIKE '_'"});
    expect_all(0, {"s =~ '^b'", "s =~ ss[1]", "s LIKE '__'", "s LIKE 'abc_'", "'abcabcx' LIKE '%abc'",
                   "'ab' LIKE 'a%b%c'", "s LIKE 'a#%c'", "s LIKE 'x%#b'", "'\xC3\xA9t\xC3\xA9' LIKE '__t__'"});
    expect_all(OB_EXPR_BAD_LIKE_TEXT, {"s NOT LIKE 'a#'", "'\xC3' LIKE '_'", "'\xC3' LIKE '%x'", "s LIKE '\xE2\x82'"});
}

TEST(Evaluation, TakesOverridesAndOffsets) {
    for (const unsigned form : both_forms) {
        const Variables variables = {{"x", 1}, {"y", 2}, {"s", "own"}, {"t", "other"}};
        // The strings are given as offsets from base: 4 is where "two" starts and 0 is "one".
        std::vector<qz_value_t> values = {{1}, {2}, {.val_uint64 = 4}, {.val_uint64 = 0}};
        char base[] = "one\0two", text[] = "given";
        qz_int32_t seven = 7;
        // Index -1 takes the value from the pointer, another index takes that variable's entry. So
        // x is 7, y gets the 1 of x, s is the given text and t gets the offset 4 of s, which is
        // "two".
        const ob_variable_override_t map[] = {{-1, &seven}, {0, nullptr}, {-1, text}, {2, nullptr}};
        const ob_mem_funcs_t allocator = {malloc, free, realloc};

        const Condition plain{"x == 1 && s == 'two' && t == 'one'", form, variables};
        EXPECT_EQ(plain.evaluate(values, OB_EXPR_BASE_ADDRESS, base), 1);
        const Condition mapped{"x == 7 && y == 1 && s == 'given' && t == 'two'", form, variables};
        // The extra arguments come in the order allocator, base, map.
        EXPECT_EQ(mapped.evaluate(values, OB_EXPR_MEM_FUNCS | OB_EXPR_BASE_ADDRESS | OB_EXPR_OVERRIDES, &allocator,
                                  base, map),
                  1);
        EXPECT_EQ(Condition("x == 7 && y == 1", form, variables).evaluate(values, OB_EXPR_OVERRIDES, map), 1);
    }
}

TEST(Evaluation, PrintsTheResultOnRequest) {
    const ValueArray values{sample_variables(), packed_form};
    testing::internal::CaptureStdout();
    // Eight conditions give seven lines, because i / z fails and prints nothing. The decimal
    // number is signed even for unsigned types, so 4294967293 shows as -3.
    for (const char* text : {"-i", "-u", "l", "w", "g", "f", "u || z", "i / z"})
        Condition(text, packed_form).evaluate(values.entries, OB_EXPR_PRINT_RESULT);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "result = -7 0xfffffff9 (QZ_INT32)\n"
              "result = -3 0xfffffffd (QZ_UINT32)\n"
              "result = -5 0xfffffffffffffffb (QZ_INT64)\n"
              "result = -1 0xffffffffffffffff (QZ_UINT64)\n"
              "result = 0.100000 (QZ_FLOAT32)\n"
              "result = 2.500000 (QZ_FLOAT64)\n"
              "result = 1 0x00000001 (QZ_UINT32)\n");
}

TEST(Evaluation, AFailureLeavesTheResultTheThreadsErrorAndTheExpressionAlone) {
    const Condition condition{"{i, u} == {21 / i, 7}", packed_form};
    set_stale_error();
    // With i at 0 the list divides by zero. The sample value 7 later makes it {3, 7}, which equals
    // {7, 3} in any order.
    const qz_value_t values[] = {{0}, {3}};
    // Neither truth value, so an overwritten result would show.
    unsigned holds = 99;
    EXPECT_EQ(ob_exec_expr_1(condition.block, 0, values, 2, &holds), OB_EXPR_DIVISION_BY_ZERO);
    EXPECT_EQ(holds, 99U);
    EXPECT_EQ(condition.probe(id_of("f")), "none");
    EXPECT_EQ(condition.evaluate(), 1);
    EXPECT_EQ(current_error_id(), stale_error_id);
}

}  // namespace
}  // namespace qz::test
