// RC4. A state is the permutation followed by the two indices.

#include <numeric>
#include <utility>

#include "common/bytes.h"
#include "security/Zelkit/results.h"

namespace qz::zelk {
namespace {

constexpr size_t permutation_size = 256;
constexpr size_t place_of_i = permutation_size;
constexpr size_t place_of_j = permutation_size + 1;

}  // namespace
}  // namespace qz::zelk

using namespace qz;
using namespace qz::zelk;

extern "C" unsigned char* Zelk_rc4Key(const void* rawKey, uint32_t keylen, unsigned char* key) {
    if (keylen == 0) return fail(ZELK_ERR_BAD_ARGUMENT);
    key = room_for(key, ZELK_RC4_STATE_SIZE);
    if (!key) return nullptr;

    const Bytes raw = bytes_at(rawKey, keylen);
    std::iota(key, key + permutation_size, uint8_t{0});
    for (size_t i = 0, j = 0; i < permutation_size; ++i) {
        j = (j + key[i] + raw[i % keylen]) % permutation_size;
        std::swap(key[i], key[j]);
    }
    key[place_of_i] = key[place_of_j] = 0;
    return key;
}

extern "C" void Zelk_rc4(unsigned char* key, const void* data, void* to, uint32_t len) {
    uint8_t i = key[place_of_i], j = key[place_of_j];
    auto* out = static_cast<uint8_t*>(to);
    for (const uint8_t byte : bytes_at(data, len)) {
        const uint8_t at_i = key[++i];
        j += at_i;
        const uint8_t at_j = std::exchange(key[j], at_i);
        key[i] = at_j;
        *out++ = byte ^ key[(at_i + at_j) % permutation_size];
    }
    key[place_of_i] = i;
    key[place_of_j] = j;
}
