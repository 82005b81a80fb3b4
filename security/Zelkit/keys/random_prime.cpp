/*
 * Draws a random candidate, makes it odd, sets its top bits and lets bn_findPrime search from
 * there up to 2^bits, drawing again when that yields zero. `prime` is assigned only at the end.
 */
#include "security/Zelkit/keys/random_prime.h"

#include "security/Zelkit/bignum/workspace.h"

namespace qz::zelk {

bool random_prime(const PrimeRecipe& recipe, bignum_t& prime) {
    // The search in place wants one digit more than the limit has.
    Workspace<2> space{digits_for_bits(recipe.bits + 1) + 1};
    if (!space) return false;
    auto& [limit, candidate] = space.numbers;
    bn_setBit(limit, recipe.bits, 1);
    do {
        bn_setBit(bn_random(limit, recipe.source, &candidate), 0, 1);
        // With 14 bits and two leading ones this sets bits 13 and 12.
        for (int32_t i = 1; i <= recipe.leading_ones; ++i) bn_setBit(candidate, recipe.bits - i, 1);
        if (!bn_findPrime(candidate, limit, recipe.prob, recipe.safe, recipe.source, &candidate)) return false;
    } while (is_zero(candidate));
    return assign(&prime, candidate);
}

}  // namespace qz::zelk
