// Big-number conversions, division and powers, checked against each other.
// An input is a radix, two lengths and three numbers as two's complements. It is also read as text and as an RSA key.

#include <string>
#include <vector>

#include "common/memory.h"
#include "fuzz/fuzz.h"
#include "zelkit.h"

namespace qz::fuzz {
namespace {

constexpr size_t longest_number = 600;

struct Release {
    void operator()(bignum_t number) const { bn_free(number); }
};

// Every number that the library hands out must be well formed.
struct Number {
    Number(bignum_t number) : owned{number} {
        require(number && number[BN_LENGTH] <= number[BN_CAPACITY] && number[BN_SIGN] <= 1);
        require(number[BN_LENGTH] == 0 ? number[BN_SIGN] == 0 : number[BN_DIGITS + number[BN_LENGTH] - 1] != 0);
    }
    operator bignum_tc() const { return owned.get(); }

    std::unique_ptr<uint32_t, Release> owned;
};

bool equal(const Number& a, const Number& b) { return bn_compare(a, b) == 0; }
Number sum(const Number& a, const Number& b) { return bn_add(a, b, nullptr); }
Number product(const Number& a, const Number& b) { return bn_multiply(a, b, nullptr); }
Number read(Bytes bytes, int signum) { return bn_fromData(signum, bytes.data(), bytes.size(), nullptr); }

void check_conversions(const Number& number, int radix) {
    std::vector<uint8_t> bytes(bn_bitLength(number) / 8 + 1);
    require(bn_toData(number, bytes.data(), 0, 0) == std::ssize(bytes));
    require(equal(read(bytes, 0), number));
    const Owned<char> text{bn_toString(number, radix, nullptr)};
    if (text) require(equal(bn_fromString(text.get(), radix, nullptr), number));
}

Number checked_remainder(const Number& a, const Number& b) {
    bignum_t q = nullptr, r = nullptr;
    bn_divide(a, b, &q, &r);
    Number quotient{q}, remainder{r};
    require(equal(sum(product(quotient, b), remainder), a));
    require(bn_compare(product(remainder, remainder), product(b, b)) < 0);
    return remainder;
}

void check_power(const Number& base, const Number& exponent, const Number& modulus) {
    // The exponents 0 and 1 have rules of their own.
    if (bn_bitLength(exponent) < 2) return;
    Number expected = checked_remainder(base, modulus);
    for (int bit = bn_bitLength(exponent) - 1; bit-- > 0;) {
        expected = product(expected, expected);
        expected =
            checked_remainder(bn_checkBit(exponent, bit) ? product(expected, base) : std::move(expected), modulus);
    }
    require(equal(bn_power(base, exponent, modulus, nullptr), expected));
}

// Any numbers may stand in a key whose stated size has been checked.
void try_as_key(Bytes input) {
    if (input.size() < ZELK_BLOB_HEADER_SIZE || input[1] != 0) return;
    const int bits = input[2];
    std::vector<uint8_t> key(input.begin(), input.end()), message(ZELK_MODULUS_SIZE(bits), 0xc5);
    key.resize(ZELK_RSA_PUBLIC_SIZE(bits, UINT8_MAX));
    Zelk_rsa(key.data(), message.data());
    free(Zelk_rsaMakePublicKey(key.data(), Zelk_RSA_PUB_EXP_3, nullptr));
}

}  // namespace

void one_input(Bytes input) {
    if (input.size() > longest_number) return;
    try_as_key(input);

    ByteReader in{input};
    const int radix = in.u8() % 18;
    const size_t base_size = in.u8(), exponent_size = in.u8() % 10;
    const Number base = read(in.take(base_size), 0), exponent = read(in.take(exponent_size), 1);
    const Bytes rest = in.rest();
    const Number modulus = read(rest, 0);

    check_conversions(base, radix);
    if (const bignum_t parsed = bn_fromString(std::string{text_of(rest)}.c_str(), radix, nullptr)) {
        check_conversions(parsed, radix);
    }
    if (bn_bitLength(modulus) > 0) check_power(base, exponent, modulus);
}

}  // namespace qz::fuzz
