// DES and triple DES. A schedule is the number of keys followed by the round keys of each.

#include "common/secret.h"
#include "security/Zelkit/cipher/des_tables.h"
#include "security/Zelkit/cipher/modes.h"

namespace qz::zelk::des {
namespace {

constexpr size_t words_per_key = std::tuple_size_v<RoundKeys>;

using Halves = Block<2>;

constexpr bool is_valid_key_count(uint32_t count) { return count >= 1 && count <= 3; }

constexpr size_t offset_of_key(size_t index) { return 1 + index * words_per_key; }

void make_round_keys(uint64_t key, uint32_t* into) {
    RoundKeys words{};
    const Wipe wiped{words};
    for (const RoundKeys& copies : copies_of_key_bit) {
        key = std::rotl(key, 1);
        const uint32_t if_set = -static_cast<uint32_t>(key & 1);
        for (size_t i = 0; i < words.size(); ++i) words[i] |= copies[i] & if_set;
    }
    store(into, words);
}

// Exchanges the bits of `low` under the mask with those of `high` that lie `distance` further up.
void exchange_bits(uint32_t& high, uint32_t& low, int distance, uint32_t mask) {
    const uint32_t difference = ((high >> distance) ^ low) & mask;
    low ^= difference;
    high ^= difference << distance;
}

// The initial permutation transposes a matrix of 8 by 8 bits. It leaves the halves rotated as SP expects them.
Halves initial_permutation(Halves block) {
    auto& [left, right] = block;
    exchange_bits(left, right, 4, 0x0f0f0f0f);
    exchange_bits(left, right, 16, 0x0000ffff);
    exchange_bits(right, left, 2, 0x33333333);
    exchange_bits(right, left, 8, 0x00ff00ff);
    exchange_bits(left, right, 1, 0x55555555);
    return {std::rotl(left, 1), std::rotl(right, 1)};
}

Halves final_permutation(Halves block) {
    uint32_t left = std::rotr(block[0], 1), right = std::rotr(block[1], 1);
    exchange_bits(left, right, 1, 0x55555555);
    exchange_bits(right, left, 8, 0x00ff00ff);
    exchange_bits(right, left, 2, 0x33333333);
    exchange_bits(left, right, 16, 0x0000ffff);
    exchange_bits(left, right, 4, 0x0f0f0f0f);
    return {left, right};
}

// The outputs of every other box from `first` on. They share no bit, so any operator joins them; using different
// ones keeps the compiler from chaining the look-ups one behind the other.
uint32_t through_boxes(size_t first, uint32_t inputs) {
    const auto output = [&](size_t byte) { return SP[first + 2 * byte][(inputs >> (24 - 8 * byte)) % SP[0].size()]; };
    return (output(0) | output(1)) + (output(2) | output(3));
}

uint32_t feistel(uint32_t half, const uint32_t* round_key) {
    return through_boxes(0, std::rotr(half, 4) ^ round_key[0]) ^ through_boxes(1, half ^ round_key[1]);
}

template <bool Encrypt>
Halves run_rounds(Halves block, const uint32_t* round_keys) {
    const auto key = [&](size_t round) { return round_keys + 2 * (Encrypt ? round : rounds - 1 - round); };
    auto [left, right] = block;
    for (size_t round = 0; round < rounds; round += 2) {
        left ^= feistel(right, key(round));
        right ^= feistel(left, key(round + 1));
    }
    return {right, left};
}

// Between the passes of triple DES the two permutations cancel.
template <bool Encrypt>
Halves process_block(const uint32_t* schedule, Halves block) {
    const uint32_t count = schedule[0];
    const uint32_t* const first = schedule + offset_of_key(0);
    const uint32_t* const third = schedule + offset_of_key(count == 3 ? 2 : 0);
    block = run_rounds<Encrypt>(initial_permutation(block), Encrypt ? first : third);
    if (count > 1) {
        block = run_rounds<!Encrypt>(block, schedule + offset_of_key(1));
        block = run_rounds<Encrypt>(block, Encrypt ? third : first);
    }
    return final_permutation(block);
}

}  // namespace
}  // namespace qz::zelk::des

using namespace qz;
using namespace qz::zelk;
using namespace qz::zelk::des;

extern "C" uint32_t* Zelk_desKey(const void* rawKey, int32_t nKeys, uint32_t* key) {
    if (!is_valid_key_count(nKeys)) return fail(ZELK_ERR_BAD_ARGUMENT);
    key = room_for(key, ZELK_DES_SCHEDULE_WORDS(nKeys));
    if (!key) return nullptr;

    key[0] = nKeys;
    ByteReader in{bytes_at(rawKey, nKeys * ZELK_DES_KEY_SIZE)};
    for (int32_t i = 0; i < nKeys; ++i) make_round_keys(in.be64(), key + offset_of_key(i));
    return key;
}

extern "C" void Zelk_des(int32_t mode, const uint32_t* key, void* iv, const void* from, void* to, uint32_t len) {
    if (len == 0) return;
    if (!is_valid_key_count(key[0])) return fail<void>(ZELK_ERR_BAD_ARGUMENT);
    const Transfer transfer{iv, from, to, len};
    if (mode == ZELK_ENCRYPT) {
        encrypt_blocks<2>(transfer, [=](Halves block) { return process_block<true>(key, block); });
    } else {
        decrypt_blocks<2>(transfer, [=](Halves block) { return process_block<false>(key, block); });
    }
}
