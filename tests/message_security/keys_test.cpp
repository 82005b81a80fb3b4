#include <bit>
#include <set>

#include "tests/message_security/fixtures.h"
#include "tests/support/allocations.h"

namespace qz::test {
namespace {

TEST(Keys, AreMarshalledAsThreeWordsAndTheValue) {
    const std::string flat = from_hex("00010101 00000003 00000008 0123456789abcdef");
    Key key;
    ASSERT_EQ(sec_unmarshal_typed_key(In{flat}, &key), 0);
    EXPECT_EQ(key.version, 3);
    EXPECT_EQ(static_cast<sec_buffer_t>(key.schedule)->length, 132);
    Out again, refused;
    EXPECT_EQ(sec_marshal_typed_key(&key, &again), 0);
    EXPECT_EQ(again.text(), flat);

    sec_key_s unscheduled = key;
    unscheduled.schedule = nullptr;
    EXPECT_THAT(sec_marshal_typed_key(&unscheduled, &refused), Fails(27, "2650-510"));
    sec_release_typed_key(&key);
    EXPECT_TRUE(is_zero(key));
}

TEST(Keys, ThatAreMalformedLeaveTheRecordZero) {
    const struct {
        const char *bytes, *identifier, *detail;
    } cases[] = {
        {"00010101 00000003 000000", "2650-516", "= 11)"},
        {"00010103 00000003 00000008 0123456789abcdef", "2650-517", "(1:0x00010103)"},
        {"00010101 00000003 00000000", "2650-517", "(2:0x00000000)"},
        {"00050306 00000003 00000083", "2650-517", "(2:0x00000083)"},
        {"00010101 00000003 00000008 0123456789abcdef 00", "2650-517", "(3:0x00000015)"},
    };
    for (const auto& c : cases) {
        sec_key_s key;
        memset(&key, 0x55, sizeof key);
        EXPECT_THAT(sec_unmarshal_typed_key(In{from_hex(c.bytes)}, &key), Fails(7, c.identifier, c.detail));
        EXPECT_TRUE(is_zero(key));
    }
}

TEST(Keys, TypesAreListed) {
    Out list;
    int count;
    qz_uint32_t* types;
    EXPECT_THAT(sec_get_key_types(&list, &count, nullptr), BadArgument("sec_get_key_types", 3));
    ASSERT_EQ(sec_get_key_types(&list, &count, &types), 0);
    EXPECT_EQ(types, list.value);
    EXPECT_EQ(list.length, 24);
    EXPECT_THAT(std::vector(types, types + count),
                testing::ElementsAre(0x10101, 0x10202, 0x20203, 0x30204, 0x40305, 0x50306));
}

TEST(Generation, MakesUsableSymmetricKeys) {
    std::set<std::string> seen;
    for (const auto generate : {sec_generate_sym_key, sec_generate_sym_key2}) {
        for (const KnownAnswer& like : {des_cbc, des_md5, des3_md5, aes256_md5}) {
            Key key;
            ASSERT_EQ(generate(like.type, &key), 0);
            EXPECT_EQ(key.type, like.type);
            EXPECT_EQ(key.version, -1);
            EXPECT_TRUE(wyn__key_valid(&key));
            const std::string value = bytes(key.value, key.length);
            for (size_t at = 0; at < value.size(); at += 8) EXPECT_TRUE(seen.insert(value.substr(at, 8)).second);
            if (like.type == SEC_C_KEYTYPE_AES256_MD5) continue;
            for (const unsigned char byte : value) EXPECT_EQ(std::popcount(byte) % 2, 1);
        }
    }
}

TEST(Generation, KnowsAnAcceptableDesKey) {
    unsigned char key[] = {0x00, 0xff, 0x01, 0xfe, 0x00, 0xff, 0x01, 0xfe};
    EXPECT_FALSE(wyn__des_check_key_parity(key) || wyn__des_is_weak_key(key));
    wyn__des_fix_key_parity(key);
    EXPECT_EQ(to_hex(key, sizeof key), "01fe01fe01fe01fe");
    EXPECT_TRUE(wyn__des_check_key_parity(key) && wyn__des_is_weak_key(key));
}

TEST(Generation, MakesMatchingRsaPairs) {
    for (const KnownAnswer& like : {rsa512, rsa1024}) {
        Key prv, pub;
        ASSERT_EQ(sec_generate_asym_keys(like.type, &prv, &pub), 0);
        EXPECT_EQ(prv.hex().size(), like.private_key.size());
        EXPECT_THAT(pub.hex(), testing::EndsWith("0103"));
        EXPECT_EQ(pub.version, -1);
        Out signature;
        EXPECT_EQ(sec_sign_message(&prv, In{sample}, &signature), 0);
        EXPECT_EQ(sec_verify_message(&pub, In{sample}, &signature), 0);
    }
}

TEST(Generation, DiffersInFreshProcessesAndAfterReseeding) {
    std::set<std::string> seen;
    const auto draw_in_child = [&](const std::function<void(Key&)>& generate) {
        ASSERT_EQ(in_child([&] {
                      Key key;
                      generate(key);
                      write_file("/var/tmp/drawn", key.hex());
                  }),
                  0);
        EXPECT_TRUE(seen.insert(read_file("/var/tmp/drawn")).second);
    };
    for (int round = 0; round < 3; ++round) {
        draw_in_child([](Key& key) { EXPECT_EQ(sec_generate_sym_key(SEC_C_KEYTYPE_AES256_MD5, &key), 0); });
        draw_in_child([](Key& key) { EXPECT_EQ(sec_generate_sym_key2(SEC_C_KEYTYPE_AES256_MD5, &key), 0); });
        draw_in_child([](Key& key) {
            Key prv;
            EXPECT_EQ(sec_generate_asym_keys(SEC_C_KEYTYPE_RSA512_SHA, &prv, &key), 0);
        });
    }
    sec_wyn_seed_prng();
    for (int round = 0; round < 2; ++round) {
        draw_in_child([](Key& key) {
            sec_wyn_seed_prng();
            EXPECT_EQ(sec_generate_sym_key2(SEC_C_KEYTYPE_AES256_MD5, &key), 0);
        });
    }
}

TEST(Generation, ChecksItsArguments) {
    Key key;
    unsigned char drawn[17] = {};
    EXPECT_THAT(sec_generate_sym_key(SEC_C_KEYTYPE_RSA512_SHA, &key), BadArgument("sec_generate_sym_key", 1));
    EXPECT_THAT(sec_generate_sym_key2(SEC_C_KEYTYPE_DES_CBC, nullptr), BadArgument("sec_generate_sym_key2", 2));
    EXPECT_THAT(sec_generate_asym_keys(SEC_C_KEYTYPE_RSA512_SHA, &key, nullptr),
                BadArgument("sec_generate_asym_key", 3));
    EXPECT_THAT(_sec_generate_trn(0, drawn), BadArgument("sec_generate_trn", 1));
    sec__wyn_prandom_generator(reinterpret_cast<char*>(drawn), -1);
    EXPECT_THAT(drawn, testing::Each(0));
    EXPECT_EQ(_sec_generate_trn(16, drawn), 0);
    EXPECT_THAT(drawn, testing::Not(testing::Each(0)));
    EXPECT_EQ(drawn[16], 0);
}

TEST(Generation, KeepsItsGeneratorThroughALateSetUp) {
    const auto drawn = [] {
        std::string bytes(16, 0);
        std::generate(bytes.begin(), bytes.end(), sec__randnum);
        return bytes;
    };
    EXPECT_EQ(drawn(), std::string(16, 0));
    ASSERT_EQ(wyn__init_prng_state(), 0);
    sec_release_typed_key(nullptr);
    EXPECT_NE(drawn(), std::string(16, 0));
}

TEST(Generation, FailsWithoutAThreadKeyAndRecovers) {
    set_stale_error();
    pthread_key_t last = 0;
    for (pthread_key_t key; pthread_key_create(&key, nullptr) == 0;) last = key;
    Token prv, pub;
    EXPECT_THAT(sec_generate_rsa_localhost_token(0x2001, &prv.token, &pub.token), Fails(23, "2650-502"));
    pthread_key_delete(last);
    EXPECT_EQ(sec_generate_rsa_localhost_token(0x2001, &prv.token, &pub.token), 0);
}

// The address sanitizer's build shows that nothing leaks on the way.
TEST(Memory, RunningOutAnywhereIsReported) {
    const In flat{marshalled(aes256_md5.type, 1, from_hex(aes256_md5.private_key))}, message{sample};
    const In identifier{token_of(from_hex(rsa512.public_key))};
    write_file(host_list, "");
    write_file(public_key_file, host_key_file(from_hex(rsa512.public_key)));
    write_file(private_key_file, host_key_file(from_hex(rsa512.private_key)));
    const auto use_everything = [&] {
        Key key, made, read, prv, pub, peer, all[2];
        Out signature, enciphered, clear, again;
        int count = sizeof all;
        sec_key_t list;
        int status = 0;
        unlink(key_file);
        (status = sec_unmarshal_typed_key(flat, &key)) || (status = sec_marshal_typed_key(&key, &again)) ||
            (status = sec_sign_message(&key, message, &signature)) ||
            (status = sec_verify_message(&key, message, &signature)) ||
            (status = sec_encrypt_message(&key, message, &enciphered)) ||
            (status = sec_decrypt_message(&key, &enciphered, &clear)) ||
            (status = sec_generate_sym_key2(key.type, &made)) || (status = sec_write_typed_key(key_file, &key)) ||
            (status = sec_write_typed_key(key_file, &made)) || (status = sec_read_typed_key(key_file, 1, &read)) ||
            (status = sec_read_typed_keyfile(key_file, reinterpret_cast<char*>(all), &count, &list)) ||
            (status = sec_delete_typed_key(key_file, 0, key.type, 1)) ||
            (status = sec_store_host_token("peer", identifier)) ||
            (status = sec_read_host_keys("peer", nullptr, &peer)) || (status = sec_read_host_keys(nullptr, &prv, &pub));
        return status;
    };
    ASSERT_EQ(use_everything(), 0);
    int reported = 0;
    fail_each_allocation(use_everything, [&](int status, bool failed) {
        // Some allocations only shorten a buffer, or hold the error of an inner step that is expected to fail.
        EXPECT_TRUE(status == 0 || (failed && (status == SEC_S_MEMORY_ERR || status == -1))) << status;
        reported += status == SEC_S_MEMORY_ERR;
    });
    EXPECT_GT(reported, 30);
}

}  // namespace
}  // namespace qz::test
