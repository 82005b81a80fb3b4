// The cipher buffer: a version byte, the length of the clear message, and whole cipher blocks.

#include "security/WYN/crypto/ciphers.h"
#include "security/WYN/lib/errors.h"

using namespace qz;
using namespace qz::wyn;

namespace {

constexpr uint8_t buffer_version = 1;
constexpr size_t header_size = sizeof buffer_version + sizeof(uint32_t);

Status write_cipher_buffer(const Cipher& cipher, const sec_key_s& key, const sec_buffer_s& in, sec_buffer_s& out) {
    const Blocks blocks = cipher.blocks(key);
    if (!blocks) return invalid_key(key);
    const size_t clear_size = contents(in).size();
    const size_t size = header_size + blocks.enciphered_size(clear_size);
    out = {};
    Secret made;
    if (const Status status = reserve(made, size, cipher.encrypt.raw_name)) {
        // Callers of these two ciphers can see how much was wanted.
        if (cipher.family != Family::des && size <= longest_buffer) out.length = static_cast<qz_int32_t>(size);
        return status;
    }
    ByteWriter writer{contents(made)};
    writer.u8(buffer_version);
    writer.be32(static_cast<uint32_t>(clear_size));
    sec_buffer_s data = borrow(writer.claim(writer.remaining()));
    if (const Status status = cipher.encrypt.raw(&key, &in, &data)) return status;
    out = made.release();
    return SEC_S_SUCCESS;
}

// Wipes and gives back what follows the first `size` bytes.
void shorten(Secret& buffer, size_t size) {
    if (size == 0) return wipe_and_free_buffer(buffer);
    wipe(buffer.data() + size, buffer.length - size);
    buffer.length = static_cast<qz_int32_t>(size);
    if (void* smaller = realloc(buffer.value, size)) buffer.value = smaller;
}

Status read_cipher_buffer(const Cipher& cipher, const sec_key_s& key, const sec_buffer_s& in, sec_buffer_s& out) {
    const Blocks blocks = cipher.blocks(key);
    if (!blocks) return invalid_key(key);
    ByteReader reader{contents(in)};
    const uint8_t version = reader.u8();
    const size_t clear_size = reader.be32();
    const Bytes data = reader.rest();
    if (data.empty() || version != buffer_version || data.size() % blocks.enciphered != 0 ||
        clear_size > blocks.clear_size(data.size()))
        return fail(SEC_S_BUFFER_ERR, Message::malformed_cipher_buffer, cipher.decrypt.raw_name, in.length);

    out = {};
    Secret message;
    if (const Status status = reserve(message, data.size(), cipher.decrypt.raw_name)) return status;
    const sec_buffer_s enciphered = borrow(data);
    if (const Status status = cipher.decrypt.raw(&key, &enciphered, &message)) return status;
    shorten(message, clear_size);
    out = message.release();
    return SEC_S_SUCCESS;
}

Status encrypt(const Cipher& cipher, const sec_key_s* key, const sec_buffer_s* in, sec_buffer_s* out) {
    const auto body = [&] { return write_cipher_buffer(cipher, *key, *in, *out); };
    return traced_cipher(cipher, cipher.encrypt.ids.cipher_buffer, *key, *in, body, *out);
}

Status decrypt(const Cipher& cipher, const sec_key_s* key, const sec_buffer_s* in, sec_buffer_s* out) {
    const auto body = [&] { return read_cipher_buffer(cipher, *key, *in, *out); };
    return traced_cipher(cipher, cipher.decrypt.ids.cipher_buffer, *key, *in, body);
}

Family family_of(qz_uint32_t type) {
    if (wyn__asym_key_type_valid(type)) return Family::rsa;
    return type == SEC_C_KEYTYPE_AES256_MD5 ? Family::aes256 : Family::des;
}

Status check(const Cipher& cipher, const char* call, const sec_key_s* key, const sec_buffer_s* in,
             const sec_buffer_s* out) {
    if (const Status status = wyn__check_args(call, key, in, out)) return status;
    if (family_of(key->type) != cipher.family || !cipher.blocks(*key)) return invalid_key(*key, SEC_S_ARGS_ERR);
    return SEC_S_SUCCESS;
}

Status check_and_encrypt(const Cipher& cipher, const char* call, const sec_key_s* key, const sec_buffer_s* in,
                         sec_buffer_s* out) {
    const TraceIds& ids = cipher.encrypt.ids.entry_point;
    trace_entry(ids, key, in, out);
    Status status = check(cipher, call, key, in, out);
    if (status == SEC_S_SUCCESS) status = encrypt(cipher, key, in, out);
    if (out) trace_exit(ids, status, out->length);
    return status;
}

Status check_and_decrypt(const Cipher& cipher, const char* call, const sec_key_s* key, const sec_buffer_s* in,
                         sec_buffer_s* out) {
    const auto body = [&] {
        if (const Status status = check(cipher, call, key, in, out)) return status;
        return decrypt(cipher, key, in, out);
    };
    return traced(cipher.decrypt.ids.entry_point, body, key, in, out);
}

}  // namespace

