// The kinds of signature: a DES-CBC MAC, or a digest enciphered with the key.

#include "security/WYN/crypto/ciphers.h"
#include "security/WYN/crypto/rsa_blob.h"
#include "security/WYN/lib/call.h"
#include "security/WYN/lib/pieces.h"

using namespace qz;
using namespace qz::wyn;

namespace {

constexpr size_t mac_size = ZELK_DES_BLOCK_SIZE;

// The comparison takes the same time wherever the first difference lies, so timing does not tell a
// caller how much of a forged signature was right.
Status expect_equal(Bytes found, Bytes expected) {
    if (equal_in_constant_time(found, expected)) return SEC_S_SUCCESS;
    return fail(SEC_S_SIGNATURE_ERR, Message::wrong_signature);
}

// The last block of the zero-padded message's encryption; zeros for a message without bytes.
void compute_mac(const sec_key_s& key, Pieces pieces, void* mac) {
    // Long input is enciphered in runs of 32 blocks, 256 bytes, so that the output fits a small
    // buffer on the stack. That output is thrown away, as only the chain matters.
    constexpr size_t run_size = 32 * mac_size;
    struct {
        uint8_t chain[mac_size], pending[mac_size], enciphered[run_size];
    } work;
    // The whole struct is guarded because the chain starts out as the key's own bytes and
    // `pending` holds message text.
    const Wipe wiped{work};
    memcpy(work.chain, key.value, mac_size);
    // The chain is carried from one run to the next, so cutting the input into runs does not
    // change the result. 600 bytes go through as 256, 256 and 88. The input must consist of whole
    // blocks.
    const auto encipher = [&](Bytes blocks) {
        for (ByteReader in{blocks}; in.remaining() > 0;) {
            const Bytes run = in.take(std::min(in.remaining(), run_size));
            Zelk_des(ZELK_ENCRYPT, schedule_of(key), work.chain, run.data(), work.enciphered,
                     static_cast<uint32_t>(run.size()));
        }
    };
    // Blocks may straddle the borders between pieces, so the MAC depends on the joined bytes and
    // not on how they are divided. The return value is the number of bytes left over in `pending`.
    if (const size_t left = process_whole_blocks<mac_size>(pieces, work.pending, encipher)) {
        // For 13 bytes, one block has been enciphered and 5 bytes are left: 3 zeros complete the
        // second block. With 16 bytes nothing is left, and no block of padding is added.
        std::fill(work.pending + left, work.pending + mac_size, 0);
        encipher(work.pending);
    }
    // A chain that never moved is still the key.
    store(mac, total_size(pieces) > 0 ? load<uint64_t>(work.chain) : 0);
}

// A MAC cannot be deciphered back to the message, so it is made again and compared. The signing
// routine is a parameter because one caller uses the traced routine and the other the plain one.
template <class Sign>
Status verify_mac(const sec_buffer_s& signature, Sign sign) {
    uint8_t mac[mac_size];
    const Wipe wiped{mac};
    sec_buffer_s expected = borrow(mac);
    if (const Status status = sign(&expected)) return status;
    return expect_equal(contents(signature), mac);
}

// Blocks after the digest's cannot change it, so they are not even deciphered.
template <const Cipher& cipher>
Status holds_md5(const sec_key_s& key, const sec_buffer_s& signature, Bytes digest) {
    uint8_t found[SEC_C_MD5_DIGEST_LENGTH];
    const Wipe wiped{found};
    // first() requires at least as many bytes as an MD5 digest has. verify() makes sure of that
    // before it calls through the scheme.
    const sec_buffer_s first_blocks = borrow(contents(signature).first(sizeof found));
    sec_buffer_s deciphered = borrow(found);
    if (const Status status = cipher.decrypt.raw(&key, &first_blocks, &deciphered)) return status;
    return expect_equal(found, digest);
}

// The whole block counts. With the exponent 3, an integer cube root can match the digest alone under any key.
Status holds_sha(const sec_key_s& key, const sec_buffer_s& signature, Bytes digest) {
    rsa::BlockSpace found, expected;
    const size_t size = rsa::modulus_size(key);
    if (const Status status = rsa_recover_first_block(key, signature, {found, size})) return status;
    // The block that a correct signature must contain is built from the digest and compared over
    // the full modulus size, padding included.
    rsa::lay_out_block(digest, {expected, size});
    return expect_equal({found, size}, {expected, size});
}

// What sets one kind of enciphered digest apart from another. The digest routine is not a member,
// because each scheme is used with two of them: one for a vector and one for a single message.
struct Scheme {
    const Cipher& cipher;
    Status (*holds_digest)(const sec_key_s& key, const sec_buffer_s& signature, Bytes digest);
    TraceIds sign_ids, verify_ids;
};

constexpr Scheme des_md5{des_cipher, holds_md5<des_cipher>, trace_ids::sign_des_md5, trace_ids::verify_des_md5};
constexpr Scheme aes256_md5{aes256_cipher, holds_md5<aes256_cipher>, trace_ids::sign_aes256_md5,
                            trace_ids::verify_aes256_md5};
constexpr Scheme rsa_sha{rsa_cipher, holds_sha, trace_ids::sign_rsa_sha, trace_ids::verify_rsa_sha};

using Digester = Status(qz_int32_t count, const sec_buffer_s* in, sec_buffer_s* digest);

// These two give the routines for a single message the signature of a Digester. They ignore the
// count, so they may only be paired with a count of 1.
Status md5_of_one(qz_int32_t, const sec_buffer_s* in, sec_buffer_s* out) { return wyn__generate_md5_digest(in, out); }
Status sha_of_one(qz_int32_t, const sec_buffer_s* in, sec_buffer_s* out) { return wyn__generate_sha_digest(in, out); }

// Digests the message and enciphers the digest into `signature`, whose memory the caller provides
// with the size that wyn__get_signature_length gives. The digest is held in a Secret, and the
// cipher's raw routine is used for the second step.
Status sign(const Scheme& scheme, Digester digester, const sec_key_s* key, qz_int32_t count, const sec_buffer_s* in,
            sec_buffer_s* signature) {
    const auto body = [&] {
        // The block sizes are not needed here. They are asked for only because a false result
        // means that this cipher cannot work with the key.
        if (!scheme.cipher.blocks(*key)) return invalid_key(*key);
        Secret digest;
        if (const Status status = digester(count, in, &digest)) return status;
        return scheme.cipher.encrypt.raw(key, &digest, signature);
    };
    return traced(scheme.sign_ids, body, key, in, signature);
}

// The cheap checks of key and signature size come before the message is digested. A size that
// cannot be right is reported as malformed, whereas one that is merely too short counts as a wrong
// signature.
Status verify(const Scheme& scheme, Digester digester, const sec_key_s* key, qz_int32_t count, const sec_buffer_s* in,
              const sec_buffer_s* signature) {
    const auto body = [&] {
        const Blocks blocks = scheme.cipher.blocks(*key);
        if (!blocks) return invalid_key(*key);
        // With enciphered blocks of 8 bytes, a signature of 20 leaves a remainder of 4 and is
        // refused, while 24 goes on.
        if (contents(*signature).size() % blocks.enciphered != 0) return malformed_signature(*signature);
        Secret digest;
        if (const Status status = digester(count, in, &digest)) return status;
        // Whole blocks can still be too few: 8 bytes pass the test above for DES but cannot hold a
        // 16-byte MD5 digest. holds_md5 relies on this check when it takes the leading bytes.
        if (std::ssize(contents(*signature)) < digest.length)
            return fail(SEC_S_SIGNATURE_ERR, Message::wrong_signature);
        return scheme.holds_digest(*key, *signature, contents(digest));
    };
    return traced(scheme.verify_ids, body, key, in, signature);
}

}  // namespace

