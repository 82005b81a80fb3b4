// The primes of new keys and groups.
#pragma once

#include "zelkit.h"

namespace qz::zelk {

struct PrimeRecipe {
    int32_t bits;
    int32_t leading_ones;  // how many of the top bits are set
    bool safe;
    int32_t prob;  // as bn_findPrime takes it
    Zelk_rsrc_t source;
};

// The test that a key of that size gets unless the caller chooses one.
constexpr int32_t default_prob(int32_t key_size) { return key_size < 512 ? -80 : -12; }

// `prime` is a working number with room for the recipe's bits.
bool random_prime(const PrimeRecipe& recipe, bignum_t& prime);

}  // namespace qz::zelk
