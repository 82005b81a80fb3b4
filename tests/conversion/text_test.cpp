// What text converts to.

#include <gmock/gmock.h>

#include <random>

#include "tests/conversion/conversion.h"
#include "tests/support/scratch.h"

namespace qz::test {

// GoogleTest finds this by argument-dependent lookup when Converted values differ; inside the
// unnamed namespace below, that lookup would miss it.
void PrintTo(const Converted& c, std::ostream* out) {
    *out << c.result << ", " << testing::PrintToString(c.text) << ", " << testing::PrintToString(c.rest);
}

namespace {

using namespace std::string_literals;

constexpr unsigned to = OB_ICONV_TO_UTF8, from = OB_ICONV_FROM_UTF8;
constexpr unsigned strict = OB_ICONV_NO_EXT_ESCAPES, bmp = OB_ICONV_BMP_ONLY;
constexpr int incomplete = OB_ICONV_INCOMPLETE, full = OB_ICONV_OUTPUT_FULL, invalid = OB_ICONV_INVALID_INPUT;
const char *const latin1 = "ISO-8859-1", *const utf8 = "UTF-8";

struct StringCase {
    const char* code_set;
    unsigned flags;
    std::string input, output;
    int result = 0;
};

// Every case gets a handle of its own, so nothing that one conversion leaves behind reaches the
// next.
void expect_strings(std::initializer_list<StringCase> cases) {
    for (const auto& c : cases) {
        EXPECT_EQ(convert_string(open_handle(c.code_set, c.flags), c.input), (Converted{c.result, c.output}))
            << c.code_set << ", flags " << c.flags << ", " << to_hex(c.input);
    }
}

// Converts the text in one go, then again for each split from 0 to its full length with three
// sizes of output room, and wants the same result. One handle serves every run, so state left over
// from an earlier one shows up as a difference.
void expect_same_at_every_split(const char* code_set, unsigned flags, const std::string& text) {
    const Handle handle = open_handle(code_set, flags);
    const Converted whole = convert_string(handle, text);
    ASSERT_EQ(whole.result, 0);
    for (size_t split = 0; split <= text.size(); ++split) {
        for (const size_t room : {1, 13, 1000}) {
            ASSERT_EQ(convert_stream(handle, text, split, room), whole)
                << code_set << ", flags " << flags << ", split " << split << ", room " << room;
        }
    }
}

// An escape is U+FFFF, then a character whose low hexadecimal digit counts the bytes and whose
// other digits depend on the code set, then one character per byte. For GB18030, 84 31 A4 39
// becomes U+FFFF, U+0144 and four characters, while a lone 81 gets U+0141.
TEST(ToUtf8, EscapesBytesThatAreNoCharacters) {
    // A U+FFFF in UTF-8 input is itself escaped, as its bytes EF BF BF, so that it cannot pass for
    // the start of an escape.
    expect_strings({
        {latin1, to, "caf\xE9", "café"},
        {"EUC-JP", to, "a\xFFz", "a\uFFFF\u0171\u00FFz"},
        {"ANSI_X3.4-1968", to, "\x80", "\uFFFF\u0191\u0080"},
        {"BIG5", to, "a\xFFz", "a\uFFFDz"},
        {utf8, to, "\xC0\xAF", "\uFFFF\x01\u00C0\uFFFF\x01\u00AF"},
        {utf8, to, "a\uFFFFz", "a\uFFFF\x03\u00EF\u00BF\u00BFz"},
        {utf8, to, "\xC3\uFFFF", "\uFFFF\x01\u00C3\uFFFF\x03\u00EF\u00BF\u00BF"},
        {"GB18030", to, "a\x84\x31\xA4\x39z", "a\uFFFF\u0144\u0084\x31\u00A4\x39z"},
        {utf8, to | bmp, "\U0001F600", "\uFFFF\x01\u00F0\uFFFF\x01\u009F\uFFFF\x01\u0098\uFFFF\x01\u0080"},
        {"GB18030", to, "a\x81\x30", "a\uFFFF\u0141\u0081\x30"},  // the terminator is not the character's third byte
        {utf8, to, "\xED\xA0\x80\xFF", "\xED\xA0\x80\uFFFF\x01\u00FF"},
        {"UTF-16LE", to, "a", "", OB_ICONV_FAILED},  // the only zero byte is half of the "a"
        {utf8, to | bmp, "\U000E0041\uFFFF", "\uFFFF\x04\u00F3\u00A0\u0081\u0081\uFFFF\x03\u00EF\u00BF\u00BF"},
        {utf8, to | OB_ICONV_NO_MODIFY, "\xFF<U+0041>", "\xFF<U+0041>"},
    });
}

TEST(ToUtf8, RestoresExtendedEscapes) {
    // Each piece misses the escape form by one detail: two digits, a small u, small hexadecimal
    // digits, nine digits, no closing bracket. They must pass unchanged even under strict, which
    // refuses a well-formed escape.
    const std::string lookalikes = "<U+12><u+00E9><U+00e9><U+000000041><U+0041<";
    // Three extended escapes that together spell a byte escape are restored as one. With U+0100 in
    // the last place, which is no byte value, U+FFFF turns into U+FFFD and the other two stand.
    expect_strings({
        {latin1, to, "<<U+00E9>>", "<é>"},
        {latin1, to, "\xE9" + lookalikes, "é" + lookalikes},
        {latin1, to | strict, lookalikes, lookalikes},
        {latin1, to | strict, "<U+00E9>", "", invalid},
        {utf8, to | bmp, "<U+1F600>", "\U0001F600"},
        {utf8, to, "<U+7FFFFFFF><U+80000000>", "\xFD\xBF\xBF\xBF\xBF\xBF\uFFFD"},
        {latin1, to, "<U+FFFF><U+0171><U+00FF>", "\uFFFF\u0171\u00FF"},
        {latin1, to, "<U+FFFF><U+0171><U+0100>", "\uFFFD\u0171\u0100"},
        {latin1, to, "<U+FFFF>!", "\uFFFD!"},
        {utf8, to, "a<\xFF", "a<\uFFFF\x01\u00FF"},
    });
}

TEST(ToUtf8, EscapesCharactersThatDoNotComeBack) {
    // Plane 1 has a two-byte and a four-byte form, and only the short one comes back.
    const std::string both_forms = "\xC4\xA1=\x8E\xA1\xC4\xA1";
    const Converted in_other_locale = convert_string(open_handle("EUC-TW", to), both_forms);
    EXPECT_EQ(convert_string(open_handle("EUC-TW", from), in_other_locale.text).text, both_forms);

    // From here the process's own locale uses EUC-TW. The long form 8E A1 C4 A1 must now be
    // escaped, because a plain U+4E00 comes back as C4 A1.
    ASSERT_TRUE(setlocale(LC_CTYPE, make_locale("C", "EUC-TW").c_str()));
    expect_strings({{"EUC-TW", to, both_forms, "一=\uFFFF\u0154\u008E\u00A1\u00C4\u00A1"}});
    expect_same_at_every_split("EUC-TW", to, both_forms + both_forms);
    // The locale belongs to the whole process, so later tests would inherit it.
    setlocale(LC_CTYPE, "C");
}

// Extended escapes have at least four digits and no further padding. F8 88 80 80 80 decodes to 8
// << 18, hence 200000. Under strict, a character that would need an escape is an error instead.
TEST(FromUtf8, EscapesCharactersThatTheCodeSetLacks) {
    expect_strings({
        {latin1, from, "café €\U0001F600", "caf\xE9 <U+20AC><U+1F600>"},
        {latin1, from, "\xF8\x88\x80\x80\x80\xFD\xBF\xBF\xBF\xBF\xBF", "<U+200000><U+7FFFFFFF>"},
        {latin1, from | strict, "€", "", invalid},
        {latin1, from, "a\U000E0041z", "a<U+E0041>z"},
        {latin1, from | strict, "\U000E0041", "", invalid},
        {"EUC-JP", from, "あ¥", "\xA4\xA2<U+00A5>"},  // the yen sign would come back as a backslash
        {"GB18030", from, "\U0001F600", "\x94\x39\xFC\x36"},
        {utf8, from | bmp, "é\U0001F600", "é<U+1F600>"},
        {latin1, from, "\xED\xA0\x80", "<U+D800>"},
        {utf8, from | bmp | strict, "\U0001F600", "", invalid},
        {utf8, from, "\xED\xA0\x80\xF8\x88\x80\x80\x80<U+0041>", "\xED\xA0\x80\xF8\x88\x80\x80\x80<U+0041>"},
    });
}

// Each malformed sequence gives one replacement, not one per byte: E2 82, cut off by the end,
// counts once, and so does the overlong F0 8F BF BF. C0 80 must not decode to a zero byte, which
// would end a C string early.
TEST(FromUtf8, ReplacesMalformedSequences) {
    expect_strings({
        {utf8, from, "\xC3(\xBF\xFE\xE2\x82", "\uFFFD(\uFFFD\uFFFD\uFFFD"},
        {utf8, from, "root\xC0\x80x", "root\uFFFDx"},
        {latin1, from, "\xC0\xAF\xE0\x9F\xBF\xF0\x8F\xBF\xBF", "<U+FFFD><U+FFFD><U+FFFD>"},
    });
}

// An escape turns back into bytes only if its marker belongs to the target code set and all its
// bytes follow. EUC-JP reads U+0172 as two bytes, FF FE, while ISO-8859-1 spells out the foreign
// U+0171. Where a second U+FFFF comes in place of a due byte, the first is replaced and the second
// still yields its y.
TEST(FromUtf8, RestoresWholeByteEscapesOfItsOwnCodeSet) {
    expect_strings({
        {"EUC-JP", from, "a\uFFFF\u0172\u00FF\u00FEz", "a\xFF\xFEz"},
        {latin1, from, "\uFFFF\u0171\u00FF", "<U+FFFF><U+0171><U+00FF>"},
        {"BIG5", from, "\uFFFF\x01x", "<U+FFFF><U+0001><U+0078>"},
        {utf8, from, "a\uFFFF", "a\uFFFD"},
        {utf8, from, "\uFFFF\x10x", "\uFFFD\x10x"},
        {utf8, from, "\uFFFF\u8001x", "\uFFFD\u8001x"},
        {utf8, from, "\uFFFF\x02x\uFFFF\x01y", "\uFFFD\x02xy"},
        {latin1, from, "\uFFFF!", "<U+FFFD>!"},  // the terminator is not the escape's byte
    });
}

// The rest must begin at the first character not converted, so that a caller can go on from there.
// In "a<" followed by FF, the escape takes 3 + 1 + 2 = 6 bytes; with the two before it that makes
// 8, so a room of 7 stops short of it. Under OB_ICONV_NO_MODIFY bytes are merely copied, and a
// character may be cut.
TEST(Buffers, StopAtTheLastWholeCharacterOrEscape) {
    const struct {
        const char* code_set;
        unsigned flags;
        std::string input;
        size_t room;
        Converted expected;
    } cases[] = {
        {latin1, to, "\xE9", 1, {full, "", "\xE9"}},
        {latin1, to, "\xE9", 0, {full, "", "\xE9"}},
        {latin1, to, "abc", 2, {full, "ab", "c"}},
        {utf8, to, "a€", 3, {full, "a", "€"}},
        {utf8, to | OB_ICONV_NO_MODIFY, "a€", 3, {full, "a\xE2\x82", "\xAC"}},
        {utf8, to, "a<\xFF", 7, {full, "a<", "\xFF"}},
        {latin1, to, "<<U+00", 99, {incomplete, "<", "<U+00"}},
        {latin1, to, "a<U+FFFF><U+00", 99, {incomplete, "a", "<U+FFFF><U+00"}},
        {"EUC-JP", to, "a\xA4", 99, {incomplete, "a", "\xA4"}},
        {"EUC-JP", to, "a<U\xA4", 99, {incomplete, "a", "<U\xA4"}},
        {latin1, to | strict, "a<<U+0041>", 99, {invalid, "a<", "<U+0041>"}},
        {latin1, from | strict, "é€z", 99, {invalid, "\xE9", "€z"}},
        {latin1, from, "é€", 8, {full, "\xE9", "€"}},
        {utf8, from | bmp, "a\U0001F600", 9, {full, "a", "\U0001F600"}},
        {utf8, from, "a\xE2\x82", 99, {incomplete, "a", "\xE2\x82"}},
        {latin1, from, "a\uFFFF", 99, {incomplete, "a", "\uFFFF"}},
        {latin1, from, "\uFFFF\x11\0"s, 99, {0, "\0"s, ""}},
        {"CP1255", to, "\xE0", 99, {0, "א", ""}},  // the system's converter holds a letter back for its vowel
        {"CP1255", to, "\xE0\xE1\xE2", 3, {full, "א", "\xE1\xE2"}},
        {"BIG5-HKSCS", to, "a\x88\x62", 4, {full, "a", "\x88\x62"}},  // one character there is two here
        {"BIG5-HKSCS", from, "Ê\u0304Ê", 3, {full, "\x88\x62", "Ê"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(convert_buffer(open_handle(c.code_set, c.flags), c.input, c.room), c.expected)
            << "case " << &c - cases;
    }
}

struct Client {
    const char* code_set;
    unsigned flags;
};
constexpr Client clients[] = {{"ISO-8859-7", 0}, {"EUC-JP", 0}, {"GB18030", 0}, {utf8, 0}, {utf8, bmp}};

TEST(RoundTrip, KeepsArbitraryBytes) {
    // The fixed seed makes a failure come back with the same bytes. The strings hold zero bytes
    // too, since the sizes are explicit.
    std::mt19937 random{1};
    for (const auto& [code_set, flags] : clients) {
        const Handle there = open_handle(code_set, to | flags), back = open_handle(code_set, from | flags);
        for (size_t size = 0; size < 600; ++size) {
            std::string bytes;
            while (bytes.size() < size) bytes += static_cast<char>(random());
            ASSERT_EQ(convert_string(back, convert_string(there, bytes).text), (Converted{0, bytes})) << code_set;
        }
    }
}

TEST(RoundTrip, ValidTextIsWhatIconvGives) {
    std::string text;
    for (int i = 0; i < 2000; ++i) text += "αβγ " + std::to_string(i);
    for (const auto& [code_set, flags] : clients) {
        const std::string client_text = SystemIconv{code_set, utf8}(text).value();
        EXPECT_TRUE(convert_string(open_handle(code_set, from | flags), text).text == client_text) << code_set;
        EXPECT_TRUE(convert_string(open_handle(code_set, to | flags), client_text).text == text) << code_set;
    }
}

TEST(Buffers, ConvertTheSameWhereverTheyAreSplit) {
    // The pieces are valid in one code set or direction and malformed in another, and some escapes
    // break off halfway, at U+20AC, an exclamation mark or a full stop. Plain letters close the
    // text, so no unfinished piece stands at its end.
    const std::string text =
        "\xED\xB0\x80=\xF8\x88\x80\x80\x80<<U+20AC>é€\U0001F600\xFF\xA4\xA2\uFFFF\x02xy\uFFFF\u0171z\uFFFF\x02x€"
        "<U+FFFF>!x<U+FFFF>€\x84\x31\xA4\x39<U+.end";
    for (const auto& [code_set, flags] : clients) {
        for (const unsigned direction : {to, from}) expect_same_at_every_split(code_set, direction | flags, text);
    }
}

}  // namespace
}  // namespace qz::test