// Any type that is neither DES-CBC nor a valid symmetric one is taken for RSA and its modulus
// read, so the key must have been checked beforehand. A 1024-bit modulus gives 128 bytes.
extern "C" qz_int32_t wyn__get_signature_length(const sec_key_desc* key) {
    if (key->type == SEC_C_KEYTYPE_DES_CBC) return mac_size;
    // An MD5 digest of 16 bytes is exactly two DES blocks or one AES block, so enciphering does
    // not lengthen it.
    if (wyn__sym_key_type_valid(key->type)) return SEC_C_MD5_DIGEST_LENGTH;
    // The digest fits one block at either key size.
    return static_cast<qz_int32_t>(rsa::modulus_size(*key));
}

// Writes mac_size bytes at signature->value without looking at the descriptor's length, so the
// caller must have provided that much room.
extern "C" qz_int32_t wyn__sign_des_cbc_v(const sec_key_desc* key, qz_int32_t count, const sec_buffer_desc* in,
                                          sec_buffer_t signature) {
    compute_mac(*key, pieces_of(count, in), signature->value);
    return SEC_S_SUCCESS;
}

extern "C" qz_int32_t wyn__verify_des_cbc_v(const sec_key_desc* key, qz_int32_t count, const sec_buffer_desc* in,
                                            const sec_buffer_desc* signature) {
    return verify_mac(*signature, [&](sec_buffer_s* mac) { return wyn__sign_des_cbc_v(key, count, in, mac); });
}

