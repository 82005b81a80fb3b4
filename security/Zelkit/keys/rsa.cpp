// Using RSA keys.

#include "security/Zelkit/keys/blob.h"

namespace qz::zelk {
namespace {

// The size of each field of a key in CRT form.
size_t factor_size(const Blob& key) { return (key.modulus_size() + 1) / 2; }

// The working numbers must hold the product of two factors, such as p times q, and not just a
// single field.
size_t digits_for_crt(const Blob& key) { return digits_for_products(digits_for_bytes(factor_size(key))); }

// write_number needs a number that fits its field, so products of factors read from a blob are
// checked with this first.
bool fits(bignum_tc number, size_t size) { return bit_length(magnitude(number)) <= 8 * size; }

// Writes the modulus of a private key and returns its size, or fails with 0.
int Zelk_rsaComputeModulus(Blob key, MutableBytes modulus) {
    if (modulus.empty()) return fail<int>(ZELK_ERR_BAD_ARGUMENT);
    if (key.type == ZELK_RSA_PRIVATE) {
        // The modulus is the first field of this form. memmove allows the destination to overlap
        // the blob that it is read from.
        memmove(modulus.data(), key.take(modulus.size()).data(), modulus.size());
        return static_cast<int>(modulus.size());
    }
    if (key.type != ZELK_RSA_PRIVATE_CRT) return fail<int>(ZELK_ERR_BAD_ARGUMENT);

    Workspace<3> space{digits_for_crt(key)};
    if (!space) return 0;
    auto& [p, q, n] = space.numbers;
    for (bignum_t* number : {&p, &q}) read_number(key.take(factor_size(key)), *number);
    if (!fits(bn_multiply(p, q, &n), modulus.size())) return fail<int>(ZELK_ERR_BAD_ARGUMENT);
    return write_number(modulus, n);
}

int apply_exponent(Blob key, MutableBytes message) {
    // The exponent of a public key can have up to 255 bytes, which may be more than a short
    // modulus has.
    Workspace<3> space{std::max(digits_for_bytes(message.size()), prefixed_digits)};
    if (!space) return 0;
    auto& [n, exponent, value] = space.numbers;
    if (is_zero(read_number(key.take(message.size()), n))) return fail<int>(ZELK_ERR_BAD_KEY);
    // A public exponent has a length byte in front, while a private one fills a field as large as
    // the modulus.
    read_number(key.type == ZELK_RSA_PUBLIC ? key.take_prefixed() : key.take(message.size()), exponent);
    if (!bn_power(read_number(message, value), exponent, n, &value)) return 0;
    // The message is overwritten only here, so a failure above leaves it unchanged.
    return write_number(message, value);
}

// Works modulo each prime and joins the two results by Garner's formula.
int apply_factors(Blob key, MutableBytes message) {
    if (key.bits % 2 != 0) return fail<int>(ZELK_ERR_BAD_KEY);
    Workspace<9> space{digits_for_crt(key)};
    if (!space) return 0;
    auto& [p, q, dp, dq, q_inverse, value, by_p, by_q, product] = space.numbers;
    // The fields must be read in the order in which generate() writes them.
    for (bignum_t* number : {&p, &q, &dp, &dq, &q_inverse}) read_number(key.take(factor_size(key)), *number);
    // p must exceed q for the subtraction below to stay positive after adding p once. The product
    // must fit because the result can be as large as p * q - 1.
    if (is_zero(q) || bn_compare(p, q) <= 0 || !fits(bn_multiply(p, q, &product), message.size())) {
        return fail<int>(ZELK_ERR_BAD_KEY);
    }

    read_number(message, value);
    if (!bn_power(value, dp, p, &by_p) || !bn_power(value, dq, q, &by_q)) return 0;
    // Adding p keeps the difference positive, since by_q < q < p.
    bn_subtract(bn_add(by_p, p, &value), by_q, &value);
    // With p = 11, q = 5, q_inverse = 9, by_p = 2 and by_q = 4, the difference is 2 + 11 - 4 = 9,
    // and 9 * 9 modulo 11 is 4. The result is 4 * 5 + 4 = 24, which leaves 2 modulo 11 and 4
    // modulo 5.
    if (!bn_divide(bn_multiply(value, q_inverse, &product), p, nullptr, &value)) return 0;
    return write_number(message, bn_add(by_q, bn_multiply(value, q, &product), &value));
}

}  // namespace
}  // namespace qz::zelk

using namespace qz;
using namespace qz::zelk;

extern "C" unsigned char* Zelk_rsaMakePublicKey(const unsigned char* rsaKey, const unsigned char* pubExp,
                                                unsigned char* pubKey) {
    const Blob private_key{rsaKey};
    const Bytes exponent = prefixed(pubExp);
    NewBlob key{pubKey, ZELK_RSA_PUBLIC_SIZE(private_key.bits, exponent.size())};
    if (!key) return nullptr;
    ByteWriter out = key.fields();
    if (Zelk_rsaComputeModulus(private_key, out.claim(private_key.modulus_size())) == 0) return nullptr;
    // The length byte is kept, because apply_exponent finds the end of the exponent by it.
    out.u8(*pubExp);
    out.bytes(exponent);
    return key.finish(ZELK_RSA_PUBLIC, private_key.bits);
}

// The message is a buffer as large as the modulus, and the result replaces it. Returns that size,
// or 0 on failure.
extern "C" int Zelk_rsa(const unsigned char* keyData, unsigned char* message) {
    const Blob key{keyData};
    switch (key.type) {
        case ZELK_RSA_PRIVATE_CRT: return apply_factors(key, {message, key.modulus_size()});
        case ZELK_RSA_PRIVATE:
        case ZELK_RSA_PUBLIC: return apply_exponent(key, {message, key.modulus_size()});
        default: return fail<int>(ZELK_ERR_BAD_KEY);
    }
}
