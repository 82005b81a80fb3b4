// The three ciphers, as the code that serves them all sees them.
#pragma once

#include "security/WYN/crypto/rsa_blob.h"
#include "security/WYN/lib/trace.h"

namespace qz::wyn {

constexpr size_t triple_des_key_size = 3 * ZELK_DES_KEY_SIZE;
constexpr size_t aes256_key_size = 32;

inline const uint32_t* schedule_of(const sec_key_s& key) {
    return static_cast<const uint32_t*>(static_cast<const sec_buffer_s*>(key.schedule)->value);
}

// The bytes of a block before and after encryption. False for a key that cannot be used.
struct Blocks {
    size_t clear, enciphered;

    explicit operator bool() const { return enciphered != 0; }
    size_t enciphered_size(size_t clear_size) const { return round_up(clear_size, clear) / clear * enciphered; }
    size_t clear_size(size_t enciphered_size) const { return enciphered_size / enciphered * clear; }
};

template <size_t Size>
Blocks fixed_blocks(const sec_key_s&) {
    return {Size, Size};
}

inline Blocks rsa_blocks(const sec_key_s& key) {
    const size_t size = rsa::modulus_size(key);
    return size ? Blocks{size - rsa::block_overhead, size} : Blocks{};
}

struct Direction {
    wyn_cipher_routine_t* raw;
    const char* raw_name;
    trace_ids::CipherLayers ids;
};

enum class Family { des, aes256, rsa };

struct Cipher {
    Family family;
    Blocks (*blocks)(const sec_key_s& key);
    Direction encrypt, decrypt;
};

inline constexpr Cipher des_cipher{
    Family::des,
    fixed_blocks<ZELK_DES_BLOCK_SIZE>,
    {wyn__des_encrypt_message, "wyn__des_encrypt_message", trace_ids::des_encrypt},
    {wyn__des_decrypt_message, "wyn__des_decrypt_message", trace_ids::des_decrypt},
};
inline constexpr Cipher aes256_cipher{
    Family::aes256,
    fixed_blocks<ZELK_AES_BLOCK_SIZE>,
    {wyn__aes256_encrypt_message, "wyn__aes256_encrypt_message", trace_ids::aes256_encrypt},
    {wyn__aes256_decrypt_message, "wyn__aes256_decrypt_message", trace_ids::aes256_decrypt},
};
inline constexpr Cipher rsa_cipher{
    Family::rsa,
    rsa_blocks,
    {wyn__rsa_encrypt_message, "wyn__rsa_encrypt_message", trace_ids::rsa_encrypt},
    {wyn__rsa_decrypt_message, "wyn__rsa_decrypt_message", trace_ids::rsa_decrypt},
};

// Runs `body` between the records of a raw or cipher buffer routine, which hold lengths in place of arguments.
// Encryption passes the output, whose length its exit record shows.
template <class Body, class... Output>
Status traced_cipher(const Cipher& cipher, const TraceIds& ids, const sec_key_s& key, const sec_buffer_s& in, Body body,
                     const Output&... out) {
    if (cipher.family == Family::rsa) {
        trace_entry(ids, key.length, in.length, static_cast<qz_int32_t>(rsa::modulus_size(key)));
    } else {
        trace_entry(ids, key.length, in.length);
    }
    const Status status = body();
    trace_exit(ids, status, out.length...);
    return status;
}

// Raw RSA decryption of the first block of `in`, markers and all. `block` has the size of the modulus.
Status rsa_recover_first_block(const sec_key_s& key, const sec_buffer_s& in, MutableBytes block);

}  // namespace qz::wyn
