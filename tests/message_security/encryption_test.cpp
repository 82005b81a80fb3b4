/*
 * Runs messages through encryption and decryption with typed keys and compares the results with
 * known answers, then feeds the same calls bad buffers, arguments, keys and modules. A sender
 * built from the public blob encrypts, and a recipient built from the private blob decrypts. An
 * enciphered buffer is the byte 01, the clear length in four bytes with the highest first, and
 * whole cipher blocks. The module test changes files in /usr/lib and relies on the process
 * remembering which modules failed to load.
 */
#include "tests/message_security/fixtures.h"

namespace qz::test {
namespace {

TEST(Encryption, MatchesKnownAnswers) {
    for (const KnownAnswer& known : known_answers) {
        SCOPED_TRACE(known.type);
        const Key recipient{known}, sender{known.type, known.public_key};
        Out enciphered, clear;
        EXPECT_EQ(sec_encrypt_message(&sender, In{sample}, &enciphered), 0);
        // Hexadecimal 18 is the 24 bytes of the sample. Comparing the blocks byte for byte works
        // only because the same key and message give the same blocks each time, for RSA too.
        EXPECT_EQ(enciphered.hex(), "0100000018" + known.blocks);
        EXPECT_EQ(sec_decrypt_message(&recipient, &enciphered, &clear), 0);
        EXPECT_EQ(clear.text(), sample);
    }
}

TEST(Encryption, OfTheRoutinesThatCheckNothing) {
    const struct {
        const KnownAnswer& known;
        // Called directly instead of through sec_encrypt_message and sec_decrypt_message, these
        // must produce and accept the very same bytes.
        wyn_cipher_routine_t *encrypt, *decrypt;
    } cases[] = {
        {des3_md5, wyn__des_encrypt_message2, wyn__des_decrypt_message2},
        {aes256_md5, wyn__aes256_encrypt_message2, wyn__aes256_decrypt_message2},
        {rsa1024, wyn__rsa_encrypt_message2, wyn__rsa_decrypt_message2},
    };
    for (const auto& c : cases) {
        const Key recipient{c.known}, sender{c.known.type, c.known.public_key};
        Out enciphered, clear;
        EXPECT_EQ(c.encrypt(&sender, In{sample}, &enciphered), 0);
        EXPECT_EQ(enciphered.hex(), "0100000018" + c.known.blocks);
        EXPECT_EQ(c.decrypt(&recipient, &enciphered, &clear), 0);
        EXPECT_EQ(clear.text(), sample);
    }
}

TEST(Encryption, PadsToWholeBlocksAndRestoresTheLength) {
    // The size is 5 bytes of header plus whole blocks. DES turns 8 bytes into one block of 8, so
    // 13, with no extra block for a message that already fits. An RSA block carries two bytes less
    // than its own size: 62 bytes fit one block of 64 and give 69, while 63 need two and give 133.
    const struct {
        const KnownAnswer& known;
        size_t clear_size;
        int size;
    } cases[] = {{des_cbc, 1, 13},     {des_cbc, 8, 13}, {des3_md5, 9, 21}, {aes256_md5, 16, 21},
                 {aes256_md5, 17, 37}, {rsa512, 62, 69}, {rsa512, 63, 133}, {rsa1024, 253, 389}};
    for (const auto& c : cases) {
        const Key recipient{c.known}, sender{c.known.type, c.known.public_key};
        // The bytes count down from 255 and stay above zero even at 253 bytes, so a zero found in
        // the decrypted text could only be padding.
        std::string message;
        while (message.size() < c.clear_size) message += char(255 - message.size());
        Out enciphered, clear;
        EXPECT_EQ(sec_encrypt_message(&sender, In{message}, &enciphered), 0);
        EXPECT_EQ(enciphered.length, c.size);
        EXPECT_EQ(sec_decrypt_message(&recipient, &enciphered, &clear), 0);
        EXPECT_EQ(clear.text(), message);
    }
    Out padded;
    // Five bytes are filled up with zeros to the next multiple of 4, which is 8.
    EXPECT_EQ(wyn__pad_data(4, In{"abcde"}, &padded), 0);
    EXPECT_EQ(padded.hex(), "6162636465000000");
}

TEST(Encryption, RefusesMalformedCipherBuffers) {
    // In turn: no blocks, a wrong first byte, 25 bytes that are not whole blocks, a length of 25
    // for 24 bytes of blocks, a length with all bits set, and 63 bytes claimed for one RSA block
    // that holds 62.
    const struct {
        const KnownAnswer& known;
        std::string buffer;
    } cases[] = {
        {des_cbc, "01 00000000"},
        {des_cbc, "02 00000018" + des_cbc.blocks},
        {des_cbc, "01 00000001" + des_cbc.blocks + "00"},
        {des_cbc, "01 00000019" + des_cbc.blocks},
        {aes256_md5, "01 ffffffff" + aes256_md5.blocks},
        {rsa512, "01 0000003f" + rsa512.blocks},
    };
    for (const auto& c : cases) {
        const Key key{c.known};
        Out clear;
        EXPECT_THAT(sec_decrypt_message(&key, In{from_hex(c.buffer)}, &clear), Fails(7, "2650-604")) << c.buffer;
        EXPECT_EQ(clear.value, nullptr);
    }
    const Key key{des_cbc};
    Out nothing;
    // A length of 0 is accepted when blocks follow it, unlike the header alone in the first case
    // above. The result is then empty and nothing is allocated.
    EXPECT_EQ(sec_decrypt_message(&key, In{from_hex("01 00000000" + des_cbc.blocks)}, &nothing), 0);
    EXPECT_EQ(nothing.value, nullptr);
}

TEST(Encryption, ChecksItsArguments) {
    const Key des{des_cbc}, aes{aes256_md5}, rsa{rsa512};
    const In message{sample};
    // Rounding INT32_MAX - 3 up to a multiple of 8 gives 2,147,483,648, one more than an int
    // holds. Only the sample's few bytes stand behind this length, so it must be refused before
    // any data is read.
    const sec_buffer_s negative{-1, message.value}, too_long{INT32_MAX - 3, message.value};
    Out out;
    // Without a key encryption succeeds and does nothing, not even look at its other arguments,
    // whereas decryption reports the missing key as argument 1.
    EXPECT_EQ(sec_encrypt_message(nullptr, nullptr, nullptr), 0);
    EXPECT_THAT(sec_decrypt_message(nullptr, message, &out), BadArgument("sec_decrypt_message", 1));
    EXPECT_THAT(sec_encrypt_message(&des, &negative, &out), BadArgument("sec_encrypt_message", 2));
    EXPECT_THAT(sec_encrypt_message(&des, message, nullptr), BadArgument("sec_encrypt_message", 3));
    EXPECT_THAT(wyn_rsa_decrypt_message(&rsa, &negative, &out), BadArgument("wyn_rsa_decrypt_message", 2));
    EXPECT_THAT(wyn_des_encrypt_message(&aes, message, &out), Fails(4, "2650-510", "0x00030204"));
    for (const Key* key : {&des, &aes, &rsa})
        EXPECT_THAT(sec_encrypt_message(key, &too_long, &out), Fails(6, "2650-501"));
    EXPECT_THAT(wyn__pad_data(8, &too_long, &out), Fails(6, "2650-501"));
}

TEST(RsaKeys, WithBlobsThatLieAreNeverUsed) {
    // A blob starts with a byte for its kind and two for the modulus size in bits: 120200 is a
    // public key of 512 bits. The modulus follows, then the exponent's length and value, so 0103
    // is the one byte 3, and 0203 promises two bytes where one is left.
    const std::string blobs[] = {
        "120000" + rsa512_n + "0103",              // no bits
        "120010" + rsa512_n + "0103",              // blocks without room
        "12ffff" + rsa512_n + "0103",              // far longer than it is
        "110200" + rsa512_n + "0103",              // private, without its exponent
        "100200" + rsa512_n + rsa512_d,            // five numbers in the room of four
        "120200" + rsa512_n + "0203",              // an exponent that runs over
        "12020000" + rsa512_n.substr(2) + "0103",  // a short modulus
    };
    const In message{sample}, signature{from_hex(rsa512.signature)};
    for (const std::string& blob : blobs) {
        SCOPED_TRACE(blob);
        // Making the key succeeds even with such a blob; the contents are refused when the key is
        // used.
        const Key key{rsa512.type, blob};
        Out out;
        EXPECT_THAT(sec_sign_message(&key, message, &out), Fails(27, "2650-510"));
        EXPECT_THAT(sec_verify_message(&key, message, signature), Fails(27, "2650-510"));
        EXPECT_THAT(sec_encrypt_message(&key, message, &out), Fails(27, "2650-510"));
        EXPECT_THAT(wyn_rsa_decrypt_message(&key, message, &out), Fails(4, "2650-510"));
        EXPECT_THAT(wyn__rsa_encrypt_message(&key, message, &out), Fails(29, "2650-602"));
    }
    // The sizes are sound here and only the first byte is unknown, so the refusal comes with 29
    // instead of the 27 above.
    const Key unknown{rsa512.type, "130200" + rsa512_n + "0103"};
    Out out;
    EXPECT_THAT(sec_encrypt_message(&unknown, message, &out), Fails(29, "2650-602"));
    EXPECT_THAT(sec_sign_message(&unknown, message, &out), Fails(29, "2650-602"));
    EXPECT_EQ(out.value, nullptr);
}

TEST(EncryptionModules, ThatFailAreNeverTriedAgain) {
    // Kept so that the module can be put back below, after its absence has been noticed.
    const std::string des_module = read_file("/usr/lib/qzwyn_des.cm");
    std::filesystem::remove("/usr/lib/qzwyn_des.cm");
    write_file("/usr/lib/qzwyn_3des.cm", "");
    write_file("/usr/lib/qzwyn_aes256.cm", "no shared object");
    write_file("/usr/lib/qzwyn_rsa512.cm", read_file(HALF_MODULE));
    EXPECT_THAT(sec_check_typed_key(SEC_C_KEYTYPE_DES_CBC), Fails(22, "2650-507", "/usr/lib/qzwyn_des.cm"));
    EXPECT_THAT(sec_check_typed_key(SEC_C_KEYTYPE_3DES_MD5), Fails(22, "2650-507"));
    EXPECT_THAT(sec_check_typed_key(SEC_C_KEYTYPE_AES256_MD5), Fails(22, "2650-508", "dlerror(): /usr/lib/qzwyn_aes"));
    EXPECT_THAT(sec_check_typed_key(SEC_C_KEYTYPE_RSA512_SHA), Fails(22, "2650-509"));
    EXPECT_EQ(sec_check_typed_key(SEC_C_KEYTYPE_RSA1024_SHA), 0);
    EXPECT_THAT(sec_check_typed_key(0x00010103), Fails(27, "2650-513", "0x10103"));

    // The file is whole again, yet DES must still fail: the process remembers the first failed
    // load. Without that memory this encryption would succeed.
    write_file("/usr/lib/qzwyn_des.cm", des_module);
    const Key des{des_md5}, rsa{rsa512};
    Out out;
    EXPECT_THAT(sec_encrypt_message(&des, In{sample}, &out), Fails(22, "2650-505"));
    EXPECT_THAT(sec_encrypt_message(&rsa, In{sample}, &out), Fails(22, "2650-505"));
}

}  // namespace
}  // namespace qz::test
