// Rendering, and the choice between a catalog's text and the built-in one.

#include <gmock/gmock.h>

#include <climits>
#include <clocale>

#include "tests/support/allocations.h"
#include "tests/support/errors.h"
#include "tests/utils/catalogs.h"

namespace qz::test {
namespace {

const std::string no_message = "XXXX-YYY Cannot generate error message because of internal failure.\n";

// These overloads pick the type code from the C++ type. Code and union member must agree, since
// rendering reads the member that the code names.
ob_error_arg_t insert(int value) { return {OB_ERROR_ARG_INT, {.ob_arg_int = value}}; }
ob_error_arg_t insert(long value) { return {OB_ERROR_ARG_LONG, {.ob_arg_long = value}}; }
ob_error_arg_t insert(long long value) { return {OB_ERROR_ARG_LONG_LONG, {.ob_arg_long_long = value}}; }
ob_error_arg_t insert(double value) { return {OB_ERROR_ARG_DOUBLE, {.ob_arg_double = value}}; }
ob_error_arg_t insert(const char* value) {
    return {OB_ERROR_ARG_CHAR_STR, {.ob_arg_char_str = const_cast<char*>(value)}};
}
// Lets a test pass an insert with a type code that the other overloads do not produce.
ob_error_arg_t insert(ob_error_arg_t value) { return value; }

template <class... Values>
std::string rendered(const std::string& format, Values... values) {
    // Braces evaluate the values from left to right, so the first value becomes insert 1.
    const std::vector<ob_error_arg_t> inserts{insert(values)...};
    char* text = nullptr;
    ob_fmt_errmsg_1(format.c_str(), inserts.data(), inserts.size(), &text);
    return taken_message(text);
}

TEST(Message, RendersConversionsAsPrintfDoes) {
    // The star takes 4 as the width for 7, so seven conversions use eight inserts.
    EXPECT_EQ(rendered("[%5.2f|%-*d|%+ld|%#llx|%c|%.2s|100%%]", 3.14159, 4, 7, 8L, 255LL, int{'z'}, "abc"),
              "[ 3.14|7   |+8|0xff|z|ab|100%]");
    // %hd cuts 0x10001 to 1, and a zero with precision 0 prints nothing. A star width of -3 means
    // three columns, aligned left; a star precision of -1 means none.
    EXPECT_EQ(rendered("[%05d|%hd|%.d|%*s|%.*s]", -42, 0x10001, 0, -3, "a", -1, "all"), "[-0042|1||a  |all]");
    // Width and precision can be numbered too: insert 1 gives the width 5, insert 2 the precision
    // 2, and insert 1 is then printed as well.
    EXPECT_EQ(rendered("%3$*1$.*2$s %1$d", 5, 2, "abc"), "   ab 5");
}

TEST(Message, CopiesTheFormatFromTheFirstConversionThatDoesNotFit) {
    // Insert 2 is a long long, so %ld does not fit it. From that point the format is copied as it
    // stands, even the %1$d behind it that would fit and the %% after %1$n.
    for (const std::string rest : {"%2$ld %1$d", "%4$d", "%0$d", "%d", "%1$*d", "%1$*2$d", "%1$.*9$d", "%1$n %%",
                                   "%1$s", "%3$d", "%", "%1$9999999999d"})
        EXPECT_EQ(rendered("%1$d, " + rest, 1, 2LL, ob_error_arg_t{OB_ERROR_ARG_RESERVED}), "1, " + rest);
    // Plain and numbered conversions cannot be mixed, so the second is copied although insert 1
    // exists.
    EXPECT_EQ(rendered("%d %1$d", 1), "1 %1$d");
    EXPECT_EQ(rendered("%d %d", 1), "1 %d");
}

TEST(Message, IsCutAt8191Bytes) {
    const std::string full(8191, 'x'), nearly(8188, 'x');
    EXPECT_EQ(rendered(full + "y%d", 1), full);
    // 8188 bytes leave room for three more, so a string is cut in its middle.
    EXPECT_EQ(rendered("%s%sy", nearly.c_str(), "abcd"), nearly + "abc");
    EXPECT_EQ(rendered("%*dy", INT_MAX, 1), std::string(8191, ' '));
    // The negative of INT_MIN does not fit in an int, yet it must still act as a very large width
    // aligned left.
    EXPECT_EQ(rendered("%*dy", INT_MIN, 1), "1" + std::string(8190, ' '));
    // Three bytes of "0.5" and 8188 zeros make 8191, so the precision is not allowed to ask for
    // more than can be kept.
    EXPECT_EQ(rendered("%.*fy", INT_MAX, 0.5), "0.5" + std::string(8188, '0'));

    // A time that does not fit, or a conversion too long to build, ends the text.
    EXPECT_EQ(rendered(nearly + "%ty", 0LL), nearly);
    // 74 flags are still accepted and, being repeated, change nothing. One more makes the
    // conversion too long, and the "b" behind it is lost as well.
    EXPECT_EQ(rendered("a%" + std::string(74, '-') + "db", 1), "a1b");
    EXPECT_EQ(rendered("a%" + std::string(75, '-') + "db", 1), "a");
}

TEST(Message, ShowsTimeStampsInLocalTime) {
    setenv("TZ", "EET-2", 1);
    // %t takes microseconds since 1970. "EET-2" lies two hours east of UTC, hence 02:00.
    EXPECT_EQ(rendered("%t.", 0LL), "01/01/70 02:00:00 000000.");
    // The star must still use up its insert, 40, although width and precision have no effect on a
    // time. 10^15 + 42 microseconds are 10^9 seconds and 42 left over.
    EXPECT_EQ(rendered("%-*.3t", 40, 1'000'000'000'000'042LL), "09/09/01 03:46:40 000042");
    // Times before 1970 are rounded down: -1 is the second before the epoch plus 999999
    // microseconds, not a negative fraction.
    EXPECT_EQ(rendered("%t", -1LL), "01/01/70 01:59:59 999999");
}

TEST(Message, ConvertsTheTimeWhenUtf8IsAssumed) {
    setenv("TZ", "UTC0", 1);
    // Its name for the morning is not ASCII.
    ASSERT_TRUE(setlocale(LC_ALL, make_locale("el_GR", "ISO-8859-7").c_str()));
    // F0 and EC are the letters πμ in ISO-8859-7; without the switch the locale's bytes are passed
    // through.
    EXPECT_THAT(rendered("%t", 5LL), testing::EndsWith(" \xF0\xEC 000005"));
    ob_assume_utf8_1();
    EXPECT_THAT(rendered("%t", 5LL), testing::EndsWith(" πμ 000005"));
}

TEST(Message, TakesValuesAsInserts) {
    char string[] = "text";
    std::vector<qz_structured_data_element_t> values{
        {QZ_INT32, 0, {.val_int32 = -1}},           {QZ_UINT32, 0, {.val_uint32 = UINT_MAX}},
        {QZ_INT64, 0, {.val_int64 = -(1LL << 40)}}, {QZ_UINT64, 0, {.val_uint64 = 1ULL << 63}},
        {QZ_FLOAT32, 0, {.val_float32 = 1.5F}},     {QZ_FLOAT64, 0, {.val_float64 = 2.5}},
        {QZ_CHAR_PTR, 0, {.ptr_char = string}},     {qz_data_type_t{99}, 0, {.val_uint64 = 0xABC}}};
    // Fills up to 17 values, so that %17$d reads one far behind those written out above.
    values.resize(17, {QZ_INT32, 0, {.val_int32 = 17}});
    fail_each_allocation(
        [&] {
            char* text = nullptr;
            // Value 3 has 64 bits, so the closing %3$d does not fit it and stays in the text.
            // Value 8 has an unknown type and can be shown with %p.
            ob_fmt_msg_1("%1$d %2$u %3$lld %4$llx %5$g %6$g %7$s %8$p %17$d %3$d", values.data(), 17, &text);
            return text;
        },
        [](char* text, bool failed) {
            const std::string message = taken_message(text);
            // A failed allocation may end in this fixed text or be overcome, but a partly rendered
            // message is not acceptable.
            if (failed && message == no_message) return;
            EXPECT_EQ(message, "-1 4294967295 -1099511627776 8000000000000000 1.5 2.5 text 0xabc 17 %3$d");
        });
}

TEST(Message, SaysSoWhenThereIsNothingToRender) {
    char* texts[4];
    ob_fmt_errmsg_1(nullptr, nullptr, 0, &texts[0]);
    // A count of 1 without an array must be noticed before an insert is read.
    ob_fmt_errmsg_1("text", nullptr, 1, &texts[1]);
    ob_fmt_msg_1("text", nullptr, 1, &texts[2]);
    ob_get_errmsg_1(nullptr, &texts[3]);
    for (char* text : texts) EXPECT_EQ(taken_message(text), no_message);
    // An error whose members are all zero has neither a catalog nor a text of its own.
    const ob_error_t without_text{};
    EXPECT_EQ(message_of(&without_text), no_message);
}

TEST(Message, ComesFromTheCatalogWhereItHasOne) {
    make_catalog("/var/tmp/C/my.cat", "1 from the catalog: %1$d\n");
    setenv("NLSPATH", "/var/tmp/%L/%N", 1);
    const auto message = [](const char* catalog, int set, int number) {
        ob_set_error_1(1, nullptr, catalog, set, number, "built in: %d", 7);
        errno = EINTR;  // must not be taken for the catalog's answer
        return current_message();
    };
    EXPECT_EQ(message("my.cat", 1, 1), "from the catalog: 7");
    // Message 2 is not in the catalog, set -1 cannot be asked for and the other catalog does not
    // exist. In all three the built-in text is used with the same inserts.
    EXPECT_EQ(message("my.cat", 1, 2), "built in: 7");
    EXPECT_EQ(message("my.cat", -1, 0), "built in: 7");
    EXPECT_EQ(message("other.cat", 1, 1), "built in: 7");
}

TEST(Message, ComesFromTheUtf8FormOfTheLocaleWhenUtf8IsAssumed) {
    ASSERT_TRUE(setlocale(LC_MESSAGES, make_locale("C", "ISO-8859-1").c_str()));
    make_catalog("/var/tmp/xx_XX.ISO-8859-1/my.cat", "1 own code set\n");
    make_catalog("/var/tmp/xx_XX.UTF-8/my.cat", "1 größer\n");
    setenv("NLSPATH", "/var/tmp/%L/%N", 1);
    ob_set_error_1(1, nullptr, "my.cat", 1, 1, "built in");
    // The catalog is chosen when the message is asked for, not when the error is set: the same
    // error gives another text once the switch is on.
    EXPECT_EQ(current_message(), "own code set");
    ob_assume_utf8_1();
    EXPECT_EQ(current_message(), "größer");
}

TEST(Message, TableRowsCarryTheirIdentifiers) {
    // Rows 1 to 30 carry the number before their own, so row 30 has 029; rows 31 to 44 carry their
    // own. The number 030 does not occur, and a new row must keep to this shift.
    for (int row = 1; row <= 44; ++row)
        EXPECT_THAT(ob_mesgtbl_ob_msg_set[row],
                    testing::MatchesRegex("2641-0*" + std::to_string(row <= 30 ? row - 1 : row) + " .*\n"));
    EXPECT_EQ(rendered(ob_mesgtbl_ob_msg_set[6], "speed"), "2641-005 The variable name \"speed\" is not recognized.\n");
    EXPECT_STREQ(ob_badid_ob_msg_set, "Bad message id for message set ob_msg_set");
}

}  // namespace
}  // namespace qz::test
