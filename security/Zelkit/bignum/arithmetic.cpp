// Comparison, sums and products.

#include "security/Zelkit/bignum/number.h"

namespace qz::zelk {
namespace {

// Keeping the sign apart from the digits lets bn_subtract reuse the addition by turning b's sign
// round.
struct Term {
    Digits digits;
    bool negative;
};

// The term of larger magnitude goes first, so the subtraction never falls below zero and its sign
// is the result's. For 5 - 8 the terms are +5 and -8: after the swap 8 - 5 gives 3, and the result
// is -3.
bignum_t add_terms(Term larger, Term smaller, bignum_t* cell) {
    if (compare_digits(larger.digits, smaller.digits) < 0) std::swap(larger, smaller);
    const bool same_sign = larger.negative == smaller.negative;
    // Equal signs add one digit to the size, which receives the carry.
    Result sum{cell, larger.digits.size() + same_sign};
    if (!sum) return nullptr;
    if (same_sign) {
        sum.digits().back() = add_digits(sum.digits().data(), larger.digits, smaller.digits);
    } else {
        subtract_digits(sum.digits().data(), larger.digits, smaller.digits);
    }
    return sum.finish(larger.negative);
}

// Adds one row of a long multiplication. Its carry is the first thing written to the digit above it.
void add_row(Digit* sum, Digits digits, Digit factor) {
    Digit carry = 0;
    for (const Digit digit : digits) {
        // This cannot overflow. With B values to a digit, the largest column is (B-1)*(B-1) +
        // (B-1) + (B-1) = B*B - 1, just what two digits hold.
        const DoubleDigit column = DoubleDigit{digit} * factor + *sum + carry;
        *sum++ = low_digit(column);
        carry = high_digit(column);
    }
    *sum = carry;
}

void multiply(Digit* product, Digits a, Digits b) {
    for (size_t i = 0; i < b.size(); ++i) add_row(product + i, a, b[i]);
}

// Each product of two different digits is formed once, and doubled while the squares are added.
void square(Digit* product, Digits a) {
    // The product of digits i and i + 1 belongs at place 2i + 1. In decimal, 12 has the digits 2,
    // 1 and yields 0, 2, 0, 0 here. The loop below doubles that and adds the squares 4 and 1,
    // giving 4, 4, 1, 0, which is 144.
    for (size_t i = 0; i < a.size(); ++i) add_row(product + 2 * i + 1, a.subspan(i + 1), a[i]);
    DoubleDigit carry = 0;
    for (const Digit digit : a) {
        const DoubleDigit squared = DoubleDigit{digit} * digit;
        for (const Digit part : {low_digit(squared), high_digit(squared)}) {
            // Twice a digit plus another digit exceeds one digit, so the carry is kept in double
            // width.
            carry += 2 * DoubleDigit{*product} + part;
            *product++ = low_digit(carry);
            carry >>= digit_bits;
        }
    }
}

}  // namespace
}  // namespace qz::zelk

using namespace qz::zelk;

// For two negative numbers the order of magnitudes is reversed: -5 against -3 compares 5 with 3
// and flips the result. With different signs, a's sign alone decides.
extern "C" int bn_compare(bignum_tc a, bignum_tc b) {
    const int sign = is_negative(a) ? -1 : 1;
    return is_negative(a) == is_negative(b) ? sign * compare_digits(magnitude(a), magnitude(b)) : sign;
}

extern "C" bignum_t bn_add(bignum_tc a, bignum_tc b, bignum_t* c) {
    return add_terms({magnitude(a), is_negative(a)}, {magnitude(b), is_negative(b)}, c);
}

extern "C" bignum_t bn_subtract(bignum_tc a, bignum_tc b, bignum_t* c) {
    return add_terms({magnitude(a), is_negative(a)}, {magnitude(b), !is_negative(b)}, c);
}

extern "C" bignum_t bn_multiply(bignum_tc a, bignum_tc b, bignum_t* c) {
    Result product{c, length(a) + length(b)};
    if (!product) return nullptr;
    const MutableDigits digits = product.digits();
    // The rows add to what is already there, so the digits must start at zero.
    std::fill(digits.begin(), digits.end(), 0);
    // This compares addresses, not values. Equal numbers stored apart take the general path and
    // give the same product.
    if (a == b) {
        square(digits.data(), magnitude(a));
    } else {
        multiply(digits.data(), magnitude(a), magnitude(b));
    }
    return product.finish(is_negative(a) != is_negative(b));
}

extern "C" bignum_t bn_karatsubaSquaring() { return nullptr; }
