#include "tests/message_security/fixtures.h"
#include "zelkit.h"

namespace qz::test {
namespace {

// The text in pieces of that size, with an empty piece after each.
std::vector<sec_buffer_s> pieces_of(const std::string& text, size_t size) {
    std::vector<sec_buffer_s> pieces;
    for (size_t at = 0; at < text.size(); at += size) {
        pieces.push_back(buffer_over(std::string_view{text}.substr(at, size)));
        pieces.push_back({0, nullptr});
    }
    if (pieces.empty()) pieces.push_back({0, nullptr});
    return pieces;
}

TEST(Digests, MatchKnownAnswersHoweverTheMessageIsCut) {
    const struct {
        std::string message;
        const char *md5, *sha;
    } cases[] = {
        {"", "487f7b22f68312d2c1bbc93b1aea445b", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "f0bc4a176ea6bdd294f2b8ff008fbf74", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {std::string(55, 'a'), "43e5c46ed1ce68d80d4ace8d839b81d8", "c1c8bbdc22796e28c0e15163d20899b65621d65a"},
        {std::string(56, 'a'), "c6b4f7a35e4b8e4fcb641a30f9ec6680", "c2db330f6083854c99d4b5bfb6e8f29f201be699"},
        {std::string(3 << 20, 'a'), "dbd021373c4f70f17cca9e5a83db859e", "95fabf9f3f6a52aaadcf57e61a66fd56f893095b"},
    };
    for (const auto& c : cases) {
        for (const size_t size : {27, 64, 1000, 4 << 20}) {
            SCOPED_TRACE(std::to_string(c.message.size()) + " bytes by " + std::to_string(size));
            const auto pieces = pieces_of(c.message, size);
            Out md5;
            EXPECT_EQ(sec_md5_digest(pieces.size(), pieces.data(), &md5), 0);
            EXPECT_EQ(md5.hex(), c.md5);
            char sha[24];
            int length = sizeof sha;
            EXPECT_EQ(sec_sha_digest2(pieces.size(), pieces.data(), sha, &length), 0);
            EXPECT_EQ(to_hex(sha, 20), c.sha);
            EXPECT_EQ(length, 24);
        }
    }
}

TEST(Digests, ContinueAStateOfTheCryptoLibrary) {
    const std::string message(100, 'a');
    const In rest{message.substr(64)};
    uint32_t md5[ZELK_MD5_STATE_WORDS], sha[ZELK_SHA_STATE_WORDS];
    Zelk_md5(Zelk_md5Init(md5), message.data(), 64, nullptr);
    Zelk_sha(Zelk_shaInit(sha), message.data(), 64, nullptr);
    for (const auto& [digest, state] : {std::pair{&wyn__md5_v, +md5}, {wyn__sha_v, sha}}) {
        char whole[20] = {}, continued[20] = {};
        digest(nullptr, 1, In{message}, whole);
        digest(state, 1, rest, nullptr);  // changes nothing
        digest(state, 1, rest, continued);
        EXPECT_THAT(whole, testing::Not(testing::Each(0)));
        EXPECT_THAT(continued, testing::ElementsAreArray(whole));
    }
}

TEST(Digests, CheckTheirArguments) {
    const sec_buffer_s negative{-1, const_cast<char*>("x")}, without_value{1, nullptr};
    Out digest;
    char array[15];
    int length = sizeof array;
    EXPECT_EQ(sec_md5_digest(0, nullptr, nullptr), 0);
    EXPECT_THAT(sec_md5_digest(-1, In{"x"}, &digest), BadArgument("sec_md5_digest", 1));
    EXPECT_THAT(sec_sha_digest(1, &negative, &digest), BadArgument("sec_sha_digest", 2));
    EXPECT_THAT(sec_sha_digest(1, In{"x"}, nullptr), BadArgument("sec_sha_digest", 3));
    EXPECT_THAT(sec_md5_digest2(1, &without_value, array, &length), BadArgument("sec_md5_digest2", 2));
    EXPECT_THAT(sec_sha_digest2(1, In{"x"}, array, nullptr), BadArgument("sec_sha_digest2", 4));
    EXPECT_THAT(sec_md5_digest2(1, In{"x"}, array, &length), Fails(6, "2650-518", "= 16)"));
    EXPECT_EQ(length, 16);
}

TEST(Signatures, MatchKnownAnswersWholeAndInPieces) {
    for (const KnownAnswer& known : known_answers) {
        SCOPED_TRACE(known.type);
        const Key signer{known}, verifier{known.type, known.public_key};
        Out whole;
        EXPECT_EQ(sec_sign_message(&signer, In{sample}, &whole), 0);
        EXPECT_EQ(whole.hex(), known.signature);
        EXPECT_EQ(sec_verify_message(&verifier, In{sample}, &whole), 0);

        char array[200];
        int length = 0;
        EXPECT_THAT(sec_sign_message2(&signer, In{sample}, nullptr, &length), Fails(6, "2650-518"));
        EXPECT_EQ(sec_sign_message2(&signer, In{sample}, array, &length), 0);
        EXPECT_EQ(to_hex(array, length), known.signature);

        for (const size_t size : {1, 5, 11}) {
            const auto pieces = pieces_of(sample, size);
            Out joined;
            EXPECT_EQ(sec_sign_message_v(&signer, pieces.size(), pieces.data(), &joined), 0);
            EXPECT_EQ(joined.hex(), known.signature);
            length = sizeof array;
            EXPECT_EQ(sec_sign_message2_v(&signer, pieces.size(), pieces.data(), array, &length), 0);
            EXPECT_EQ(to_hex(array, length), known.signature);
            EXPECT_EQ(sec_verify_message_v(&verifier, pieces.size(), pieces.data(), &whole), 0);
        }

        EXPECT_THAT(sec_verify_message(&verifier, In{sample + "!"}, &whole), Fails(34, "2650-512"));
        std::string changed = whole.text();
        changed.back() ^= 1;
        EXPECT_THAT(sec_verify_message(&verifier, In{sample}, In{changed}), Fails(34, "2650-512"));
    }
}

TEST(Signatures, MacIsTheLastBlockOfThePaddedMessage) {
    const Key key{des_cbc};
    const auto mac = [&](const std::string& message) {
        const auto pieces = pieces_of(message, 300);
        Out signature;
        EXPECT_EQ(sec_sign_message_v(&key, pieces.size(), pieces.data(), &signature), 0);
        return signature.hex();
    };
    EXPECT_EQ(mac(""), "0000000000000000");
    EXPECT_EQ(mac(sample.substr(0, 11)), "3490815bb5cc2458");
    const std::string long_message(1001, 'm');
    Out enciphered;
    ASSERT_EQ(sec_encrypt_message(&key, In{long_message}, &enciphered), 0);
    EXPECT_THAT(enciphered.hex(), testing::EndsWith(mac(long_message)));
}

TEST(Signatures, OfOtherLengths) {
    const struct {
        const KnownAnswer& known;
        size_t length;
        int status;
        const char* identifier;
    } cases[] = {
        {des_cbc, 0, 34, "2650-511"},    {des_cbc, 16, 34, "2650-512"}, {des_md5, 12, 34, "2650-511"},
        {des_md5, 8, 34, "2650-512"},    {des_md5, 24, 0, "XXXX-YYY"},  {aes256_md5, 24, 34, "2650-511"},
        {aes256_md5, 32, 0, "XXXX-YYY"}, {rsa512, 63, 34, "2650-511"},  {rsa512, 128, 0, "XXXX-YYY"},
    };
    for (const auto& c : cases) {
        const Key key{c.known.type, c.known.public_key};
        std::string signature = from_hex(c.known.signature);
        signature.resize(c.length, '\xff');
        EXPECT_THAT(sec_verify_message(&key, In{sample}, In{signature}), Fails(c.status, c.identifier)) << c.length;
    }
}

TEST(Signatures, ForgedByAnIntegerCubeRootAreRefused) {
    const std::string root =
        from_hex("052c4696db9f47c36411ce621dc544d32889fa2f73d3600fce31e0dadc2fe0a059ca47e87df1abc7ff0f74");
    const In forged{std::string(128 - root.size(), 0) + root};
    const Key key{rsa1024.type, rsa1024.public_key};
    // Its cube does begin with the digest.
    Out digest, recovered;
    ASSERT_EQ(sec_sha_digest(1, In{sample}, &digest), 0);
    ASSERT_EQ(sec_decrypt_message(&key, In{"\1" + word(20) + forged.held}, &recovered), 0);
    ASSERT_EQ(recovered.hex(), digest.hex());
    EXPECT_THAT(sec_verify_message(&key, In{sample}, forged), Fails(34, "2650-512"));
    EXPECT_THAT(wyn__verify_rsa_sha(&key, In{sample}, forged), Fails(34, "2650-512"));
}

TEST(Signatures, OfTheSingleBufferRoutines) {
    const struct {
        const KnownAnswer& known;
        wyn__sign_routine_t* sign;
        wyn__verify_routine_t* verify;
        std::string signature;
    } cases[] = {
        {des_cbc, wyn__sign_des_cbc, wyn__verify_des_cbc, des_cbc.signature},
        {des_md5, wyn__sign_des_md5, wyn__verify_des_md5, "5430609c25d975158979534178c25534"},
        {aes256_md5, wyn__sign_aes256_md5, wyn__verify_aes256_md5, "aac3c5658faa3d28898c8bc3a6b23bce"},
        {rsa512, wyn__sign_rsa_sha, wyn__verify_rsa_sha, rsa512.signature},
    };
    for (const auto& c : cases) {
        const Key signer{c.known}, verifier{c.known.type, c.known.public_key};
        In signature{std::string(wyn__get_signature_length(&signer), 0)};
        EXPECT_EQ(c.sign(&signer, In{sample}, &signature), 0);
        EXPECT_EQ(to_hex(signature.held), c.signature);
        EXPECT_EQ(c.verify(&verifier, In{sample}, signature), 0);
    }
}

TEST(Signatures, CheckTheirArguments) {
    const Key key{des_md5};
    sec_key_s unscheduled = key;
    unscheduled.schedule = nullptr;
    const In message{sample}, empty{""};
    const sec_buffer_s negative{-8, message.value};
    sec_buffer_s untouched{7, nullptr};
    char array[16];
    int length = sizeof array;

    EXPECT_EQ(sec_sign_message(nullptr, nullptr, &untouched), 0);
    EXPECT_EQ(sec_verify_message_v(nullptr, 0, nullptr, nullptr), 0);
    EXPECT_THAT(sec_sign_message(nullptr, empty, &untouched), BadArgument("sec_sign_message", 1));
    EXPECT_THAT(sec_sign_message(&key, &negative, &untouched), BadArgument("sec_sign_message", 2));
    EXPECT_THAT(sec_sign_message_v(&key, -1, message, &untouched), BadArgument("sec_sign_message_v", 2));
    EXPECT_THAT(sec_sign_message_v(nullptr, 1, nullptr, &untouched), BadArgument("sec_sign_message_v", 3));
    EXPECT_EQ(untouched.length, 7);
    EXPECT_THAT(sec_sign_message(&unscheduled, message, &untouched), Fails(27, "2650-510", "0x00010202"));
    EXPECT_EQ(untouched.length, 0);
    EXPECT_THAT(sec_sign_message2(&key, empty, array, &length), BadArgument("sec_sign_message2", 2));
    EXPECT_THAT(sec_sign_message2(&key, empty, nullptr, &length), Fails(6, "2650-518"));
    EXPECT_THAT(sec_sign_message2_v(&key, 1, message, array, nullptr), BadArgument("sec_sign_message2_v", 5));
    EXPECT_THAT(sec_verify_message(&key, message, &negative), BadArgument("sec_verify_message", 3));
    EXPECT_THAT(sec_verify_message_v(&key, 1, &negative, message), BadArgument("sec_verify_message_v", 3));
    EXPECT_THAT(sec_verify_message_v(&key, 1, message, nullptr), BadArgument("sec_verify_message_v", 4));
}

TEST(Pieces, AreGatheredUnlessTheirSumIsTooLarge) {
    const auto pieces = pieces_of(sample, 5);
    Out joined, too_large;
    EXPECT_EQ(wyn__gather_in_message(pieces.size(), pieces.data(), &joined), 0);
    EXPECT_EQ(joined.text(), sample);
    const sec_buffer_s huge{INT32_MAX, joined.value}, wrapping[] = {huge, huge, {10, joined.value}};
    EXPECT_THAT(wyn__gather_in_message(3, wrapping, &too_large), Fails(6, "2650-501", "wyn__gather_in_message"));
}

}  // namespace
}  // namespace qz::test
