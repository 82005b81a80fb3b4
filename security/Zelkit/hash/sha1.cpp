// SHA-1, as in FIPS 180.

#include <bit>

#include "security/Zelkit/hash/digest.h"
#include "security/Zelkit/unrolled.h"

namespace qz::zelk {
namespace {

struct Sha1 {
    static constexpr uint32_t initial[ZELK_SHA_STATE_WORDS] = {0x67452301, 0xefcdab89, 0x98badcfe,
                                                               0x10325476, 0xc3d2e1f0, 0};
    static constexpr auto start = Zelk_shaInit;
    static constexpr auto compress = shaInternal;

    // SHA-1 ends with the plain 64-bit count of message bits, and finish_digest already stores it
    // with the most significant byte first.
    static uint64_t trailer(uint64_t bits) { return bits; }
};

constexpr size_t block_words = 16;
constexpr size_t steps_per_round = 20;
constexpr uint32_t round_constants[] = {0x5a827999, 0x6ed9eba1, 0x8f1bbcdc, 0xca62c1d6};

// Rounds 1 and 3 share the parity function at the end. In round 2 the two terms never have a bit
// in common, so the sum equals the usual majority function.
template <size_t Round>
uint32_t mixed(uint32_t b, uint32_t c, uint32_t d) {
    if constexpr (Round == 0) return d ^ (b & (c ^ d));
    if constexpr (Round == 2) return (c & d) + (b & (c ^ d));
    return b ^ c ^ d;
}

// Of the 80 words of the schedule only the last sixteen are kept.
template <size_t Step>
uint32_t schedule_word(uint32_t (&recent)[block_words], const uint8_t* block) {
    uint32_t& word = recent[Step % block_words];
    if constexpr (Step < block_words) {
        word = load_be<uint32_t>(block + Step * sizeof word);
    } else {
        // The slot of this step still holds the word from sixteen steps ago and must be read
        // before it is overwritten: step 16 combines slots 13, 8, 2 and 0 and then replaces slot
        // 0.
        const auto earlier = [&](size_t steps) { return recent[(Step - steps) % block_words]; };
        word = std::rotl(earlier(3) ^ earlier(8) ^ earlier(14) ^ earlier(16), 1);
    }
    return word;
}

[[gnu::flatten]] void compress_block(uint32_t* state, const uint8_t* block) {
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
    uint32_t recent[block_words];
    unrolled<std::size(round_constants) * steps_per_round>([&](auto step) {
        constexpr size_t round = step / steps_per_round;
        const uint32_t sum = e + round_constants[round] + schedule_word<step>(recent, block) + mixed<round>(b, c, d);
        // The values shift from the last to the first, so that each is copied before it is
        // overwritten; a comes last because its old value is still rotated in.
        e = d;
        d = c;
        c = std::rotl(b, 30);
        b = a;
        a = sum + std::rotl(a, 5);
    });
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
}

}  // namespace
}  // namespace qz::zelk

using namespace qz;
using namespace qz::zelk;

extern "C" uint32_t* Zelk_shaInit(uint32_t* state) { return start_digest<Sha1>(state); }

extern "C" void Zelk_sha(uint32_t* state, const void* data, uint32_t dataLen, unsigned char* digest) {
    feed_digest<Sha1>(state, bytes_at(data, dataLen), digest);
}

// Leaves the block count in the last state word alone. feed_digest raises it for message blocks,
// and the padding must not count.
extern "C" void shaInternal(uint32_t* state, const void* data, uint32_t blocks) {
    for (auto* block = static_cast<const uint8_t*>(data); blocks > 0; --blocks, block += ZELK_HASH_BLOCK_SIZE) {
        compress_block(state, block);
    }
}
