// Shifts and single bits, all of the magnitude.

#include <bit>

#include "security/Zelkit/bignum/number.h"

using namespace qz::zelk;

extern "C" int bn_bitLength(bignum_tc b) { return static_cast<int>(bit_length(magnitude(b))); }

// Skips whole zero digits, so the digits 0 and 8 give 32 + 3 = 35. Zero has no set bit and gives
// -1.
extern "C" int bn_lowestSetBit(bignum_tc b) {
    const Digits digits = magnitude(b);
    for (size_t i = 0; i < digits.size(); ++i) {
        if (digits[i] != 0) return static_cast<int>(i * digit_bits + std::countr_zero(digits[i]));
    }
    return -1;
}

extern "C" bignum_t bn_shiftRight(bignum_tc b, int32_t n, bignum_t* c) {
    if (n < 0) return fail(ZELK_ERR_BAD_ARGUMENT);
    const size_t bits = bit_length(magnitude(b));
    // Capping n at the bit length keeps the subtraction from wrapping; a shift past the top asks
    // for no digits and leaves zero. As only the magnitude moves, -5 shifted by 1 is -2.
    Result shifted{c, digits_for_bits(bits - std::min<size_t>(n, bits))};
    if (!shifted) return nullptr;
    shift_digits_right(shifted.digits(), magnitude(b), n);
    return shifted.finish(is_negative(b));
}

extern "C" bignum_t bn_shiftLeft(bignum_tc b, int32_t n, bignum_t* c) {
    if (n < 0) return fail(ZELK_ERR_BAD_ARGUMENT);
    // Zero stays zero without claiming room for n bits.
    Result shifted{c, is_zero(b) ? 0 : digits_for_bits(bit_length(magnitude(b)) + n)};
    if (!shifted) return nullptr;
    shift_digits_left(shifted.digits(), magnitude(b), n);
    return shifted.finish(is_negative(b));
}

extern "C" int bn_checkBit(bignum_tc b, int32_t nthBit) { return nthBit >= 0 && bit_at(magnitude(b), nthBit); }

// Changes b in place if it has the capacity. Otherwise finish frees b and a larger number is
// returned, so the caller must go on with the returned pointer.
extern "C" bignum_t bn_setBit(bignum_t b, int32_t nthBit, int bitValue) {
    if (nthBit < 0) return fail(ZELK_ERR_BAD_ARGUMENT);
    const Digits before = magnitude(b);
    if (bit_at(before, nthBit) == (bitValue != 0)) return b;

    const size_t index = nthBit / digit_bits;
    Result changed{&b, std::max(before.size(), index + 1)};
    if (!changed) return nullptr;
    const MutableDigits digits = changed.digits();
    for (size_t i = 0; i < digits.size(); ++i) digits[i] = digit_at(before, i);
    // The early return has left only the case where the bit differs, so flipping it is enough.
    digits[index] ^= Digit{1} << nthBit % digit_bits;
    return changed.finish(is_negative(b));
}
