// Making, copying and releasing big numbers.

#include "security/Zelkit/bignum/number.h"

#include "common/secret.h"

namespace qz::zelk {
namespace {

// BN_DIGITS is the index of the first digit and thus also the count of header words.
size_t size_in_bytes(size_t digits) { return (BN_DIGITS + digits) * sizeof(Digit); }

}  // namespace

bignum_t assign(bignum_t* cell, Digits digits, bool negative) {
    digits = trimmed(digits);
    Result copy{cell, digits.size()};
    if (!copy) return nullptr;
    // The source may be the number in the cell itself, hence memmove. An empty span may have a
    // null pointer, which memmove must not get.
    if (!digits.empty()) memmove(copy.digits().data(), digits.data(), digits.size_bytes());
    return copy.finish(negative);
}

}  // namespace qz::zelk

using namespace qz;
using namespace qz::zelk;

// Gives a number of value zero but does not clear its digits. The old number in the cell is freed
// only after the allocation succeeds, so a failure leaves the cell as it was.
extern "C" bignum_t bn_new(bignum_t* c, int32_t nDigits) {
    if (nDigits < 0) return fail(ZELK_ERR_BAD_ARGUMENT);
    if (c && *c && capacity(*c) >= static_cast<size_t>(nDigits)) return settle(*c, 0, false);

    const auto number = static_cast<bignum_t>(malloc(size_in_bytes(nDigits)));
    if (!number) return fail(ZELK_ERR_NO_MEMORY);
    number[BN_CAPACITY] = nDigits;
    if (c) bn_free(std::exchange(*c, number));
    return settle(number, 0, false);
}

extern "C" bignum_t bn_clone(bignum_tc b) {
    const size_t size = size_in_bytes(capacity(b));
    void* const copy = malloc(size);
    return copy ? static_cast<bignum_t>(memcpy(copy, b, size)) : nullptr;
}

extern "C" void bn_free(bignum_t b) {
    // Wipes the whole capacity, since digits of an earlier, longer value may remain beyond the
    // length.
    if (b) wipe(b, size_in_bytes(capacity(b)));
    free(b);
}
