// MD5 with the rounds of RFC 1321, but a byte order and a length trailer of its own.
// Stored signatures and peers depend on both.

#include <bit>

#include "security/Zelkit/hash/digest.h"
#include "security/Zelkit/unrolled.h"

namespace qz::zelk {
namespace {

struct Md5 {
    static constexpr uint32_t initial[ZELK_MD5_STATE_WORDS] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476, 0};
    static constexpr auto start = Zelk_md5Init;
    static constexpr auto compress = md5Internal;

    // The low 24 bits of the length and the bits above them, each as four bytes with the least significant first.
    static uint64_t trailer(uint64_t bits) { return __builtin_bswap64((bits & 0xffffff) | (bits >> 24 << 32)); }
};

constexpr size_t block_words = 16;

constexpr uint32_t sines[] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

// Step i of a round takes the message word first_word + i * word_stride.
constexpr struct {
    size_t first_word;
    size_t word_stride;
    int rotations[4];
} rounds[] = {
    {0, 1, {7, 12, 17, 22}},
    {1, 5, {5, 9, 14, 20}},
    {5, 3, {4, 11, 16, 23}},
    {0, 7, {6, 10, 15, 21}},
};

// Adds F, G, H or I to `sum`. Each step waits for b alone, so b enters as late as it can.
template <size_t Round>
uint32_t add_mixed(uint32_t sum, uint32_t b, uint32_t c, uint32_t d) {
    if constexpr (Round == 0) return sum + (d ^ (b & (c ^ d)));
    if constexpr (Round == 1) return sum + (c & ~d) + (b & d);
    if constexpr (Round == 2) return sum + (b ^ (c ^ d));
    return sum + (c ^ (b | ~d));
}

[[gnu::flatten]] void compress_block(uint32_t* state, const uint8_t* block) {
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    unrolled<std::size(sines)>([&](auto step) {
        constexpr auto round = rounds[step / block_words];
        constexpr size_t word = (round.first_word + step * round.word_stride) % block_words;
        const uint32_t known = a + sines[step] + load_be<uint32_t>(block + word * sizeof a);
        const uint32_t sum = add_mixed<step / block_words>(known, b, c, d);
        a = d;
        d = c;
        c = b;
        b += std::rotl(sum, round.rotations[step % 4]);
    });
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

}  // namespace
}  // namespace qz::zelk

using namespace qz;
using namespace qz::zelk;

extern "C" uint32_t* Zelk_md5Init(uint32_t* state) { return start_digest<Md5>(state); }

extern "C" void Zelk_md5(uint32_t* state, const void* data, uint32_t dataLen, unsigned char* digest) {
    feed_digest<Md5>(state, bytes_at(data, dataLen), digest);
}

extern "C" void md5Internal(uint32_t* state, const void* data, int32_t blocks) {
    for (auto* block = static_cast<const uint8_t*>(data); blocks > 0; --blocks, block += ZELK_HASH_BLOCK_SIZE) {
        compress_block(state, block);
    }
}
