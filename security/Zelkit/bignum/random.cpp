// Random numbers below a limit. A given byte source always gives the same number.

#include "security/Zelkit/bignum/number.h"

namespace qz::zelk {
namespace {

Digit random_digit(Zelk_rsrc_t source) {
    Digit digit = 0;
    for (size_t i = 0; i < sizeof digit; ++i) digit = digit << 8 | source();
    return digit;
}

}  // namespace
}  // namespace qz::zelk

using namespace qz::zelk;

extern "C" bignum_t bn_random(bignum_tc limit, Zelk_rsrc_t rsrc, bignum_t* c) {
    if (is_zero(limit)) return fail(ZELK_ERR_EMPTY_RANGE);
    const Digits bound = magnitude(limit);
    Result number{c, bound.size()};
    if (!number) return nullptr;

    const MutableDigits digits = number.digits();
    for (Digit& digit : digits) digit = random_digit(rsrc);
    // The top digit may equal that of the limit only when the rest is smaller.
    const bool rest_is_below = compare_digits(digits.first(digits.size() - 1), bound.first(bound.size() - 1)) < 0;
    digits.back() = low_digit(digits.back() % (DoubleDigit{bound.back()} + rest_is_below));
    return number.finish(is_negative(limit));
}
