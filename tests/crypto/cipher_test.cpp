/*
 * Checks the AES, DES and RC4 functions against known ciphertexts, then for chaining, schedule
 * layout and refusal of bad sizes. The helpers aes() and des() expand a key into a schedule and
 * pair it with the matching function in a Cipher. Its run() then works on a copy of the data but
 * writes the caller's iv, which so carries the chain from one call to the next.
 */
#include "tests/crypto/support.h"

namespace qz::test {
namespace {

// The schedule has exactly the stated size, so that a sanitizer sees any overrun.
struct Cipher {
    decltype(&Zelk_aes) process;
    std::vector<uint32_t> schedule;
    size_t block_size;

    // An empty iv selects ECB.
    std::string run(int mode, std::string& iv, std::string data) const {
        // Input and output are the same buffer, so every run also tests conversion in place.
        process(mode, schedule.data(), iv.empty() ? nullptr : iv.data(), data.data(), data.data(), data.size());
        return data;
    }
};

Cipher aes(const std::string& key, size_t block_size = 16) {
    Cipher cipher{Zelk_aes, std::vector<uint32_t>(ZELK_AES_SCHEDULE_WORDS(key.size(), block_size)), block_size};
    // Success returns the schedule that was passed in. A mismatch is reported here, but the cipher
    // is still handed back and the test goes on.
    EXPECT_EQ(Zelk_aesKey(key.data(), key.size(), cipher.schedule.data(), block_size), cipher.schedule.data());
    return cipher;
}

Cipher des(const std::string& keys) {
    Cipher cipher{Zelk_des, std::vector<uint32_t>(ZELK_DES_SCHEDULE_WORDS(keys.size() / 8)), 8};
    EXPECT_EQ(Zelk_desKey(keys.data(), keys.size() / 8, cipher.schedule.data()), cipher.schedule.data());
    return cipher;
}

const std::string aes_key = from_hex("2b3f4c92420bce57e3989dce43c2c7c5");
const std::string des_key = from_hex("0123456789abcdef");

TEST(Cipher, GivesPublishedVectors) {
    const std::string fips197 = from_hex("00112233445566778899aabbccddeeff");
    const std::string sp800 = from_hex("6bc1bee22e409f96e93d7e117393172a ae2d8a571e03ac9c9eb76fac45af8e51");
    const std::string wide = from_hex("3243f6a8885a308d313198a2e03707344a4093822299f31d0082efa98ec4e6c8");
    const std::string fips81 = "Now is the time for all ";
    // The plain texts must stay exactly as they are, odd spelling included, or the ciphertexts no
    // longer fit. Blocks of 24 and 32 bytes go beyond the AES standard, which has only 16.
    const struct {
        Cipher cipher;
        std::string iv;
        std::string plain;
        const char* encrypted;
    } cases[] = {
        {aes(counting(16)), "", fips197, "69c4e0d86a7b0430d8cdb78070b4c55a"},
        {aes(counting(24)), "", fips197, "dda97ca4864cdfe06eaf70a0ec0d7191"},
        {aes(counting(32)), "", fips197, "8ea2b7ca516745bfeafc49904b496089"},
        {aes(aes_key), "", sp800, "3ada6ea8a237e1a4f4f1ee6c3d0309d6ef066980b54805a91597b8949c77c3cb"},
        {aes(aes_key), counting(16), sp800, "7647fe5aa2fd43f0ff462bdff1bba5f7d949732c27bb33bbb58a01e925fcf1f3"},
        {aes(from_hex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4")), counting(16), sp800,
         "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"},
        {aes(aes_key, 24), "", wide.substr(0, 24), "b2c7fa8c6bebb2311ecd78381dd5f130589a234904ab75f1"},
        {aes(aes_key, 32), "", wide, "7d1c819d6a88551a0c01c00563dbe7326f60fbd34e6cf18a289ea35e0aafb72d"},
        {des(des_key), "", fips81, "3f67e8f0fd469c7ce2a0965f99b5d1b940ee8ac72dd572ec"},
        {des(des_key), from_hex("1234567890abcdef"), fips81, "e5e09a91d1b705c5a8f479caab72d4cbd29eff82e41af3fa"},
        {des(des_key + from_hex("23456789abcdef01 456789abcdef0123")), "", "The qufck brown fox jump",
         "a826fd8ce53b855fcce21c8112256fe668d5c05dd9b6b900"},
    };
    for (const auto& c : cases) {
        std::string iv = c.iv;
        EXPECT_EQ(to_hex(c.cipher.run(ZELK_ENCRYPT, iv, c.plain)), c.encrypted);
        // Encryption has overwritten the iv, and decryption must start from the original one. The
        // mode -3 shows that decryption does not need the named constant.
        iv = c.iv;
        EXPECT_EQ(c.cipher.run(-3, iv, from_hex(c.encrypted)), c.plain) << c.encrypted;
    }
}

// Rivest's recurrence passes through every entry of every S-box.
TEST(Cipher, DesSurvivesTheIteratedTest) {
    std::string x = from_hex("9474b8e8c73bca7d"), ecb;
    // The value is key and data at once, and the mode alternates between encryption in even rounds
    // and decryption in odd ones. A wrong bit in one round changes the key of the next and so
    // spreads to the end.
    for (int i = 0; i < 16; ++i) x = des(x).run(i % 2, ecb, x);
    EXPECT_EQ(to_hex(x), "1b1a2ddb4c642438");
}

TEST(Cipher, ChainsAcrossCallsInEverySize) {
    std::vector<Cipher> ciphers;
    for (const size_t size : {8, 16, 24}) ciphers.push_back(des(counting(size, 40)));
    for (const size_t key_size : {16, 24, 32}) {
        for (const size_t block_size : {16, 24, 32}) ciphers.push_back(aes(counting(key_size), block_size));
    }
    for (const Cipher& cipher : ciphers) {
        const size_t block = cipher.block_size;
        const std::string plain = counting(6 * block), first_iv = counting(block, 99);
        std::string iv = first_iv;
        const std::string encrypted = cipher.run(ZELK_ENCRYPT, iv, plain);
        // After six blocks the iv holds the last encrypted block, which starts at 5 * block.
        EXPECT_EQ(iv, encrypted.substr(5 * block));

        std::string code = first_iv;
        const auto authenticate = [&] {
            // Without an output buffer only the iv changes. It ends as the last encrypted block,
            // which serves as an authentication code, and no memory is needed for the discarded
            // text.
            cipher.process(ZELK_ENCRYPT, cipher.schedule.data(), code.data(), plain.data(), nullptr, plain.size());
        };
        EXPECT_EQ(count_allocations(authenticate), 0U);
        EXPECT_EQ(code, iv);

        iv = first_iv;
        // Decryption is cut after two of the six blocks. The second call succeeds only if the
        // first has left the second encrypted block in the iv.
        EXPECT_EQ(cipher.run(ZELK_DECRYPT, iv, encrypted.substr(0, 2 * block)), plain.substr(0, 2 * block));
        EXPECT_EQ(cipher.run(ZELK_DECRYPT, iv, encrypted.substr(2 * block)), plain.substr(2 * block));
    }
}

TEST(Cipher, TwoDesKeysReuseTheFirst) {
    std::string ecb;
    // Sixteen bytes make two DES keys, and the first then serves as the third as well, just as
    // when it is appended by hand.
    EXPECT_EQ(des(aes_key).run(ZELK_ENCRYPT, ecb, counting(16)),
              des(aes_key + aes_key.substr(0, 8)).run(ZELK_ENCRYPT, ecb, counting(16)));
}

TEST(Cipher, SchedulesKeepTheirLayout) {
    const auto words = aes(aes_key).schedule;
    // Two words of header and twice 44 round key words make 90, where 44 is four words for each of
    // 11 round keys. The encryption keys fill words 2 to 45; the decryption keys follow, beginning
    // with the last encryption word and ending with the first.
    ASSERT_EQ(words.size(), 90U);
    EXPECT_EQ((std::vector{words[0], words[1], words[2], words[45], words[46], words[89]}),
              (std::vector<uint32_t>{16, 44, 0x2b7e1516, 0xb6630ca6, 0xb6630ca6, 0x2b7e1516}));

    // The first round key is 06 30 0b 2f 3f 07 01 32, in groups of six bits.
    const auto keys = des(from_hex("133457799bbcdff1")).schedule;
    // Word 0 counts the keys. The next word takes the odd groups, 06 0b 3f 01, and the one after
    // it the even groups, 30 2f 07 32.
    EXPECT_EQ((std::vector{keys[0], keys[1], keys[2]}), (std::vector<uint32_t>{1, 0x060b3f01, 0x302f0732}));
    // This key differs from the one above in the lowest bit of each byte, which is parity and must
    // not affect the schedule.
    EXPECT_EQ(des(from_hex("123556789abddef0")).schedule, keys);
}

TEST(Cipher, Rc4GivesPublishedKeyStreams) {
    const struct {
        size_t key_size;
        const char* at_0;
        const char* at_4096;
    } cases[] = {
        {5, "b2396305f03dc027ccc3524a0a1118a8", "ff25b58995996707e51fbdf08b34d875"},
        {16, "9ac7cc9a609d1ef7b2932899cde41b97", "a36a4c301ae8ac13610ccbc12256cacc"},
    };
    for (const auto& c : cases) {
        unsigned char* const state = Zelk_rc4Key(counting(c.key_size, 1).data(), c.key_size, nullptr);
        // Encrypting zeros yields the key stream itself. The cut after 7 bytes makes the second
        // call go on from the state that the first one left.
        std::string stream(4096 + 16, 0);
        Zelk_rc4(state, stream.data(), stream.data(), 7);
        Zelk_rc4(state, &stream[7], &stream[7], stream.size() - 7);
        EXPECT_EQ(to_hex(stream.substr(0, 16)), c.at_0);
        EXPECT_EQ(to_hex(stream.substr(4096)), c.at_4096);
        free(state);
    }
}

TEST(Cipher, RefusesBadSizesAndTouchesNothing) {
    const std::string key = counting(32);
    std::vector<uint32_t> room(300);
    const auto changes_buffers = [](const Cipher& cipher, size_t size) {
        std::string iv = counting(cipher.block_size);
        return cipher.run(ZELK_ENCRYPT, iv, counting(size)) != counting(size) || iv != counting(cipher.block_size);
    };
    Cipher four_keys = des(des_key);
    // The schedule has room for one key but now claims four, so the count must be refused before
    // any round key is read.
    four_keys.schedule[0] = 4;
    // The last case expects 0: a length of zero is no error and leaves data and iv as they were.
    expect_refusals({
        {"AES key", -5, [&] { return Zelk_aesKey(key.data(), 20, room.data(), 16); }},
        {"AES block", -5, [&] { return Zelk_aesKey(key.data(), 16, room.data(), 8); }},
        {"no DES key", -5, [&] { return Zelk_desKey(key.data(), 0, room.data()); }},
        {"four DES keys", -5, [&] { return Zelk_desKey(key.data(), 4, room.data()); }},
        {"empty RC4 key", -5, [&] { return Zelk_rc4Key(key.data(), 0, nullptr); }},
        {"AES length", -5, [&] { return changes_buffers(aes(key), 17); }},
        {"wide length", -5, [&] { return changes_buffers(aes(key, 24), 32); }},
        {"DES length", -5, [&] { return changes_buffers(des(des_key), 12); }},
        {"DES schedule", -5, [&] { return changes_buffers(four_keys, 8); }},
        {"no bytes", 0, [&] { return changes_buffers(aes(key), 0); }},
    });
    // The refused key set-ups above were given this buffer and must not have written to it.
    EXPECT_EQ(room, std::vector<uint32_t>(300));

    expect_to_survive_lack_of_memory([&] { return freed(Zelk_aesKey(key.data(), 16, nullptr, 32)); });
    expect_to_survive_lack_of_memory([&] { return freed(Zelk_desKey(key.data(), 3, nullptr)); });
    expect_to_survive_lack_of_memory([&] { return freed(Zelk_rc4Key(key.data(), 3, nullptr)); });
}

}  // namespace
}  // namespace qz::test
