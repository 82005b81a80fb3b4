/*
 * Judges candidates by raising a base to a power modulo the candidate and looking at how the
 * result reaches 1. The Fermat test does this once with a given base, and the Miller-Rabin test
 * repeats it with random witnesses, following the squares after each power. Both report failure as
 * a verdict of its own, which the exported functions merge with composite into 0.
 */
#include "security/Zelkit/bignum/primality.h"

#include "security/Zelkit/bignum/workspace.h"

namespace qz::zelk {
namespace {

// A composite passes a round with a random witness with a chance of at most 1/4, which is worth
// two bits.
constexpr int certainty_per_round = 2;

// Modulo a prime, squaring witness^d comes to 1 only by way of -1. `power` is that first value and is used up.
Verdict follow_squares(bignum_t& power, int squarings, bignum_tc candidate, bignum_tc minus_one) {
    if (is_one(power)) return Verdict::prime;
    while (bn_compare(power, minus_one) != 0) {
        // Reaching 1 here means a square root of 1 other than 1 and -1, which a prime modulus does
        // not have. For candidate 13 and witness 2 the first value is 8, and one squaring gives
        // 12, which is -1.
        if (squarings-- == 0 || is_one(power)) return Verdict::composite;
        if (!bn_power(power, two, candidate, &power)) return Verdict::failed;
    }
    return Verdict::prime;
}

}  // namespace

// Composites can pass: 341 does with base 2, while 15 gives 4 and is found out.
Verdict fermat_test(bignum_tc candidate, uint32_t base) {
    Workspace<2> space{length(candidate)};
    if (!space) return Verdict::failed;
    auto& [exponent, power] = space.numbers;
    if (!bn_power(Small{base}, bn_subtract(candidate, one, &exponent), candidate, &power)) return Verdict::failed;
    return is_one(power) ? Verdict::prime : Verdict::composite;
}

Verdict miller_rabin_test(bignum_tc candidate, int64_t certainty, Zelk_rsrc_t source) {
    if (bn_compare(candidate, two) < 0) return Verdict::composite;
    // Has to precede the parity check, which would reject 2. Beyond it candidate - 1 is even and
    // at least 4, so twos is at least 1.
    if (bn_compare(candidate, Small{3}) <= 0) return Verdict::prime;
    if (!is_odd(candidate)) return Verdict::composite;

    Workspace<4> space{length(candidate)};
    if (!space) return Verdict::failed;
    auto& [minus_one, odd_part, witness, power] = space.numbers;
    const int twos = bn_lowestSetBit(bn_subtract(candidate, one, &minus_one));
    bn_shiftRight(minus_one, twos, &odd_part);

    Verdict verdict;
    do {
        do {
            bn_random(minus_one, source, &witness);
        } while (bn_compare(witness, two) < 0);
        if (!bn_power(witness, odd_part, candidate, &power)) return Verdict::failed;
        verdict = follow_squares(power, twos - 1, candidate, minus_one);
        // A certainty of 5 takes three rounds; zero or less still takes one.
        certainty -= certainty_per_round;
    } while (verdict == Verdict::prime && certainty > 0);
    return verdict;
}

}  // namespace qz::zelk

using namespace qz::zelk;

extern "C" int bn_isPseudoPrime(bignum_tc candidate, uint32_t primeBase) {
    if (primeBase < 2 || bn_compare(candidate, two) < 0) return fail<int>(ZELK_ERR_BAD_ARGUMENT);
    return fermat_test(candidate, primeBase) == Verdict::prime;
}

extern "C" int bn_isProbablePrime(bignum_tc num, int32_t prob, Zelk_rsrc_t rsrc) {
    return miller_rabin_test(num, prob, rsrc) == Verdict::prime;
}