extern "C" qz_int32_t wyn__check_args(const char* routine, const sec_key_desc* key, const sec_buffer_desc* in,
                                      const sec_buffer_desc* out) {
    if (!key) return bad_argument(routine, 1, key);
    if (!has_bytes(in)) return bad_argument(routine, 2, in);
    if (!out) return bad_argument(routine, 3, out);
    return wyn__key_valid(key) ? SEC_S_SUCCESS : invalid_key(*key, SEC_S_ARGS_ERR);
}

extern "C" qz_int32_t wyn__des_encrypt_message2(const sec_key_desc* key, const sec_buffer_desc* in, sec_buffer_t out) {
    return encrypt(des_cipher, key, in, out);
}

extern "C" qz_int32_t wyn__des_decrypt_message2(const sec_key_desc* key, const sec_buffer_desc* in, sec_buffer_t out) {
    return decrypt(des_cipher, key, in, out);
}

extern "C" qz_int32_t wyn__aes256_encrypt_message2(const sec_key_desc* key, const sec_buffer_desc* in,
                                                   sec_buffer_t out) {
    return encrypt(aes256_cipher, key, in, out);
}

extern "C" qz_int32_t wyn__aes256_decrypt_message2(const sec_key_desc* key, const sec_buffer_desc* in,
                                                   sec_buffer_t out) {
    return decrypt(aes256_cipher, key, in, out);
}

extern "C" qz_int32_t wyn__rsa_encrypt_message2(const sec_key_desc* key, const sec_buffer_desc* in, sec_buffer_t out) {
    return encrypt(rsa_cipher, key, in, out);
}

extern "C" qz_int32_t wyn__rsa_decrypt_message2(const sec_key_desc* key, const sec_buffer_desc* in, sec_buffer_t out) {
    return decrypt(rsa_cipher, key, in, out);
}

extern "C" qz_int32_t wyn_des_encrypt_message(const sec_key_desc* key, const sec_buffer_desc* in, sec_buffer_t out) {
    return check_and_encrypt(des_cipher, __func__, key, in, out);
}

extern "C" qz_int32_t wyn_des_decrypt_message(const sec_key_desc* key, const sec_buffer_desc* in, sec_buffer_t out) {
    return check_and_decrypt(des_cipher, __func__, key, in, out);
}

extern "C" qz_int32_t wyn_aes256_encrypt_message(const sec_key_desc* key, const sec_buffer_desc* in, sec_buffer_t out) {
    return check_and_encrypt(aes256_cipher, __func__, key, in, out);
}

extern "C" qz_int32_t wyn_aes256_decrypt_message(const sec_key_desc* key, const sec_buffer_desc* in, sec_buffer_t out) {
    return check_and_decrypt(aes256_cipher, __func__, key, in, out);
}

extern "C" qz_int32_t wyn_rsa_encrypt_message(const sec_key_desc* key, const sec_buffer_desc* in, sec_buffer_t out) {
    return check_and_encrypt(rsa_cipher, __func__, key, in, out);
}

extern "C" qz_int32_t wyn_rsa_decrypt_message(const sec_key_desc* key, const sec_buffer_desc* in, sec_buffer_t out) {
    return check_and_decrypt(rsa_cipher, __func__, key, in, out);
}
