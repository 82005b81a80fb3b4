// Powers, with and without a modulus.

#include "security/Zelkit/bignum/montgomery.h"
#include "security/Zelkit/bignum/workspace.h"

namespace qz::zelk {
namespace {

constexpr size_t most_bits_of_a_power = (1 << 29) - 1;

// Up to here a few divisions cost less than the table of Montgomery's method.
constexpr size_t short_exponent_bits = 4;

// The remainder takes the sign of the value, so -7 modulo 5 is -2. With no modulus the value is
// just copied.
bignum_t reduce(bignum_tc value, bignum_tc modulus, bignum_t* cell) {
    if (!modulus) return assign(cell, value);
    bignum_t own = nullptr;
    return bn_divide(value, modulus, nullptr, cell ? cell : &own);
}

// `digits` is room for any product on the way.
bignum_t square_and_multiply(bignum_tc base, Digits exponent, bignum_tc modulus, size_t digits, bignum_t* cell) {
    Workspace<3> space{digits};
    if (!space) return nullptr;
    auto& [factor, power, product] = space.numbers;
    if (!reduce(base, modulus, &factor)) return nullptr;
    assign(&power, factor);
    // The top bit is already spent on the copy of factor, so the loop starts one below it.
    // Exponent 13, binary 1101, goes through the powers 1, 2, 3, 6, 12, 13. A zero exponent would
    // wrap the counter. The cell is written last, as it may hold an operand.
    for (size_t bit = bit_length(exponent) - 1; bit-- > 0;) {
        if (!reduce(bn_multiply(power, power, &product), modulus, &power)) return nullptr;
        if (bit_at(exponent, bit) && !reduce(bn_multiply(power, factor, &product), modulus, &power)) return nullptr;
    }
    return assign(cell, power);
}

bignum_t unreduced_power(bignum_tc base, Digits exponent, bignum_t* cell) {
    const size_t base_bits = bit_length(magnitude(base));
    // Dividing the limit avoids an overflowing product: a base of 2 bits allows exponents up to
    // 268435455. bn_power has dealt with zero bases and exponents, so there is a digit to read and
    // no division by zero.
    if (exponent.size() > 1 || exponent[0] > most_bits_of_a_power / base_bits) return fail(ZELK_ERR_POWER_TOO_LARGE);
    return square_and_multiply(base, exponent, nullptr, digits_for_bits(base_bits * exponent[0]) + 1, cell);
}

}  // namespace
}  // namespace qz::zelk

using namespace qz::zelk;

extern "C" bignum_t bn_power(bignum_tc base, bignum_tc exp, bignum_tc mod, bignum_t* c) {
    if (is_negative(exp)) return fail(ZELK_ERR_NEGATIVE_EXPONENT);
    if (mod && is_zero(mod)) return fail(ZELK_ERR_DIVISION_BY_ZERO);
    if (is_zero(base) || is_one(base) || is_one(exp)) {
        return mod && bn_compare(base, mod) >= 0 ? reduce(base, mod, c) : assign(c, base);
    }
    // Must come before the general methods, which need a top bit in the exponent. Reducing 1 makes
    // the result 0 for modulus 1.
    if (is_zero(exp)) return reduce(one, mod, c);

    const Digits exponent = magnitude(exp);
    if (!mod) return unreduced_power(base, exponent, c);
    // An even modulus has no inverse modulo 2^64 and so goes by division, as do exponents up to
    // 15.
    if (is_odd(mod) && bit_length(exponent) > short_exponent_bits) return montgomery_power(base, exp, mod, c);
    return square_and_multiply(base, exponent, mod, digits_for_products(length(mod)), c);
}
