/*
 * Checks the MD5 and SHA functions through one small wrapper, so that the same tests can run on
 * both. A message is hashed either at once, with a null state, or in pieces, with a state that
 * carries the chaining words and a count of blocks from call to call. Passing room for a digest is
 * what ends the message.
 */
#include "tests/crypto/support.h"

namespace qz::test {
namespace {

struct Hash {
    // Both pointer types are taken from the MD5 functions, so the SHA functions must keep the same
    // signatures.
    decltype(&Zelk_md5Init) start;
    decltype(&Zelk_md5) feed;
    size_t digest_size;

    std::string finish(uint32_t* state, const std::string& data) const {
        std::string digest(digest_size, 0);
        feed(state, data.data(), data.size(), raw(digest));
        return to_hex(digest);
    }
};
const Hash md5{Zelk_md5Init, Zelk_md5, ZELK_MD5_DIGEST_SIZE};
const Hash sha{Zelk_shaInit, Zelk_sha, ZELK_SHA_DIGEST_SIZE};

TEST(Hash, GivesKnownDigests) {
    const struct {
        const Hash& hash;
        std::string message;
        const char* digest;
    } cases[] = {
        {md5, "", "227b7f48d21283f63bc9bbc15b44ea1a"},
        {md5, "abc", "174abcf0d2bda66effb8f29474bf8f00"},
        {md5, std::string(100, 'a'), "0c00966512cb601c293d40e4c7a51a2e"},
        {sha, "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {sha, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {sha, std::string(55, 'a'), "c1c8bbdc22796e28c0e15163d20899b65621d65a"},
        {sha, "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {sha, std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.hash.finish(nullptr, c.message), c.digest) << c.message.size();
}

// Without a digest, 128 + 63 bytes count as two blocks and the last 63 are dropped, so the caller
// has to pass them again, here from offset 128. The word after the digest words counts whole
// blocks: 200 bytes make 3.
TEST(Hash, StreamsWholeBlocksAndDropsTheirTail) {
    const std::string message = counting(200);
    for (const Hash& hash : {md5, sha}) {
        uint32_t* const state = hash.start(nullptr);
        EXPECT_EQ(count_allocations([&] { hash.feed(state, message.data(), 128 + 63, nullptr); }), 0U);
        EXPECT_EQ(hash.finish(state, message.substr(128)), hash.finish(nullptr, message));
        EXPECT_EQ(state[hash.digest_size / 4], 3U);
        free(state);
        expect_to_survive_lack_of_memory([&] { return freed(hash.start(nullptr)); }, 0);
    }
}

// The length in bits is stored lowest byte first, but a zero stands in fourth place and the later
// bytes move up. In the second case 0xfedcba98 * 512 + 448 is 0x1fdb97531c0, stored as c0 31 75 00
// b9 fd 01 00.
TEST(Hash, Md5TrailerSkipsItsFourthByte) {
    const struct {
        uint32_t blocks_fed;
        size_t tail;
        size_t zeros;
        const char* trailer;
    } cases[] = {
        {32768, 0, 55, "00000000 01000000"},
        {0xfedcba98, 56, 63, "c0317500 b9fd0100"},
    };
    for (const auto& c : cases) {
        uint32_t state[ZELK_MD5_STATE_WORDS], expected[ZELK_MD5_STATE_WORDS];
        // Setting the block counter stands in for feeding the data, which would be 2 MiB in the
        // first case and over 250 GB in the second.
        Zelk_md5Init(state)[4] = Zelk_md5Init(expected)[4] = c.blocks_fed;
        const std::string padded = counting(c.tail) + '\x80' + std::string(c.zeros, 0) + from_hex(c.trailer);
        md5Internal(expected, padded.data(), -1);
        md5Internal(expected, padded.data(), padded.size() / ZELK_HASH_BLOCK_SIZE);
        md5.finish(state, counting(c.tail));
        EXPECT_EQ(to_hex(state, sizeof state), to_hex(expected, sizeof expected));
    }
}

}  // namespace
}  // namespace qz::test
