// Big numbers as machine integers and as bytes.

#include "common/bytes.h"
#include "security/Zelkit/bignum/number.h"

namespace qz::zelk {
namespace {

constexpr uint8_t sign_bit = 0x80;

// Passes bytes through, least significant first, or turns them into their two's complement.
struct Negation {
    bool active;
    // Turns true at the first nonzero byte, after which -byte - 1 simply flips the bits of each
    // later one. The bytes therefore have to pass in order from the lowest: 7F then FF come out as
    // 81 then 00, so -129 yields 129.
    bool borrow = false;

    uint8_t operator()(uint8_t byte) {
        if (!active) return byte;
        const auto negated = static_cast<uint8_t>(-byte - borrow);
        borrow |= byte != 0;
        return negated;
    }
};

constexpr size_t shift_of_byte(size_t index) { return 8 * (index % sizeof(Digit)); }

}  // namespace
}  // namespace qz::zelk

using namespace qz;
using namespace qz::zelk;

// A signum of zero reads the value as signed; any other takes its 64 bits as a magnitude, negative
// when signum is below zero.
extern "C" void bn_fromLong(bignum_t b, int64_t value, int signum) {
    const bool negated = signum == 0 && value < 0;
    // Negation happens on the unsigned type, where the smallest int64_t is no overflow and gives
    // 2^63.
    const DoubleDigit bits = negated ? -static_cast<DoubleDigit>(value) : value;
    const Digit digits[] = {low_digit(bits), high_digit(bits)};
    const size_t kept = std::min(std::size(digits), capacity(b));
    std::copy_n(digits, kept, b + BN_DIGITS);
    settle(b, kept, negated || signum < 0);
}

// Keeps the low 64 bits of the magnitude and drops higher digits; digits the number lacks count as
// zero.
extern "C" int64_t bn_toLong(bignum_tc b) {
    const DoubleDigit bits = join_digits(digit_at(magnitude(b), 1), digit_at(magnitude(b), 0));
    return static_cast<int64_t>(is_negative(b) ? -bits : bits);
}

extern "C" bignum_t bn_fromData(int signum, const void* data, int32_t len, bignum_t* c) {
    if (len < 0) return fail(ZELK_ERR_BAD_ARGUMENT);
    const Bytes bytes = bytes_at(data, len);
    Result number{c, digits_for_bits(8 * bytes.size())};
    if (!number) return nullptr;

    const MutableDigits digits = number.digits();
    // The loop merges bytes with |=, so old contents of the room would show through.
    std::fill(digits.begin(), digits.end(), 0);
    Negation negation{signum == 0 && !bytes.empty() && (bytes.front() & sign_bit)};
    for (size_t i = 0; i < bytes.size(); ++i) {
        digits[i / sizeof(Digit)] |= Digit{negation(bytes[bytes.size() - 1 - i])} << shift_of_byte(i);
    }
    return number.finish(negation.active || signum < 0);
}

extern "C" int bn_toData(bignum_tc b, void* data, int32_t minLen, int sign) {
    const Digits digits = magnitude(b);
    // The extra bit leaves space for a sign: 128 becomes 00 80 and -128 becomes FF 80.
    const size_t bits = bit_length(digits) + (sign == 0);
    const MutableBytes bytes = mutable_bytes_at(data, std::max<size_t>((bits + 7) / 8, std::max(minLen, 0)));
    Negation negation{is_negative(b) != (sign < 0)};
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Above the top digit this is zero, which pads with 00, or with FF once a negation has its
        // borrow.
        const Digit digit = digit_at(digits, i / sizeof(Digit));
        bytes[bytes.size() - 1 - i] = negation(static_cast<uint8_t>(digit >> shift_of_byte(i)));
    }
    return static_cast<int>(bytes.size());
}
