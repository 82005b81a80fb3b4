// Diffie-Hellman groups, key pairs and shared secrets.

#include "security/Zelkit/keys/blob.h"
#include "security/Zelkit/keys/random_prime.h"

namespace qz::zelk {
namespace {

// Smaller primes would come from the table of the search, which knows no safe ones.
constexpr int32_t smallest_group_size = 14;
constexpr uint8_t built_in_generator = 7;
constexpr Digit first_generator_tried = 8;

// The built-in safe prime of that size is 2^bits less this; 0 when there is none.
constexpr Digit built_in_offset(int32_t bits) { return bits == 512 ? 38117 : bits == 1024 ? 1093337 : 0; }

// Draws p and returns its generator, or 0 on failure. Modulo a safe prime, a number that does not generate the whole
// group has the order 1, 2 or (p - 1) / 2, so two powers tell.
uint8_t generate_group(int32_t bits, Zelk_rsrc_t source, bignum_t& p) {
    Workspace<3> space{digits_for_bits(bits)};
    if (!space) return 0;
    auto& [half, squared, raised] = space.numbers;
    const PrimeRecipe recipe{
        .bits = bits, .leading_ones = 1, .safe = true, .prob = default_prob(bits), .source = source};
    while (random_prime(recipe, p)) {
        bn_shiftRight(p, 1, &half);
        for (Digit g = first_generator_tried; g <= UINT8_MAX; ++g) {
            if (!bn_power(Small{g}, two, p, &squared) || !bn_power(Small{g}, half, p, &raised)) return 0;
            if (!is_one(squared) && !is_one(raised)) return static_cast<uint8_t>(g);
        }
    }
    return 0;
}

uint8_t built_in_group(int32_t bits, bignum_t& p) {
    bn_subtract(bn_setBit(p, bits, 1), Small{built_in_offset(bits)}, &p);
    return built_in_generator;
}

bool is_group(const Blob& blob) {
    return blob.type == ZELK_DH_PRIVATE || blob.type == ZELK_DH_PUBLIC || blob.type == ZELK_DH_PARAMS;
}

}  // namespace
}  // namespace qz::zelk

using namespace qz;
using namespace qz::zelk;

extern "C" unsigned char* Zelk_dhParams(int32_t keySize, unsigned char* dhparams, Zelk_rsrc_t rsrc) {
    if (keySize < smallest_group_size || keySize > largest_key_size) return fail(ZELK_ERR_BAD_ARGUMENT);
    if (!rsrc && built_in_offset(keySize) == 0) return fail(ZELK_ERR_BAD_ARGUMENT);
    NewBlob group{dhparams, static_cast<size_t>(ZELK_DH_PARAMS_SIZE(keySize))};
    if (!group) return nullptr;
    Workspace<1> space{digits_for_bits(keySize + 1)};
    if (!space) return nullptr;

    bignum_t& p = space.numbers[0];
    const uint8_t generator = rsrc ? generate_group(keySize, rsrc, p) : built_in_group(keySize, p);
    if (generator == 0) return nullptr;
    ByteWriter out = group.fields();
    write_number(out.claim(ZELK_MODULUS_SIZE(keySize)), p);
    out.u8(sizeof generator);
    out.u8(generator);
    return group.finish(ZELK_DH_PARAMS, keySize);
}

extern "C" int Zelk_dhKey(const unsigned char* dhparams, unsigned char* priv, unsigned char* pub, Zelk_rsrc_t rsrc) {
    Blob group{dhparams};
    if (!is_group(group)) return fail<int>(ZELK_ERR_BAD_ARGUMENT);
    const size_t size = group.modulus_size();
    Workspace<4> space{std::max(digits_for_bytes(size), prefixed_digits)};
    if (!space) return 0;

    auto& [p, g, x, y] = space.numbers;
    if (is_zero(read_number(group.take(size), p))) return fail<int>(ZELK_ERR_BAD_ARGUMENT);
    if (!bn_power(read_number(group.take_prefixed(), g), bn_random(p, rsrc, &x), p, &y)) return 0;
    write_number({priv, size}, x);
    return write_number({pub, size}, y);
}

extern "C" int Zelk_dh(const unsigned char* dhp, const unsigned char* priv, const unsigned char* pub,
                       unsigned char* shared) {
    Blob group{dhp};
    if (!is_group(group) || !pub || (!priv && group.type != ZELK_DH_PRIVATE)) return fail<int>(ZELK_ERR_BAD_ARGUMENT);
    const size_t size = group.modulus_size();
    Workspace<4> space{digits_for_bytes(size)};
    if (!space) return 0;

    auto& [p, x, y, result] = space.numbers;
    read_number(group.take(size), p);
    read_number({pub, size}, y);
    // 0, 1 and p - 1 have powers that anyone can guess.
    if (bn_compare(y, two) < 0 || bn_compare(bn_subtract(p, y, &result), two) < 0)
        return fail<int>(ZELK_ERR_BAD_ARGUMENT);
    group.take_prefixed();
    if (!bn_power(y, read_number(priv ? Bytes{priv, size} : group.take(size), x), p, &result)) return 0;
    return write_number({shared, size}, result);
}
