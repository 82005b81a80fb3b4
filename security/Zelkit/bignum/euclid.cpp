// The extended Euclidean algorithm: greatest common divisors and inverses.

#include "security/Zelkit/bignum/workspace.h"

namespace qz::zelk {
namespace {

// The cells of the results that are wanted, where u x + v y = divisor.
struct Wanted {
    bignum_t* x = nullptr;
    // Receives the product v y, not y.
    bignum_t* v_times_y = nullptr;
    bignum_t* divisor = nullptr;
    bool x_as_inverse = false;
};

// Each round replaces (divisor, next_divisor) by (next_divisor, remainder) and treats x and next_x
// alike, so that divisor - u x stays a multiple of v. For u = 3 and v = 7 the quotients 0, 2 and 3
// take x through 0 and 1 to -2, with divisor 1.
bool extendedEuclid(bignum_tc u, bignum_tc v, const Wanted& wanted) {
    Workspace<6> space{digits_for_products(std::max(length(u), length(v)))};
    if (!space) return false;
    auto& [divisor, next_divisor, x, next_x, quotient, product] = space.numbers;
    assign(&divisor, u);
    assign(&next_divisor, v);
    assign(&x, one);

    while (!is_zero(next_divisor)) {
        if (!bn_divide(divisor, next_divisor, &quotient, &divisor)) return false;
        std::swap(divisor, next_divisor);
        // A plain gcd needs no coefficients and skips the multiplications.
        if (!wanted.x && !wanted.v_times_y) continue;
        bn_subtract(x, bn_multiply(quotient, next_x, &product), &x);
        std::swap(x, next_x);
    }

    if (wanted.x_as_inverse) {
        if (!is_one(divisor)) return fail<bool>(ZELK_ERR_NO_INVERSE);
        // An inverse is wanted as a positive number: -2 + 7 = 5, and 3 * 5 is 1 modulo 7.
        if (is_negative(x)) bn_add(x, v, &x);
    }
    // This is the last use of the operands, which the cells may hold.
    if (wanted.v_times_y) bn_subtract(divisor, bn_multiply(u, x, &product), &product);
    const auto deliver = [](bignum_t* cell, bignum_tc value) { return !cell || assign(cell, value); };
    // Stops at the first assignment that fails, while cells filled before it keep their new
    // values.
    return deliver(wanted.divisor, divisor) && deliver(wanted.v_times_y, product) && deliver(wanted.x, x);
}

}  // namespace
}  // namespace qz::zelk

using namespace qz::zelk;

extern "C" int bn_extendedEuclid(bignum_tc u, bignum_tc v, bignum_t* euclid1, bignum_t* euclid2, bignum_t* euclid3) {
    return extendedEuclid(u, v, {euclid1, euclid2, euclid3}) ? 0 : -1;
}

// Without a cell the result is a new number that the caller has to free. The same holds for
// bn_modInverse.
extern "C" bignum_t bn_gcd(bignum_tc u, bignum_tc v, bignum_t* gcd) {
    bignum_t own = nullptr;
    if (!gcd) gcd = &own;
    return extendedEuclid(u, v, {.divisor = gcd}) ? *gcd : nullptr;
}

extern "C" bignum_t bn_modInverse(bignum_tc n, bignum_tc mod, bignum_t* invp) {
    bignum_t own = nullptr;
    if (!invp) invp = &own;
    return extendedEuclid(n, mod, {.x = invp, .x_as_inverse = true}) ? *invp : nullptr;
}
