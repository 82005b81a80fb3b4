// Big numbers as text.

#include <string_view>

#include "security/Zelkit/bignum/workspace.h"

namespace qz::zelk {
namespace {

constexpr int smallest_radix = 2;
constexpr int largest_radix = 16;
constexpr char DIGITS[] = "0123456789ABCDEF";

// The characters of each radix that 100 bits can hold, rounded down so that a number is never made too small.
constexpr uint8_t logConst[] = {100, 63, 50, 43, 38, 35, 33, 31, 30, 28, 27, 27, 26, 25, 25};

constexpr bool is_valid_radix(int radix) { return radix >= smallest_radix && radix <= largest_radix; }

size_t digits_for_text(size_t characters, int radix) {
    return characters * 100 / logConst[radix - smallest_radix] / digit_bits + 1;
}

// With the sign and the terminator.
size_t text_size_for_bits(size_t bits, int radix) { return bits * (logConst[radix - smallest_radix] + 1) / 100 + 3; }

// Beyond every radix for a character that is no digit.
int value_of(char character) {
    if (character >= '0' && character <= '9') return character - '0';
    if (character >= 'A' && character <= 'F') return character - 'A' + 10;
    if (character >= 'a' && character <= 'f') return character - 'a' + 10;
    return largest_radix;
}

// Uses up `rest` and returns the end of the text. Each long division yields as many characters as a digit holds.
char* write_backwards(MutableDigits rest, Digit radix, char* text) {
    Digit group_size = radix;
    while (high_digit(DoubleDigit{group_size} * radix) == 0) group_size *= radix;
    do {
        Digit group = divide_by_digit(rest, group_size);
        rest = trimmed(rest);
        for (Digit left = group_size; left > 1; left /= radix) {
            *text++ = DIGITS[group % radix];
            group /= radix;
            if (group == 0 && rest.empty()) break;
        }
    } while (!rest.empty());
    return text;
}

bool read_digits(std::string_view text, int radix, bignum_t number) {
    Digit* const digits = number + BN_DIGITS;
    for (const char character : text) {
        const int value = value_of(character);
        if (value >= radix) return false;
        const Digit carry = multiply_by_digit({digits, length(number)}, radix, value);
        if (carry != 0) digits[number[BN_LENGTH]++] = carry;
    }
    return true;
}

}  // namespace
}  // namespace qz::zelk

using namespace qz::zelk;

extern "C" char* bn_toString(bignum_tc b, int radix, char* cp) {
    if (!is_valid_radix(radix)) return nullptr;
    Scratch<Digit, digits_for_products(key_digits)> scratch{length(b)};
    if (!scratch) return nullptr;
    if (!cp) cp = static_cast<char*>(malloc(text_size_for_bits(bit_length(magnitude(b)), radix)));
    if (!cp) return nullptr;

    const MutableDigits copy = scratch.take(length(b));
    std::copy_n(magnitude(b).begin(), copy.size(), copy.begin());
    char* end = write_backwards(copy, radix, cp);
    if (is_negative(b)) *end++ = '-';
    *end = '\0';
    std::reverse(cp, end);
    return cp;
}

extern "C" bignum_t bn_fromString(const char* s, int radix, bignum_t* c) {
    std::string_view text = s;
    const bool negative = *s == '-';
    text.remove_prefix(negative);
    if (text.empty() || !is_valid_radix(radix)) return fail(ZELK_ERR_BAD_ARGUMENT);
    text.remove_prefix(std::min(text.find_first_not_of('0'), text.size()));

    const size_t digits = digits_for_text(text.size(), radix);
    if (digits > INT32_MAX) return fail(ZELK_ERR_NO_MEMORY);
    const bignum_t number = bn_new(c, static_cast<int32_t>(digits));
    if (!number) return nullptr;
    if (read_digits(text, radix, number)) return settle(number, length(number), negative);
    if (!c) bn_free(number);
    return fail(ZELK_ERR_BAD_ARGUMENT);
}
