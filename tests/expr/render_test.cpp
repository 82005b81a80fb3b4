// Rendering, the translation of constants, and the comparison of shapes.

#include <gtest/gtest.h>

#include <clocale>

#include "tests/expr/condition.h"
#include "tests/expr/random.h"

namespace qz::test {
namespace {

// The result starts as 2, neither yes nor no, so a call that leaves it unwritten does not count as
// a match.
bool same_shape(const Condition& first, const Condition& second) {
    unsigned same = 2;
    EXPECT_EQ(ob_same_expr_1(first.block, second.block, 0, &same), 0);
    return same == 1;
}

// Rendering may change the spelling but not the meaning. Parentheses go where grouping survives
// without them, as in i-u-z, but stay in i-(u-z). Number lists are sorted and runs joined, so {9,
// 1, 2, 3} becomes {1..3,9}, while strings keep their order and duplicates. A fraction of zero is
// dropped only where that is harmless: i == 2.0 becomes i==2, but u > -2.0 keeps it, since -2
// would turn into 4294967294 beside the unsigned u, and i/2 would divide integers.
TEST(Rendering, WritesTheseTexts) {
    const std::pair<const char*, const char*> cases[] = {
        {"(i + u) / z", "(i+u)/z"},
        {"(i / u) + z", "i/u+z"},
        {"NOT (i = 1) OR i <> 2 AND s LIKE 'a'", R"(!(i==1)||i!=2&&s=?"a")"},
        {"i - (u - z)", "i-(u-z)"},
        {"(i - u) - z", "i-u-z"},
        {"i * (u / z)", "i*(u/z)"},
        {"(i * u) % z", "(i*u)%z"},
        {"(i == u) == z", "(i==u)==z"},
        {"i + ~u", "i+(~u)"},
        {"! ~i", "!(~i)"},
        {"i IN (!0.5)..2", "i|<(!0.5)..2"},
        {"a == {i, u, 3}", "a=={i,u,3}"},
        {"i NOT IN {9, 1, 2, 3}", "i><{1..3,9}"},
        {"s IN {'b', 'a', 'b'}", R"(s|<{"b","a","b"})"},
        {"l == 255 && i == 0xff", "l==0xff&&i==255"},
        {"l == -5000000000", "l==-5000000000"},
        {"f == 0.5 || f == 5.0", "f==0.5||f==5"},
        {"f == 1234567.0 || f == 1000000.0", "f==1234567.0||f==1.0e+06"},
        {"i / 2.0", "i/2.0"},
        {"i == 2.0 && u > -2.0", "i==2&&u>-2.0"},
        {"b == '0X01 0xAB'", R"(b=="0x01ab")"},
        {"h == '0x01 0x2 0x3 0x4 0x5 0xABC'", R"(h=="0x1 0x2 0x3 0x4 0x5 0xabc")"},
        {R"(s == 'a"b\nc')", R"(s=="a\"b\nc")"},
        {R"(s == 'a\\\\b\\\'c\\')", R"(s=="a\\\b\\'c\\")"},
        {"ds[2].list[1] + ds[i + 1].n + ds.n + d.list[z]", "ds[2].list[1]+ds[i+1].n+ds.n+d.list[z]"},
        {"__NodeID && __ActivePeerDomain == s", "__NodeID&&__ActivePeerDomain==s"},
    };
    for (const auto& [text, rendered] : cases)
        for (const unsigned form : both_forms) EXPECT_EQ(Condition(text, form).render(), rendered);
}

// German numbers use a decimal comma, and the C library's conversions follow LC_NUMERIC. The
// evaluation shows that the constants were read whole, as 2.5 cut off at its point would be 2; the
// rendering shows that they are written with a point.
TEST(Rendering, NumbersIgnoreTheLocale) {
    ASSERT_TRUE(setlocale(LC_NUMERIC, make_locale("de_DE", "ISO-8859-1").c_str()));
    const Condition condition{"f == 2.5 && g < 0.25", packed_form};
    EXPECT_EQ(condition.evaluate(), 1);
    EXPECT_EQ(condition.render(), "f==2.5&&g<0.25");
}

// Fully parenthesised texts, most of which compile.
struct Drawing {
    // Held by value, so one drawing carries its sequence from text to text, and the two forms are
    // tried with different texts.
    Dice dice;

    // The values sit at the limits of the integer types or where floats lose precision: 16777217
    // is the first positive integer that a 32-bit float cannot hold, and 1.0e39 is beyond its
    // range. Negative ones bring their own parentheses to keep the sign apart from an operator in
    // front.
    std::string literal() {
        return dice.one_of({"0",
                            "1",
                            "2",
                            "3",
                            "7",
                            "(-1)",
                            "(-5)",
                            "2147483647",
                            "2147483648",
                            "(-2147483648)",
                            "4294967295",
                            "4294967296",
                            "(-4294967296)",
                            "9223372036854775808",
                            "16777217",
                            "2.0",
                            "0.1",
                            "2.5",
                            "(-0.0)",
                            "1234567.0",
                            "1.0e20",
                            "1.0e-7",
                            "1.0e39"});
    }

    std::string leaf() {
        if (dice.below(2)) return dice.one_of({"i", "u", "l", "w", "f", "g", "z", "a[1]", "d.n", "ds[z].list[1]"});
        return literal();
    }

    // A nested list passes the depth on unchanged, so it is the draw that ends this recursion:
    // four of five choices do not nest directly.
    std::string list(int depth) {
        switch (dice.below(5)) {
            case 0: return dice.one_of({"a", "fa", "d.list"});
            case 1: return "(" + number(depth) + ".." + number(depth) + ")";
            case 2: return "{" + list(depth) + "," + number(depth) + "}";
            default: return "{" + number(depth) + "," + number(depth) + "}";
        }
    }

    // The depth is tested before it is decremented, so 0 gives a leaf and the calls below get one
    // less. Parentheses around each compound make the grouping independent of operator precedence,
    // which leaves it to rendering to find out which of them are needed.
    std::string number(int depth) {
        if (depth-- == 0) return leaf();
        switch (dice.below(8)) {
            case 0: return leaf();
            case 1: return dice.one_of({"(!", "(-", "(~"}) + number(depth) + ")";
            case 2: return "(" + number(depth) + dice.one_of({"|<", "><", "=="}) + list(depth) + ")";
            case 3: return "(" + list(depth) + dice.one_of({"|<", "&<", "!="}) + list(depth) + ")";
            default:
                const char* op =
                    dice.one_of({"+", "-", "*", "/", "%", "<<", ">>", "&", "|", "^", "<", ">=", "==", "&&", "||"});
                return "(" + number(depth) + op + number(depth) + ")";
        }
    }
};

// The printed result shows the exact value and its type.
std::string outcome(const Condition& condition, const ValueArray& values) {
    testing::internal::CaptureStdout();
    const int holds = condition.evaluate(values.entries, OB_EXPR_PRINT_RESULT);
    return testing::internal::GetCapturedStdout() + std::to_string(holds);
}

TEST(Rendering, RandomTextsComeBackWithTheSameValue) {
    constexpr int rounds = 6000;
    Drawing drawing;
    int compiled = 0;
    for (const unsigned form : both_forms) {
        const ValueArray values{sample_variables(), form};
        for (int round = 0; round < rounds / 2; ++round) {
            const std::string text = drawing.number(1 + round % 3);
            const Condition condition{text, form};
            // Some texts do not compile, for instance because of their operand types; the count at
            // the end makes sure that enough do.
            if (condition.error) continue;
            ++compiled;
            const Condition again{condition.render(), form};
            ASSERT_EQ(outcome(again, values), outcome(condition, values)) << text << " as " << condition.render();
        }
    }
    EXPECT_GT(compiled, rounds / 3);
}

// A list's type comes from the order and the spelling of its members, both of which rendering changes.
TEST(Rendering, RandomListsComeBackWithTheSameMembers) {
    // Gives all variables the same number, each in its own type. The detour through qz_int64_t
    // matters for negative numbers: converting -1.0 straight to an unsigned type is undefined,
    // whereas the integer -1 wraps to 4294967295. The double has to stay last, because the failure
    // message below reads the number from the last entry.
    const auto sample = [](auto number) {
        return Variables{{"i", qz_int32_t(qz_int64_t(number))},
                         {"u", qz_uint32_t(qz_int64_t(number))},
                         {"l", qz_int64_t(number)},
                         {"w", qz_uint64_t(qz_int64_t(number))},
                         {"g", float(number)},
                         {"f", double(number)}};
    };
    // A deque adds elements without moving those already in it.
    std::deque<ValueArray> samples;
    // The last number is the largest double below 2^63, where doubles are 1024 apart, so it still
    // fits into qz_int64_t.
    for (const double number :
         {0.0, 0.1, 1.0, 1.5, 2.0, 2.5, 7.0, -1.0, -2.0, -5.0, 16777216.0, 16777217.0, 2147483647.0, 2147483648.0,
          -2147483648.0, 4294967295.0, 4294967296.0, -4294967296.0, 0x1p63 - 1024})
        samples.emplace_back(sample(number), packed_form);

    const Variables variables = sample(0);
    Drawing drawing;
    Dice& dice = drawing.dice;
    const auto member = [&] { return drawing.literal() + (dice.below(4) ? "" : ".." + drawing.literal()); };
    constexpr int rounds = 4000;
    int compiled = 0;
    for (int round = 0; round < rounds; ++round) {
        std::string list = member();
        // Members are put in front, or the list so far is nested and followed by another one,
        // which varies both the order and the depth from which the type is derived.
        for (size_t more = dice.below(4); more; --more)
            list = dice.below(4) ? member() + "," + list : "{" + list + "}," + member();
        const std::string name = variables[dice.below(variables.size())].name, op = dice.one_of({"|<", "==", "&<"});
        const std::string text = dice.below(2) ? name + op + "{" + list + "}" : "{" + list + "}" + op + name;
        const Condition condition{text, packed_form, variables};
        if (condition.error) continue;
        ++compiled;
        const Condition again{condition.render(), packed_form, variables};
        for (const ValueArray& values : samples)
            ASSERT_EQ(again.evaluate(values.entries), condition.evaluate(values.entries))
                << text << " as " << condition.render() << " for " << values.entries.back().val_float64;
    }
    EXPECT_GT(compiled, rounds / 3);
}

// Turns the QZ_INT32 5 into 9, other such numbers into nothing, and any list into the bounds 1, 3, 8.
struct Translator {
    static inline std::string offers;
    static inline int unreturned;
    // Stands in for an array: the length 3 comes first, then the bounds, which rendering writes as
    // {1..3,8}.
    static inline qz_value_t bounds[] = {{3}, {1}, {3}, {8}};

    // A nonzero return says that the constant was replaced. It is also the number of replacements
    // not yet taken back, so the count must not be negative on entry: from -1 it would return 0.
    // The type is kept except for strings, which become their length: 'four' gives a QZ_UINT64 4,
    // rendered as 0x4.
    static int translate(void*, unsigned* ids, unsigned count, qz_data_type_t type, qz_value_t* value,
                         qz_data_type_t* trans_type, qz_value_t* trans_value) {
        for (unsigned n = 0; n < count; ++n) offers += sample_variables()[ids[n]].name;
        offers += ";";
        *trans_type = type;
        if (type == QZ_INT32_ARRAY) {
            trans_value->ptr_array = reinterpret_cast<qz_array_t*>(bounds);
        } else if (type == QZ_CHAR_PTR) {
            *trans_type = QZ_UINT64;
            trans_value->val_uint64 = strlen(value->ptr_char);
        } else if (value->val_int32 == 5) {
            trans_value->val_int32 = 9;
        } else {
            return 0;
        }
        return ++unreturned;
    }

    static void take_back(void*, qz_data_type_t, qz_value_t*) { --unreturned; }
};

// Constants are offered with the listed variables of their own term, each variable once: i+5<z+i
// offers "zi;". Comparisons, "!", "&&" and "||" bound the terms, so in 5+(u==5)==i the outer 5
// belongs to i and becomes 9, while the inner one belongs to the unlisted u and stays. A constant
// that shares a term with listed and unlisted variables, as in i==u+5, makes the expansion fail;
// without a constant, i==u is fine.
TEST(Rendering, TranslatesTheConstantsThatShareATermWithListedVariables) {
    const struct {
        const char* text;
        const char* rendered;  // null for a mixed term
        const char* offers;
    } cases[] = {
        {"i==5&&u==5", "i==9&&u==5", "i;"},
        {"5==i||i==6", "9==i||i==6", "i;i;"},
        {"i+5<z+i", "i+9<z+i", "zi;"},
        {"!(i==5)&&5", "!(i==9)&&5", "i;"},
        {"u&&i+5", "u&&i+9", "i;"},
        {"a[i+5]==5", "a[i+9]==5", "i;"},
        {"5+(u==5)==i", "9+(u==5)==i", "i;"},
        // The operand of "!" is a term of its own wherever it stands, as a comparison inside a sum is.
        {"i==!u+5", "i==!u+9", "i;"},
        {"i==5+!u", "i==9+!u", "i;"},
        {"!u+5==i", "!u+9==i", "i;"},
        {"s=='four'", "s==0x4", "s;"},
        {"i|<{20,30}", "i|<{1..3,8}", "i;"},
        {"i==u", "i==u", ""},
        {"i==u+5", nullptr, ""},
        {"5+u==i", nullptr, ""},
        {"i+u==!z+5", nullptr, ""},
        {"i==__NodeID+5", nullptr, ""},
    };
    const unsigned listed[] = {id_of("z"), id_of("i"), id_of("s")};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const Condition condition{c.text, packed_form};
        Translator::offers.clear();
        // Must still be null after a mixed term; EXPECT_STREQ takes two null pointers as equal.
        char* text = nullptr;
        EXPECT_EQ(ob_expand_expr_1(condition.block, 0, &text, listed, std::size(listed), condition.token(), name_of,
                                   Translator::translate, Translator::take_back),
                  c.rendered ? 0 : OB_EXPR_MIXED_TERM);
        EXPECT_STREQ(text, c.rendered);
        EXPECT_EQ(Translator::offers, c.offers);
        // Whatever was translated has to be handed back by now, on failure as well.
        EXPECT_EQ(Translator::unreturned, 0);
        free(text);
    }
}

// A missing callback is one that does nothing: it names nothing, translates nothing or is handed nothing back.
TEST(Rendering, MissingCallbacksDoNothing) {
    const Condition condition{"i==5&&__NodeID", packed_form};
    const unsigned listed[] = {id_of("i")};
    // Without names i vanishes from the text, but __NodeID remains, as it needs no callback.
    // Without a release the one translation, 5 into 9, stays counted.
    const struct {
        const char* name;
        map_id_to_name_cb map;
        trans_literal_value_cb translate;
        const char* rendered;
        int unreturned;
    } cases[] = {
        {"no names", nullptr, nullptr, "==5&&__NodeID", 0},
        {"no translator", name_of, nullptr, "i==5&&__NodeID", 0},
        {"no release", name_of, Translator::translate, "i==9&&__NodeID", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Translator::unreturned = 0;
        char* text = nullptr;
        EXPECT_EQ(ob_expand_expr_1(condition.block, 0, &text, listed, std::size(listed), condition.token(), c.map,
                                   c.translate, nullptr),
                  0);
        EXPECT_STREQ(text, c.rendered);
        EXPECT_EQ(Translator::unreturned, c.unreturned);
        free(text);
    }
    // The count is static and the last case leaves it at 1, which would upset a later test that
    // expects 0.
    Translator::unreturned = 0;
}

// Numbers may differ in value and type, and a string may stand against a list of strings, but a
// number does not match a string. Operands may swap under "+", "*" and "&&", not under "-".
// Indexes and field names are part of the shape, so a[0] differs from a[1].
TEST(Shape, IgnoresConstantsValuesAndTheOrderOfCommutativeOperands) {
    const std::tuple<const char*, const char*, bool> cases[] = {
        {"i + 1", "1 + i", true},
        {"i - 1", "1 - i", false},
        {"i == 5", "i == 7.5", true},
        {"i == 5", "i == u", false},
        {"i == 5", "i != 5", false},
        {"i IN {1, 5}", "i IN {1.5, 2.5}", true},
        {"s == 'a'", "s == {'b', 'c'}", true},
        {"1 == 1", "'a' == 'a'", false},
        {"!(i > 1 && u * 2 < f)", "!(3 * u < f && i > 4)", true},
        {"!(i > 1 && u * 2 < f)", "!(3 * u < g && i > 4)", false},
        {"a[0]", "a[1]", false},
        {"ds[0].n", "ds[1].n", false},
        {"d.n", "d.missing", false},
    };
    for (const auto& [first, second, expected] : cases) {
        // Compares across the two forms, then with the arguments exchanged, since the answer must
        // not depend on either.
        EXPECT_EQ(same_shape({first, packed_form}, {second, OB_EXPR_POINTER_FORM}), expected)
            << first << ", " << second;
        EXPECT_EQ(same_shape({second, packed_form}, {first, packed_form}), expected) << second << ", " << first;
    }
}

}  // namespace
}  // namespace qz::test
