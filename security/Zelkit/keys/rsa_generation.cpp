// New RSA keys.

#include "security/Zelkit/keys/blob.h"
#include "security/Zelkit/keys/random_prime.h"

namespace qz::zelk {
namespace {

// Smaller primes would come from the table of the search, which heeds no limit.
constexpr int32_t smallest_key_size = 28;
constexpr int32_t blob_type_mask = 0x7f;
constexpr int32_t largest_fermat_base = 11;

// The second byte of the key type chooses the primality test: 0 takes the default, 1 to 11 pass
// unchanged and larger values are negated. A key type with 0x50 in that byte gives -80.
int32_t prob_for(int32_t key_type, int32_t key_size) {
    const int32_t quality = static_cast<uint8_t>(key_type >> 8);
    if (quality == 0) return default_prob(key_size);
    return quality <= largest_fermat_base ? quality : -quality;
}

// A prime with which the exponent has an inverse, and that prime less one.
bool draw_factor(const PrimeRecipe& recipe, bignum_tc e, bignum_t& prime, bignum_t& less_one) {
    for (;;) {
        if (!random_prime(recipe, prime)) return false;
        // less_one first takes the prime less one and then the gcd, so the subtraction is repeated
        // once the gcd is one. With e = 3 the prime 7 is rejected, since 3 divides 6, while 11 is
        // kept.
        if (!bn_gcd(e, bn_subtract(prime, one, &less_one), &less_one)) return false;
        if (is_one(less_one)) return bn_subtract(prime, one, &less_one);
    }
}

// Nothing is written unless all of it is.
bool generate(int32_t key_size, int type, Bytes exponent, const PrimeRecipe& recipe, ByteWriter out) {
    Workspace<7> space{std::max(digits_for_products(digits_for_bits(recipe.bits)), prefixed_digits)};
    if (!space) return false;
    auto& [e, p, q, p_less_one, q_less_one, product, d] = space.numbers;
    if (!draw_factor(recipe, read_number(exponent, e), p, p_less_one)) return false;
    // Equal primes would make the modulus a square, so q is drawn again while p stays.
    do {
        if (!draw_factor(recipe, e, q, q_less_one)) return false;
    } while (bn_compare(p, q) == 0);
    // For p = 11, q = 5 and e = 3 the modulus here is 40 and d is 27, since 3 * 27 = 81 = 2 * 40 +
    // 1.
    if (!bn_modInverse(e, bn_multiply(p_less_one, q_less_one, &product), &d)) return false;

    if (type == ZELK_RSA_PRIVATE) {
        for (bignum_tc number : {bn_multiply(p, q, &product), d})
            write_number(out.claim(ZELK_MODULUS_SIZE(key_size)), number);
        return true;
    }
    // apply_factors refuses a key unless p is larger than q. The reduced values must be swapped
    // along, or the exponents would belong to the wrong primes.
    if (bn_compare(p, q) < 0) {
        std::swap(p, q);
        std::swap(p_less_one, q_less_one);
    }
    // The remainders of d overwrite the values they are divided by, which are not needed
    // afterwards. With the numbers above the fields are 11, 5, 27 modulo 10 = 7, 27 modulo 4 = 3,
    // and 9 as the inverse of 5 modulo 11.
    const bignum_tc fields[] = {p, q, bn_divide(d, p_less_one, nullptr, &p_less_one),
                                bn_divide(d, q_less_one, nullptr, &q_less_one), bn_modInverse(q, p, &product)};
    if (std::find(std::begin(fields), std::end(fields), nullptr) != std::end(fields)) return false;
    for (bignum_tc number : fields) write_number(out.claim(ZELK_MODULUS_SIZE(recipe.bits)), number);
    return true;
}

}  // namespace
}  // namespace qz::zelk

using namespace qz;
using namespace qz::zelk;

// The first byte is the length of the exponent that follows, as prefixed() expects: one byte for 3
// and three for 65537.
const unsigned char Zelk_RSA_PUB_EXP_3[] = {1, 0x03};
const unsigned char Zelk_RSA_PUB_EXP_FERMAT4[] = {3, 0x01, 0x00, 0x01};

extern "C" unsigned char* Zelk_rsaKeyGen(int32_t keySize, int32_t keyType, const unsigned char* pub_exp,
                                         unsigned char* keyData, Zelk_rsrc_t rsrc) {
    if (keySize < smallest_key_size || keySize > largest_key_size || keySize % 2 != 0)
        return fail(ZELK_ERR_BAD_ARGUMENT);
    // With two leading ones in each prime their product has exactly twice the bits.
    const PrimeRecipe recipe{
        .bits = keySize / 2, .leading_ones = 2, .prob = prob_for(keyType, keySize), .source = rsrc};
    const Bytes exponent = prefixed(pub_exp);
    // The empty test must precede back(). An even exponent shares the factor 2 with every odd
    // prime less one, so draw_factor would never find a match.
    if (exponent.empty() || exponent.back() % 2 == 0 || recipe.prob == 1) return fail(ZELK_ERR_BAD_ARGUMENT);
    const int type = keyType & blob_type_mask;
    if (type != ZELK_RSA_PRIVATE && type != ZELK_RSA_PRIVATE_CRT) return fail(ZELK_ERR_BAD_KEY);

    const size_t size = type == ZELK_RSA_PRIVATE ? ZELK_RSA_PRIVATE_SIZE(keySize) : ZELK_RSA_PRIVATE_CRT_SIZE(keySize);
    NewBlob key{keyData, size};
    // The header is still missing if this fails, and NewBlob then releases memory that it obtained
    // itself.
    if (!key || !generate(keySize, type, exponent, recipe, key.fields())) return nullptr;
    return key.finish(type, keySize);
}
