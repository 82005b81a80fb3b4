/*
 * Writes small text files and reads fields from them through the variable argument list of
 * ob_get_keyword_info_1. A request picks a line by keyword or by number and then names fields on
 * it, each with a type and a place to store it. The tests cover conversion, the order of reading
 * and the errors.
 */
#include <gmock/gmock.h>

#include "qz_ob_proc.h"
#include "tests/support/scratch.h"

namespace qz::test {
namespace {

const char* const path = "/var/tmp/keywords";

TEST(KeywordFile, PicksEveryTypeWhateverTheLocale) {
    // German uses a decimal comma, so a conversion that followed the locale would stop at the
    // point in 1.5.
    ASSERT_TRUE(setlocale(LC_NUMERIC, make_locale("de_DE", "ISO-8859-1").c_str()));
    // The first line begins with "key" but is a longer word, so it must not match. Field 3 is
    // hexadecimal, and field 4 is octal: -0100 is -64.
    write_file(path, "keys 1 2\n  key\t-5 skipped 0xffffffff -0100 18446744073709551615 1.5 2.5e3 word end\n");
    int32_t i32;
    uint32_t u32;
    int64_t i64;
    uint64_t u64;
    float f32;
    double f64;
    char text[5];
    ASSERT_EQ(ob_get_keyword_info_1(path, 1, "key", 7, 1, QZ_INT32, &i32, 3, QZ_UINT32, &u32, 4, QZ_INT64, &i64, 5,
                                    QZ_UINT64, &u64, 6, QZ_FLOAT32, &f32, 7, QZ_FLOAT64, &f64, 8, QZ_CHAR_PTR, 5, text),
              0);
    EXPECT_EQ(std::tuple(i32, u32, i64, u64, f32, f64), std::tuple(-5, UINT32_MAX, -64, UINT64_MAX, 1.5F, 2500.0));
    EXPECT_STREQ(text, "word");
    setlocale(LC_NUMERIC, "C");
}

TEST(KeywordFile, ReadsForwardsAcrossChunksAndLongLines) {
    write_file(path, std::string(505, 'x') + "\nkey 20 21 .\n 30 31 32 33 .\n\n" + std::string(3000, ' ') + "50 51 .");
    int v[5];
    ASSERT_EQ(ob_get_keyword_info_1(path, 4,                                                        //
                                    "key", 1, 2, QZ_INT32, &v[0],                                   //
                                    OB_KEYWORD_LINE(3), 2, 2, QZ_INT32, &v[1], 1, QZ_INT32, &v[2],  //
                                    OB_KEYWORD_LINE(1), 1, 1, QZ_INT32, &v[3],                      //
                                    OB_KEYWORD_LINE(5), 1, 2, QZ_INT32, &v[4]),
              0);
    EXPECT_THAT(v, testing::ElementsAre(21, 31, 32, 33, 51));
}

TEST(KeywordFile, ReportsWhatIsMissingOrMalformed) {
    write_file(path, "key 1 2x word 4\n");
    const auto error_of = [](int result) { return result == -1 ? errno : 0; };
    // Field 4 is a number but stands right before the newline, and still gives ESRCH. A line
    // number above the limit is EINVAL, while a line that the file lacks is ESRCH.
    const struct {
        const char* selector;
        int field, type, error;
    } cases[] = {
        {"key", 1, QZ_INT32, 0},
        {nullptr, 1, QZ_INT32, EINVAL},
        {"key", 1, QZ_NONE, EINVAL},
        {"ke", 1, QZ_INT32, ESRCH},
        {"key", 2, QZ_INT32, ESRCH},
        {"key", 3, QZ_INT32, ESRCH},
        {"key", 4, QZ_INT32, ESRCH},
        {"key", 5, QZ_INT32, ESRCH},
        {OB_KEYWORD_LINE(2), 1, QZ_INT32, ESRCH},
        {OB_KEYWORD_LINE(OB_KEYWORD_MAX_LINE + 1), 1, QZ_INT32, EINVAL},
        {OB_KEYWORD_LINE(4095), 1, QZ_INT32, EINVAL},
    };
    for (const auto& c : cases) {
        int value;
        EXPECT_EQ(error_of(ob_get_keyword_info_1(path, 1, c.selector, 1, c.field, c.type, &value)), c.error)
            << "case " << &c - cases;
    }
    char text[] = "######";
    EXPECT_EQ(error_of(ob_get_keyword_info_1(path, 1, "key", 1, 3, QZ_CHAR_PTR, 0, text)), ESRCH);
    EXPECT_STREQ(text, "######");
    // Four bytes hold "wor" and its NUL. The cut text is stored although the call fails, and the
    // bytes behind it stay as they were.
    EXPECT_EQ(error_of(ob_get_keyword_info_1(path, 1, "key", 1, 3, QZ_CHAR_PTR, 4, text)), ESRCH);
    EXPECT_EQ(std::string(text, 6), std::string("wor\0##", 6));
    EXPECT_EQ(error_of(ob_get_keyword_info_1("/var/tmp/none", 0)), ENOENT);
}

}  // namespace
}  // namespace qz::test
