// RSA key blobs and message blocks. The crypto library believes what a blob says of itself, and blobs come from
// peers and files, so each is checked here first.
#pragma once

#include "security/WYN/lib/basics.h"
#include "zelkit.h"

namespace qz::wyn::rsa {

// 0 for a type that is not RSA.
constexpr int bits_of_type(qz_uint32_t key_type) {
    return key_type == SEC_C_KEYTYPE_RSA512_SHA ? 512 : key_type == SEC_C_KEYTYPE_RSA1024_SHA ? 1024 : 0;
}

// The sizes of the blobs that this library makes.
inline size_t private_blob_size(int64_t bits) { return ZELK_RSA_PRIVATE_SIZE(bits); }
inline size_t public_blob_size(int64_t bits) { return ZELK_RSA_PUBLIC_SIZE(bits, Zelk_RSA_PUB_EXP_3[0]); }

struct Layout {
    int bits;
    bool complete;    // the blob holds every field of its type
    bool full_sized;  // its modulus, or each of its primes, has a first byte
};

// Only the header is read of an unknown blob type, which the crypto library refuses by itself.
Layout layout_of(Bytes blob);

// The bytes of the modulus, or 0 unless the key's blob is sound and of the size that the key's type names.
size_t modulus_size(const sec_key_s& key);

// A block is 0x00, which keeps it below the modulus, a chunk of the message, zeros and 0xff.
constexpr size_t block_overhead = 2;
using BlockSpace = uint8_t[ZELK_MODULUS_SIZE(bits_of_type(SEC_C_KEYTYPE_RSA1024_SHA))];

void lay_out_block(Bytes chunk, MutableBytes block);
inline Bytes chunk_in(Bytes block) { return block.subspan(1, block.size() - block_overhead); }

}  // namespace qz::wyn::rsa
