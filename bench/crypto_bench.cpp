// Digests and ciphers against OpenSSL without processor extensions, RSA against GMP where it is installed.

#define OPENSSL_SUPPRESS_DEPRECATED

#if QZ_WITH_GMP
#include <gmpxx.h>
#endif
#include <openssl/aes.h>
#include <openssl/des.h>
#include <openssl/md5.h>
#include <openssl/sha.h>

#include <random>

#include "bench/compare.h"
#include "zelkit.h"

namespace qz::bench {
namespace {

// Throughput is the inverse of time, so compare gets 1 / 0.85: a call may take about 1.18 times as
// long as OpenSSL's.
constexpr double least_throughput = 0.85;

// Both sides read and write the same aligned buffers, so neither gains from a better placed one.
// OpenSSL's CBC calls leave the last cipher block in iv, which changes the bytes of the next call
// but not its work.
alignas(64) unsigned char data[16 * 1024], output[sizeof data], iv[ZELK_AES_BLOCK_SIZE];
unsigned char key[32];

// The generator has its default seed, so keys and data are the same in each run of the program.
unsigned char random_byte() {
    static std::mt19937 generator;
    return static_cast<unsigned char>(generator());
}

template <class Ours, class Theirs>
void compare_throughput(const std::string& work, Ours ours, Theirs theirs) {
    compare({work + ", 16 KiB", "OpenSSL", repeat(ours), repeat(theirs), 1 / least_throughput});
}

void compare_ciphers(const std::string& direction, int mode) {
    const bool encrypt = mode == ZELK_ENCRYPT;
    // Static, because the lambdas below run after this function has returned and do not capture
    // these arrays. The second call fills them again from the same key, and as no direction goes
    // into them, the rows of both directions can share them.
    static uint32_t aes[ZELK_AES_SCHEDULE_WORDS(32, 16)], des[ZELK_DES_SCHEDULE_WORDS(1)],
        des3[ZELK_DES_SCHEDULE_WORDS(3)];
    Zelk_aesKey(key, 32, aes, 16);
    Zelk_desKey(key, 1, des);
    Zelk_desKey(key, 3, des3);

    // OpenSSL's AES schedule does depend on the direction. It is a local that the lambda copies,
    // so the decryption row does not overwrite the one for encryption.
    AES_KEY their_aes;
    (encrypt ? AES_set_encrypt_key : AES_set_decrypt_key)(key, 256, &their_aes);
    static DES_key_schedule theirs[3];
    // Takes bytes 0 to 7, 8 to 15 and 16 to 23 of the 32-byte key. Single DES uses only the first
    // schedule.
    for (int i = 0; i < 3; ++i) DES_set_key_unchecked(reinterpret_cast<const_DES_cblock*>(key) + i, &theirs[i]);
    const auto des_iv = reinterpret_cast<DES_cblock*>(iv);

    compare_throughput(
        "AES-256-CBC " + direction, [=] { Zelk_aes(mode, aes, iv, data, output, sizeof data); },
        [=] { AES_cbc_encrypt(data, output, sizeof data, &their_aes, iv, encrypt); });
    compare_throughput(
        "DES-CBC " + direction, [=] { Zelk_des(mode, des, iv, data, output, sizeof data); },
        [=] { DES_ncbc_encrypt(data, output, sizeof data, theirs, des_iv, encrypt); });
    compare_throughput(
        "triple DES-CBC " + direction, [=] { Zelk_des(mode, des3, iv, data, output, sizeof data); },
        [=] { DES_ede3_cbc_encrypt(data, output, sizeof data, &theirs[0], &theirs[1], &theirs[2], des_iv, encrypt); });
}

#if QZ_WITH_GMP
void compare_rsa() {
    constexpr int bits = 1024, size = ZELK_MODULUS_SIZE(bits);
    static unsigned char blob[ZELK_RSA_PRIVATE_SIZE(bits)], message[size];
    Zelk_rsaKeyGen(bits, ZELK_RSA_PRIVATE, Zelk_RSA_PUB_EXP_3, blob, random_byte);
    // The first byte stays 0. The message is read with its most significant byte first, so this
    // keeps the number below the modulus, as RSA requires.
    std::generate(message + 1, std::end(message), random_byte);

    const auto number_at = [](const unsigned char* bytes) {
        mpz_class number;
        mpz_import(number.get_mpz_t(), size, 1, 1, 0, 0, bytes);
        return number;
    };
    // Static for the same reason as the blob: the lambdas that use them capture nothing and run
    // later.
    static const mpz_class n = number_at(blob + ZELK_BLOB_HEADER_SIZE),
                           d = number_at(blob + ZELK_BLOB_HEADER_SIZE + size);
    // Each iteration raises the previous result again. It stays below n, so the operands keep
    // their size and the work stays even.
    static mpz_class value = number_at(message);
    compare({"RSA-1024, private key", "mpz_powm", repeat([] { Zelk_rsa(blob, message); }),
             repeat([] { mpz_powm(value.get_mpz_t(), value.get_mpz_t(), d.get_mpz_t(), n.get_mpz_t()); }), 2.5});
}
#endif

}  // namespace

void add_comparisons() {
    std::generate(std::begin(data), std::end(data), random_byte);
    // The key has to be filled before compare_ciphers, which derives its schedules from it at
    // once.
    std::generate(std::begin(key), std::end(key), random_byte);
    compare_throughput(
        "MD5", [] { Zelk_md5(nullptr, data, sizeof data, output); }, [] { MD5(data, sizeof data, output); });
    compare_throughput(
        "SHA-1", [] { Zelk_sha(nullptr, data, sizeof data, output); }, [] { SHA1(data, sizeof data, output); });
    compare_ciphers("encryption", ZELK_ENCRYPT);
    compare_ciphers("decryption", ZELK_DECRYPT);
#if QZ_WITH_GMP
    compare_rsa();
#endif
}

}  // namespace qz::bench
