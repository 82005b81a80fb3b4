// The search for the next prime or safe prime: a sieve, then a test of each survivor.

#include "security/Zelkit/bignum/primality.h"
#include "security/Zelkit/bignum/workspace.h"

namespace qz::zelk {
namespace {

// The odd primes.
constexpr auto smallPrimes = [] {
    std::array<uint16_t, 1025> primes{};
    uint16_t* next = primes.data();
    for (uint16_t number = 3; next != primes.end(); number += 2) {
        int divisor = 3;
        while (divisor * divisor <= number && number % divisor != 0) divisor += 2;
        if (divisor * divisor > number) *next++ = number;
    }
    return primes;
}();
static_assert(smallPrimes.back() == 8171);

Digit small_prime_from(bignum_tc start) {
    if (bn_compare(start, two) <= 0) return 2;
    return *std::lower_bound(smallPrimes.begin(), smallPrimes.end(), magnitude(start)[0]);
}

// Judges the numbers at a distance from an odd origin by the remainders of the origin alone.
struct Sieve {
    std::array<uint32_t, smallPrimes.size()> remainders;
    uint32_t largest_divisor;  // below the origin, so that no prime is sieved out by itself
    bool safe;                 // twice the number plus one is sieved too
};

void start_sieve(Sieve& sieve, bignum_tc origin, bool safe) {
    const Digits digits = magnitude(origin);
    for (size_t i = 0; i < smallPrimes.size(); ++i) sieve.remainders[i] = remainder_by_digit(digits, smallPrimes[i]);
    sieve.largest_divisor = digits.size() == 1 ? digits[0] - 1 : UINT32_MAX;
    sieve.safe = safe;
}

bool survives(const Sieve& sieve, uint32_t distance) {
    for (size_t i = 0; i < smallPrimes.size(); ++i) {
        const uint32_t prime = smallPrimes[i];
        const uint32_t remainder = (sieve.remainders[i] + distance) % prime;
        if (remainder == 0 && prime <= sieve.largest_divisor) return false;
        if (sieve.safe && 2 * remainder + 1 == prime) return false;
    }
    return true;
}

struct Search {
    bignum_tc limit;
    int32_t prob;
    bool safe;
    Zelk_rsrc_t source;
};

Verdict test(bignum_tc candidate, const Search& search) {
    return search.prob > 0 ? fermat_test(candidate, search.prob)
                           : miller_rabin_test(candidate, -int64_t{search.prob}, search.source);
}

// When the verdict is `prime`, the search is over: the candidate has become the result, or zero beyond the limit.
Verdict examine(bignum_t& candidate, const Search& search) {
    const Verdict verdict = test(candidate, search);
    if (verdict != Verdict::prime) return verdict;
    if (search.safe) bn_setBit(bn_shiftLeft(candidate, 1, &candidate), 0, 1);
    if (search.limit && bn_compare(candidate, search.limit) >= 0) {
        settle(candidate, 0, false);
        return Verdict::prime;
    }
    return search.safe ? test(candidate, search) : Verdict::prime;
}

// The result gets room for `digits`, which is more than any candidate has.
bignum_t search_from(bignum_tc start, const Search& search, size_t digits, bignum_t* cell) {
    Workspace<2> space{digits};
    if (!space) return nullptr;
    auto& [origin, candidate] = space.numbers;
    bn_setBit(bn_shiftRight(start, search.safe ? 1 : 0, &origin), 0, 1);
    Sieve sieve;
    const Wipe wiped{sieve};
    start_sieve(sieve, origin, search.safe);

    Verdict verdict = Verdict::composite;
    for (uint32_t distance = 0; verdict == Verdict::composite; distance += 2) {
        if (!survives(sieve, distance)) continue;
        bn_add(origin, Small{distance}, &candidate);
        verdict = examine(candidate, search);
    }
    if (verdict == Verdict::failed) return nullptr;
    bignum_t prime = bn_new(cell, static_cast<int32_t>(digits));
    return prime ? assign(&prime, candidate) : nullptr;
}

}  // namespace
}  // namespace qz::zelk

using namespace qz::zelk;

extern "C" bignum_t bn_findPrime(bignum_tc start, bignum_tc limit, int32_t prob, int strongPrime, Zelk_rsrc_t rsrc,
                                 bignum_t* prime) {
    if (limit && bit_length(magnitude(limit)) <= 1) return fail(ZELK_ERR_BAD_ARGUMENT);
    if (limit && bn_compare(start, limit) >= 0) return fail(ZELK_ERR_EMPTY_RANGE);
    if (bn_compare(start, Small{smallPrimes.back()}) <= 0) return assign(prime, Small{small_prime_from(start)});

    // No number passes a Fermat test to base 1.
    if (prob == 1) return fail(ZELK_ERR_BAD_ARGUMENT);
    const size_t digits = limit ? length(limit) + 1 : length(start) + 2;
    if (prime && *prime == start && capacity(start) < digits) return fail(ZELK_ERR_BAD_ARGUMENT);
    return search_from(start, {limit, prob, strongPrime != 0, rsrc}, digits, prime);
}
