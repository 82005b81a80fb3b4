/*
 * Checks the signing of single messages with a DES key, without any context. Keys are first judged
 * by parity and weakness, then a signature is rebuilt by hand and compared byte for byte, and last
 * come bad keys, flags and buffers. Preparing and processing must agree on each refusal.
 */
#include "tests/cluster_security/fixture.h"
#include "zelkit.h"

extern "C" {
void sec__des_fix_key_parity(void* key);
sec_boolean_t sec__des_is_weak_key(const void* key);
}

namespace qz::test {

// Setting odd parity turns 00 into 01 and ff into fe, which gives a semi-weak key. The test
// compares whole bytes, so it misses the key until the parity is set.
TEST(MessageAuthentication, AKeyIsJudgedOnceItsParityIsSet) {
    std::string key = from_hex("00ff00ff00ff00ff");
    EXPECT_FALSE(sec__des_is_weak_key(key.data()));
    sec__des_fix_key_parity(key.data());
    EXPECT_EQ(to_hex(key), "01fe01fe01fe01fe");
    EXPECT_TRUE(sec__des_is_weak_key(key.data()));
}

TEST(MessageAuthentication, SignsDigestAndKeyUnderTheFixedVector) {
    sec_buffer_s key, signature;
    ASSERT_EQ(sec_generate_key(&key), 0);
    ASSERT_EQ(sec_prepare_message(&key, SEC_F_SIGN, Hex{"616263"}, &signature), 0);
    EXPECT_EQ(sec_process_message(&key, SEC_F_SIGN, Hex{"616263"}, &signature), 0);
    // Another message gives 47, while another key gives 46 below.
    EXPECT_EQ(failure(sec_process_message(&key, SEC_F_SIGN, Hex{"616264"}, &signature)), Failure(28, 47));
    EXPECT_EQ(failure(sec_process_message(Hex{"0101010101010101"}, SEC_F_SIGN, Hex{"616263"}, &signature)),
              Failure(28, 46));

    std::string block(16, '\0'), iv = from_hex("717a2d7365630001");
    Zelk_md5(nullptr, "abc", 3, reinterpret_cast<unsigned char*>(block.data()));
    // The key must be appended before the cipher runs: the schedule is made from these 8 bytes,
    // which are then enciphered in place with the 16 digest bytes, 24 in all.
    block += taken(key);
    uint32_t schedule[ZELK_DES_SCHEDULE_WORDS(1)];
    Zelk_des(ZELK_ENCRYPT, Zelk_desKey(&block[16], 1, schedule), iv.data(), block.data(), block.data(), 24);
    EXPECT_EQ(taken_digits(signature), to_hex(block));
}

TEST(MessageAuthentication, ChecksItsArguments) {
    const char* const good = "0123456789abcdef";
    char byte = 0;
    // An empty message succeeds but gets no signature. The key ending in ee has an even number of
    // bits in its last byte, and the one after it has only 7 bytes.
    const struct {
        const char* key;
        qz_uint32_t flags;
        sec_buffer_s message;
        Failure expected;
    } cases[] = {
        {good, SEC_F_SIGN, {0, nullptr}, {}},
        {good, SEC_F_NO_SIGNATURE, {1, &byte}, {}},
        {good, 0, {1, &byte}, {4, 3}},
        {good, SEC_F_SIGN | SEC_F_NO_SIGNATURE, {1, &byte}, {4, 3}},
        {good, SEC_F_SIGN, {-1, &byte}, {4, 3}},
        {good, SEC_F_SIGN, {1, nullptr}, {4, 3}},
        {"0123456789abcdee", SEC_F_NO_SIGNATURE, {1, &byte}, {27, 43}},
        {"0123456789abcd", SEC_F_SIGN, {1, &byte}, {27, 43}},
    };
    // The loop copies each case, since the calls take a pointer to a message that is not const.
    for (auto c : cases) {
        sec_buffer_s signature{};
        EXPECT_EQ(failure(sec_prepare_message(Hex{c.key}, c.flags, &c.message, &signature)), c.expected);
        EXPECT_EQ(signature.value, nullptr);
        EXPECT_EQ(failure(sec_process_message(Hex{c.key}, c.flags, &c.message, &signature)), c.expected);
    }
    // The 46 digits make 23 bytes, one short of a signature.
    EXPECT_EQ(failure(sec_process_message(Hex{good}, SEC_F_SIGN, Hex{"61"}, Hex{std::string(46, '0')})),
              Failure(7, 45));
}

}  // namespace qz::test
