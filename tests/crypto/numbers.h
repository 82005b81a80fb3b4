// Big numbers that release themselves and check their form.
#pragma once

#include <memory>

#include "tests/crypto/support.h"

namespace qz::test {

class Number {
public:
    Number(bignum_t owned = nullptr) : number_{owned} {}
    // Hexadecimal digits.
    Number(const char* text) : number_{bn_fromString(text, 16, nullptr)} {}
    Number(const std::string& text) : Number{text.c_str()} {}
    Number(const Number& other) : number_{bn_clone(other)} {}
    ~Number() { bn_free(number_); }

    operator bignum_t() const { return number_; }
    bignum_t* cell() { return &number_; }

    // Written straight from the words, so a zero top digit or a negative zero shows.
    std::string hex() const {
        if (!number_) return "NULL";
        EXPECT_LE(number_[BN_LENGTH], number_[BN_CAPACITY]);
        std::string text = number_[BN_SIGN] ? "-" : "";
        for (uint32_t i = number_[BN_LENGTH]; i-- > 0;) {
            char digit[9];
            snprintf(digit, sizeof digit, i + 1 == number_[BN_LENGTH] ? "%x" : "%08x", number_[BN_DIGITS + i]);
            text += digit;
        }
        EXPECT_TRUE(number_[BN_LENGTH] == 0 || number_[BN_DIGITS + number_[BN_LENGTH] - 1] != 0);
        return number_[BN_LENGTH] == 0 ? text + "0" : text;
    }

private:
    bignum_t number_;
};

// The value of a new number, which it releases.
inline std::string hex(bignum_t result) { return Number{result}.hex(); }
inline bool made(bignum_t result) { return Number{result} != nullptr; }

inline Number number(int64_t value) {
    const bignum_t result = bn_new(nullptr, 2);
    bn_fromLong(result, value, 0);
    return result;
}

inline Number operator+(const Number& a, const Number& b) { return bn_add(a, b, nullptr); }
inline Number operator-(const Number& a, const Number& b) { return bn_subtract(a, b, nullptr); }
inline Number operator*(const Number& a, const Number& b) { return bn_multiply(a, b, nullptr); }
inline Number operator%(const Number& a, const Number& b) {
    bignum_t remainder = nullptr;
    return bn_divide(a, b, nullptr, &remainder);
}
inline Number power_of_two(int bits) { return bn_shiftLeft(number(1), bits, nullptr); }

inline std::mt19937 generator;
inline size_t bytes_drawn = 0;

// The same bytes in every run.
inline unsigned char random_byte() {
    ++bytes_drawn;
    return static_cast<unsigned char>(generator());
}

// Made of the digits at which carries and estimates go wrong, with a few others, and of either sign.
inline Number awkward_number(size_t most_digits) {
    const char* const digits[] = {"00000000", "00000001", "80000000", "ffffffff", "7fffffff", "9e3779b9"};
    std::string text = generator() % 2 ? "-0" : "0";
    for (size_t count = 1 + generator() % most_digits; count > 0; --count)
        text += digits[generator() % std::size(digits)];
    return text;
}

}  // namespace qz::test
