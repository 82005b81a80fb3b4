/*
 * Checks the ways in which a big number is made from, or turned into, text, machine integers,
 * bytes and random bytes. Tables set each input beside its expected result, and numbers are
 * compared through Number::hex, which reads the words directly and so does not lean on
 * bn_toString. The last test turns to refused arguments and lack of memory.
 */
#include "common/memory.h"
#include "tests/crypto/numbers.h"

namespace qz::test {
namespace {

std::string text_of(bignum_tc value, int radix) {
    const Owned<char> text{bn_toString(value, radix, nullptr)};
    return text.get();
}

// Reading takes letters of either case and drops leading zeros, while writing uses capitals. Zero
// loses its sign, so "-0" is written as "0".
TEST(Conversion, ReadsAndWritesText) {
    const struct {
        const char* text;
        int radix;
        const char* value;
        const char* written;
    } cases[] = {
        {"-0", 10, "0", "0"},
        {"000", 2, "0", "0"},
        {"-00fF", 16, "-ff", "-FF"},
        {"1000000000000000000000", 10, "3635c9adc5dea00000", "1000000000000000000000"},
    };
    for (const auto& c : cases) {
        const Number value = bn_fromString(c.text, c.radix, nullptr);
        EXPECT_EQ(value.hex(), c.value);
        std::vector<char> exact_room(strlen(c.written) + 1);
        EXPECT_STREQ(bn_toString(value, c.radix, exact_room.data()), c.written);
    }
}

TEST(Conversion, LargestTextOfEachLengthFits) {
    for (int radix = 2; radix <= 16; ++radix) {
        for (int count = 1; count < 300; ++count) {
            // Repeats the highest digit of the radix, which makes the largest magnitude of that
            // length: three digits in radix 10 give -999, which is 1 - 10^3.
            const std::string text = "-" + std::string(count, "0123456789ABCDEF"[radix - 1]);
            const Number value = bn_fromString(text.c_str(), radix, nullptr);
            ASSERT_EQ(value.hex(),
                      (number(1) - Number{bn_power(number(radix), number(count), nullptr, nullptr)}).hex());
            ASSERT_EQ(text_of(value, radix), text);
        }
    }
}

// A signum of 0 takes the sign from the value, 1 reads its 64 bits as unsigned and -1 makes the
// result negative. Digits beyond the number's room are dropped: 2^40 + 7 in a single digit leaves
// 7.
TEST(Conversion, ReadsAndWritesMachineIntegers) {
    const struct {
        int room;
        int64_t value;
        int signum;
        const char* expected;
        int64_t back;
    } cases[] = {
        {2, -5, 0, "-5", -5},
        {2, -5, 1, "fffffffffffffffb", -5},
        {2, 5, -1, "-5", -5},
        {2, 0, -1, "0", 0},
        {2, INT64_MIN, 0, "-8000000000000000", INT64_MIN},
        {1, (1LL << 40) + 7, 0, "7", 7},
        {1, -(1LL << 40), 0, "0", 0},
        {0, 1, 0, "0", 0},
    };
    for (const auto& c : cases) {
        const Number value = bn_new(nullptr, c.room);
        bn_fromLong(value, c.value, c.signum);
        EXPECT_EQ(value.hex(), c.expected);
        EXPECT_EQ(bn_toLong(value), c.back);
    }
    // The low 64 bits of the magnitude are 2, and the sign is applied to what is left of it.
    EXPECT_EQ(bn_toLong(Number{"-30000000000000002"}), -2);
}

// With signum 0 the bytes are two's complement, highest first, so 80 is -128 but 00ff is 255.
// Otherwise they are a magnitude that takes its sign from signum.
TEST(Conversion, ReadsBytes) {
    const struct {
        int signum;
        const char* bytes;
        const char* value;
    } cases[] = {
        {0, "ffffffff00000000", "-100000000"},
        {0, "00ff", "ff"},
        {0, "80", "-80"},
        {0, "ffffffffff", "-1"},
        {0, "", "0"},
        {-1, "05", "-5"},
        {-1, "0000000000", "0"},
        {1, "00000000ff0102", "ff0102"},
    };
    for (const auto& c : cases) {
        const std::string bytes = from_hex(c.bytes);
        EXPECT_EQ(hex(bn_fromData(c.signum, bytes.data(), bytes.size(), nullptr)), c.value);
    }
}

// Sign 0 writes two's complement with room for the sign bit, 1 writes just as many low bytes as
// the magnitude needs, and -1 negates the value first. So -ff with sign 1 is the single byte 01.
// The least length is no upper bound: -100000000 takes five bytes though least is 2.
TEST(Conversion, WritesBytes) {
    const struct {
        const char* value;
        int least;
        int sign;
        const char* bytes;
    } cases[] = {
        {"80", 0, 0, "0080"},   {"80", -1, 1, "80"}, {"-1", 4, 0, "ffffffff"}, {"10203", 8, 1, "0000000000010203"},
        {"-100", 0, 1, "ff00"}, {"-ff", 0, 1, "01"}, {"5", 2, -1, "fffb"},     {"-5", 2, -1, "0005"},
        {"0", 0, 1, ""},        {"0", 0, 0, "00"},   {"0", 2, -1, "0000"},     {"-100000000", 2, 0, "ff00000000"},
    };
    for (const auto& c : cases) {
        std::vector<char> room(strlen(c.bytes) / 2);
        EXPECT_EQ(bn_toData(Number{c.value}, room.data(), c.least, c.sign), std::ssize(room));
        EXPECT_EQ(to_hex({room.data(), room.size()}), c.bytes);
    }
}

// Four bytes make a digit, and the lowest digit is drawn first. The top digit is reduced modulo
// that of the limit, or one more if the lower digits are already below the limit's. For 500000010
// a low digit of f lets the 5 stay, while 10 turns it into 5 modulo 5, which is 0.
TEST(Conversion, RandomNumbersFollowTheirBytes) {
    const struct {
        const char* limit;
        const char* bytes;
        const char* value;
    } cases[] = {
        {"1", "ffffffff", "0"},
        {"-a", "00000117", "-9"},
        {"500000010", "0000000f 00000005", "50000000f"},
        {"500000010", "00000010 00000005", "10"},
        {"50000000200000001", "00000000 00000003 00000005", "300000000"},
        {"ffffffff00000001", "00000000 ffffffff", "ffffffff00000000"},
    };
    // Static, because the lambda without captures that serves as the source could not reach a
    // local string.
    static std::string bytes;
    for (const auto& c : cases) {
        bytes = from_hex(c.bytes);
        bytes_drawn = 0;
        const auto source = []() -> unsigned char { return bytes.at(bytes_drawn++); };
        EXPECT_EQ(hex(bn_random(Number{c.limit}, source, nullptr)), c.value);
        EXPECT_EQ(bytes_drawn, bytes.size());
    }
}

TEST(Conversion, RefusesBadInput) {
    Number cell;
    expect_refusals({
        {"empty", -5, [] { return bn_fromString("", 10, nullptr); }},
        {"only a sign", -5, [] { return bn_fromString("-", 10, nullptr); }},
        {"plus", -5, [] { return bn_fromString("+5", 10, nullptr); }},
        {"digit beyond the radix", -5, [&] { return bn_fromString("178", 8, cell.cell()); }},
        {"radix 1", -5, [] { return bn_fromString("0", 1, nullptr); }},
        {"radix 17", -5, [] { return bn_fromString("0", 17, nullptr); }},
        {"writing radix 1", 0, [] { return bn_toString(number(1), 1, nullptr); }},
        {"writing radix 17", 0, [] { return bn_toString(number(1), 17, nullptr); }},
        {"negative length", -5, [] { return bn_fromData(1, "", -1, nullptr); }},
        {"limit 0", -4, [] { return bn_random(number(0), random_byte, nullptr); }},
    });
    const Number large = power_of_two(9000);
    expect_to_survive_lack_of_memory([&] { return freed(bn_toString(large, 10, nullptr)); }, 0);
    expect_to_survive_lack_of_memory([] { return made(bn_fromString("12", 10, nullptr)); });
    expect_to_survive_lack_of_memory([] { return made(bn_fromData(1, "12", 2, nullptr)); });
    expect_to_survive_lack_of_memory([&] { return made(bn_random(large, random_byte, nullptr)); });
}

}  // namespace
}  // namespace qz::test
