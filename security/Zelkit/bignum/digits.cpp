/*
 * Does schoolbook arithmetic on 32-bit digits, computing each column in 64 bits: the low half is
 * the digit to store and the high half feeds the next column. Sums, differences and products run
 * from the lowest digit up, divisions from the highest down. Nothing is allocated or kept between
 * calls, so callers supply the room. Results are not trimmed, which callers must do before they
 * measure or compare them.
 */
#include "security/Zelkit/bignum/digits.h"

#include <bit>

namespace qz::zelk {

size_t bit_length(Digits digits) {
    return digits.empty() ? 0 : digits.size() * digit_bits - std::countl_zero(digits.back());
}

int compare_digits(Digits a, Digits b) {
    if (a.size() != b.size()) return static_cast<int>(std::ssize(a) - std::ssize(b));
    for (size_t i = a.size(); i-- > 0;) {
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    }
    return 0;
}

Digit add_digits(Digit* sum, Digits a, Digits b) {
    Digit carry = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const DoubleDigit column = DoubleDigit{a[i]} + digit_at(b, i) + carry;
        sum[i] = low_digit(column);
        carry = high_digit(column);
    }
    return carry;
}

void subtract_digits(Digit* difference, Digits a, Digits b) {
    Digit borrow = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const DoubleDigit column = DoubleDigit{a[i]} - digit_at(b, i) - borrow;
        difference[i] = low_digit(column);
        // A column below zero wraps and has all ones in its high half, whose negation is 1.
        borrow = -high_digit(column);
    }
}

Digit multiply_by_digit(MutableDigits digits, Digit factor, Digit carry) {
    for (Digit& digit : digits) {
        // Even with the largest digits, (2^32 - 1)^2 + 2^32 - 1 still fits 64 bits.
        const DoubleDigit column = DoubleDigit{digit} * factor + carry;
        digit = low_digit(column);
        carry = high_digit(column);
    }
    return carry;
}

Digit divide_by_digit(MutableDigits digits, Digit divisor) {
    Digit remainder = 0;
    for (size_t i = digits.size(); i-- > 0;) {
        const DoubleDigit dividend = join_digits(remainder, digits[i]);
        // The remainder is below the divisor, so the quotient fits one digit. The divisor must not
        // be zero.
        digits[i] = low_digit(dividend / divisor);
        remainder = low_digit(dividend % divisor);
    }
    return remainder;
}

Digit remainder_by_digit(Digits digits, Digit divisor) {
    Digit remainder = 0;
    for (size_t i = digits.size(); i-- > 0;) remainder = low_digit(join_digits(remainder, digits[i]) % divisor);
    return remainder;
}

// Runs from the top because each step reads at or below the digit it writes, which permits
// shifting in place. Taking half of a joined pair also avoids an undefined shift by 32 when bits
// is a multiple of 32.
void shift_digits_left(MutableDigits into, Digits from, size_t bits) {
    for (size_t i = into.size(); i-- > 0;) {
        // An index below zero wraps to one beyond the end.
        const size_t source = i - bits / digit_bits;
        into[i] = high_digit(join_digits(digit_at(from, source), digit_at(from, source - 1)) << bits % digit_bits);
    }
}

void shift_digits_right(MutableDigits into, Digits from, size_t bits) {
    // Reads lie at or above the digit written, so this direction is the one that works in place.
    for (size_t i = 0; i < into.size(); ++i) {
        const size_t source = i + bits / digit_bits;
        into[i] = low_digit(join_digits(digit_at(from, source + 1), digit_at(from, source)) >> bits % digit_bits);
    }
}

}  // namespace qz::zelk