extern "C" qz_int32_t wyn__sign_des_cbc(const sec_key_desc* key, const sec_buffer_desc* in, sec_buffer_t signature) {
    const auto body = [&] { return wyn__sign_des_cbc_v(key, 1, in, signature); };
    return traced(trace_ids::sign_des_cbc, body, key, in, signature);
}

extern "C" qz_int32_t wyn__verify_des_cbc(const sec_key_desc* key, const sec_buffer_desc* in,
                                          const sec_buffer_desc* signature) {
    const auto body = [&] {
        // The inner call is traced as well, so a trace of this routine shows the records of
        // signing between its own entry and exit.
        return verify_mac(*signature, [&](sec_buffer_s* mac) { return wyn__sign_des_cbc(key, in, mac); });
    };
    return traced(trace_ids::verify_des_cbc, body, key, in, signature);
}

// This and wyn__sign_des_md5 write records with the same trace numbers, since these come from the
// scheme. The two differ only in how the digest is made.
extern "C" qz_int32_t wyn__sign_des_md5_v(const sec_key_desc* key, qz_int32_t count, const sec_buffer_desc* in,
                                          sec_buffer_t signature) {
    return sign(des_md5, wyn__generate_md5_digest_v, key, count, in, signature);
}

extern "C" qz_int32_t wyn__verify_des_md5_v(const sec_key_desc* key, qz_int32_t count, const sec_buffer_desc* in,
                                            const sec_buffer_desc* signature) {
    return verify(des_md5, wyn__generate_md5_digest_v, key, count, in, signature);
}

extern "C" qz_int32_t wyn__sign_des_md5(const sec_key_desc* key, const sec_buffer_desc* in, sec_buffer_t signature) {
    return sign(des_md5, md5_of_one, key, 1, in, signature);
}

extern "C" qz_int32_t wyn__verify_des_md5(const sec_key_desc* key, const sec_buffer_desc* in,
                                          const sec_buffer_desc* signature) {
    return verify(des_md5, md5_of_one, key, 1, in, signature);
}

// The steps are those of the DES variant. Only the scheme differs, and with it the cipher and the
// trace numbers.
extern "C" qz_int32_t wyn__sign_aes256_md5_v(const sec_key_desc* key, qz_int32_t count, const sec_buffer_desc* in,
                                             sec_buffer_t signature) {
    return sign(aes256_md5, wyn__generate_md5_digest_v, key, count, in, signature);
}

extern "C" qz_int32_t wyn__verify_aes256_md5_v(const sec_key_desc* key, qz_int32_t count, const sec_buffer_desc* in,
                                               const sec_buffer_desc* signature) {
    return verify(aes256_md5, wyn__generate_md5_digest_v, key, count, in, signature);
}

extern "C" qz_int32_t wyn__sign_aes256_md5(const sec_key_desc* key, const sec_buffer_desc* in, sec_buffer_t signature) {
    return sign(aes256_md5, md5_of_one, key, 1, in, signature);
}

extern "C" qz_int32_t wyn__verify_aes256_md5(const sec_key_desc* key, const sec_buffer_desc* in,
                                             const sec_buffer_desc* signature) {
    return verify(aes256_md5, md5_of_one, key, 1, in, signature);
}

// The signature is as long as the modulus, not as the digest, so the buffer must be sized by
// wyn__get_signature_length.
extern "C" qz_int32_t wyn__sign_rsa_sha_v(const sec_key_desc* key, qz_int32_t count, const sec_buffer_desc* in,
                                          sec_buffer_t signature) {
    return sign(rsa_sha, wyn__generate_sha_digest_v, key, count, in, signature);
}

// Ends in holds_sha, which compares a whole padded block, where the MD5 schemes compare only the
// digest.
extern "C" qz_int32_t wyn__verify_rsa_sha_v(const sec_key_desc* key, qz_int32_t count, const sec_buffer_desc* in,
                                            const sec_buffer_desc* signature) {
    return verify(rsa_sha, wyn__generate_sha_digest_v, key, count, in, signature);
}

extern "C" qz_int32_t wyn__sign_rsa_sha(const sec_key_desc* key, const sec_buffer_desc* in, sec_buffer_t signature) {
    return sign(rsa_sha, sha_of_one, key, 1, in, signature);
}

extern "C" qz_int32_t wyn__verify_rsa_sha(const sec_key_desc* key, const sec_buffer_desc* in,
                                          const sec_buffer_desc* signature) {
    return verify(rsa_sha, sha_of_one, key, 1, in, signature);
}
