// Arithmetic on strings of digits, least significant first. An output may start where an input does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace qz::zelk {

using Digit = uint32_t;
using DoubleDigit = uint64_t;
using Digits = std::span<const Digit>;
using MutableDigits = std::span<Digit>;

constexpr unsigned digit_bits = 32;

constexpr size_t digits_for_bits(size_t bits) { return (bits + digit_bits - 1) / digit_bits; }
constexpr Digit low_digit(DoubleDigit value) { return static_cast<Digit>(value); }
constexpr Digit high_digit(DoubleDigit value) { return static_cast<Digit>(value >> digit_bits); }
constexpr DoubleDigit join_digits(Digit high, Digit low) { return DoubleDigit{high} << digit_bits | low; }

// Zero beyond the end.
constexpr Digit digit_at(Digits digits, size_t index) { return index < digits.size() ? digits[index] : 0; }
constexpr bool bit_at(Digits digits, size_t bit) { return digit_at(digits, bit / digit_bits) >> bit % digit_bits & 1; }

template <class D>
constexpr std::span<D> trimmed(std::span<D> digits) {
    while (!digits.empty() && digits.back() == 0) digits = digits.first(digits.size() - 1);
    return digits;
}

// For trimmed digits.
size_t bit_length(Digits digits);
// Different lengths compare as their difference.
int compare_digits(Digits a, Digits b);

// These write as many digits as `a` has; a sum returns its carry. `b` is the shorter, or the smaller, operand.
Digit add_digits(Digit* sum, Digits a, Digits b);
void subtract_digits(Digit* difference, Digits a, Digits b);

// In place. They return the digit that is carried out, or the remainder.
Digit multiply_by_digit(MutableDigits digits, Digit factor, Digit carry);
Digit divide_by_digit(MutableDigits digits, Digit divisor);
Digit remainder_by_digit(Digits digits, Digit divisor);

// These fill `into`, whatever its length.
void shift_digits_left(MutableDigits into, Digits from, size_t bits);
void shift_digits_right(MutableDigits into, Digits from, size_t bits);

}  // namespace qz::zelk
