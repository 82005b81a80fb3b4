// A signature is the message's MD5 digest followed by the key, encrypted under that key with DES in CBC mode.
// These calls neither initialise the library nor trace.

#include <array>
#include <functional>

#include "security/MAL/lib/core/buffer.h"
#include "security/MAL/lib/core/call.h"
#include "security/common/des_keys.h"
#include "security/common/true_random.h"
#include "zelkit.h"

extern "C" {
void sec__des_fix_key_parity(uint8_t* key);
sec_boolean_t sec__des_check_key_parity(const uint8_t* key);
sec_boolean_t sec__des_is_weak_key(const uint8_t* key);
}

namespace qz::sec {
namespace {

// No secret, but stored signatures depend on these bytes.
constexpr std::array<uint8_t, ZELK_DES_BLOCK_SIZE> sec_c_des_iv{0x71, 0x7a, 0x2d, 0x73, 0x65, 0x63, 0x00, 0x01};

using Digest = std::array<uint8_t, ZELK_MD5_DIGEST_SIZE>;
using Key = std::array<uint8_t, des::key_size>;

struct SignedBlock {
    Digest digest;
    Key key;
};
// 16 bytes of digest and 8 of key make 24, three whole DES blocks, so CBC needs no padding. It
// also proves that the compiler put no gap in the struct, whose bytes are encrypted as they lie in
// memory.
static_assert(sizeof(SignedBlock) == 3 * ZELK_DES_BLOCK_SIZE);

Code check_arguments(const char* routine, const sec_buffer_s* key, qz_uint32_t flags, const sec_buffer_s* message,
                     const sec_buffer_s* signature) {
    // Exactly one of the two flags has to be given: neither and both are refused alike. An empty
    // message may have a null value. Of the signature only the pointer is tested, because it is
    // the output in sec_prepare_message; sec_process_message checks its size itself.
    if (!key || !message || !signature || !has_exactly_one(flags, SEC_F_SIGN | SEC_F_NO_SIGNATURE) ||
        (message->length != 0 && !has_bytes(message))) {
        return invalid_arguments(routine);
    }
    const Bytes bytes = contents(*key);
    // The size is tested first because the parity check gets a bare pointer and no length.
    if (bytes.size() != des::key_size || !sec__des_check_key_parity(bytes.data())) {
        return fail(SEC_S_KEY_ERR, Message::not_a_des_key);
    }
    return SEC_S_SUCCESS;
}

// Both directions ask this same question and so agree on when a signature exists. When it says
// yes, sec_prepare_message leaves a zero-filled buffer and sec_process_message succeeds without
// looking at its own.
bool has_no_signature(qz_uint32_t flags, const sec_buffer_s& message) {
    return message.length == 0 || flags & SEC_F_NO_SIGNATURE;
}

Digest digest_of(const sec_buffer_s& message) {
    uint32_t state[ZELK_MD5_STATE_WORDS];
    Digest digest;
    Zelk_md5(Zelk_md5Init(state), message.value, message.length, digest.data());
    return digest;
}

// Works on exactly sizeof(SignedBlock) bytes whatever the buffers hold, so callers must see to it
// that both `from` and `to` have 24.
Code run_cipher(int32_t mode, const sec_buffer_s& key, const void* from, void* to) {
    uint32_t schedule[ZELK_DES_SCHEDULE_WORDS(1)];
    // The schedule is derived from the key, so it is wiped on each way out.
    const Wipe wiped{schedule};
    if (!Zelk_desKey(key.value, 1, schedule)) return fail(SEC_S_CRYPTO_ERR, Message::crypto_failed);
    // A copy, since the cipher takes a writable pointer and each call has to start from the same
    // bytes.
    auto iv = sec_c_des_iv;
    Zelk_des(mode, schedule, iv.data(), from, to, sizeof(SignedBlock));
    return SEC_S_SUCCESS;
}

}  // namespace
}  // namespace qz::sec

using namespace qz;
using namespace qz::sec;

extern "C" void sec__des_fix_key_parity(uint8_t* key) { des::fix_parity(key); }
extern "C" sec_boolean_t sec__des_check_key_parity(const uint8_t* key) { return des::has_odd_parity(key); }
extern "C" sec_boolean_t sec__des_is_weak_key(const uint8_t* key) { return des::is_weak(key); }

// The caller gets a malloc'ed key to free. Whatever key->value pointed at before is overwritten,
// not freed.
extern "C" qz_int32_t sec_generate_key(sec_buffer_t key) {
    if (!key) return invalid_arguments(__func__);
    key->value = malloc(des::key_size);
    if (!key->value) return no_memory();
    // Set before contents(*key) is called, which takes the size from it.
    key->length = des::key_size;
    TrueRandom source;
    // std::ref hands over `source` itself and not a copy of it.
    des::generate_key(contents(*key).data(), std::ref(source));
    return SEC_S_SUCCESS;
}

extern "C" qz_int32_t sec_prepare_message(sec_buffer_t key, qz_uint32_t flags, sec_buffer_t in, sec_buffer_t out) {
    if (const Code rc = check_arguments(__func__, key, flags, in, out)) return rc;
    // Both descriptors are copied before `out` is zeroed, so `out` may be the same descriptor as
    // `key` or `in`. The bytes they point at are not copied.
    const sec_buffer_s secret = *key, message = *in;
    *out = {};
    if (has_no_signature(flags, message)) return SEC_S_SUCCESS;
    SignedBlock block{digest_of(message), load<Key>(secret.value)};
    // The block holds the key in plain form, so it is wiped on success and on failure.
    const Wipe wiped{block};
    Buffer signature;
    if (!reserve_buffer(signature, sizeof block)) return no_memory();
    // If this fails, `signature` still owns its memory and `out` stays zero-filled; ownership
    // passes to the caller only with the release below.
    if (const Code rc = run_cipher(ZELK_ENCRYPT, secret, &block, signature.value)) return rc;
    *out = signature.release();
    return SEC_S_SUCCESS;
}

extern "C" qz_int32_t sec_process_message(sec_buffer_t key, qz_uint32_t flags, sec_buffer_t in, sec_buffer_t inout) {
    if (const Code rc = check_arguments(__func__, key, flags, in, inout)) return rc;
    if (has_no_signature(flags, *in)) return SEC_S_SUCCESS;
    SignedBlock block;
    // Set up before the block is filled, so each return below wipes the decrypted key.
    const Wipe wiped{block};
    // run_cipher reads a fixed 24 bytes, so a signature of 16 or 32 is refused here.
    if (contents(*inout).size() != sizeof block) return fail(SEC_S_BUFFER_ERR, Message::invalid_signature);
    if (const Code rc = run_cipher(ZELK_DECRYPT, *key, inout->value, &block)) return rc;
    // The key is compared first to tell the two failures apart: a wrong key garbles the digest as
    // well, so testing that first would blame the message. Both return SEC_S_DIGEST_ERR and differ
    // only in the recorded message. The comparisons take the same time wherever the bytes differ.
    if (!equal_in_constant_time(block.key, contents(*key))) return fail(SEC_S_DIGEST_ERR, Message::wrong_key);
    if (!equal_in_constant_time(block.digest, digest_of(*in))) return fail(SEC_S_DIGEST_ERR, Message::wrong_digest);
    return SEC_S_SUCCESS;
}
