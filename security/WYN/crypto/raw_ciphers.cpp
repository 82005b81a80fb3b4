// Between a message and bare cipher blocks.

#include "security/WYN/crypto/ciphers.h"
#include "security/WYN/lib/errors.h"

using namespace qz;
using namespace qz::wyn;

namespace {

// CBC from the key's first bytes, with a last partial block padded with zeros.
template <size_t BlockSize, auto transform>
Status run_cbc(int32_t mode, const sec_key_s& key, Bytes in, void* out) {
    struct {
        uint8_t chain[BlockSize], last[BlockSize];
    } work{};
    const Wipe wiped{work};
    memcpy(work.chain, key.value, BlockSize);
    const Bytes whole = in.first(in.size() / BlockSize * BlockSize);
    const Bytes rest = in.subspan(whole.size());
    transform(mode, schedule_of(key), work.chain, whole.data(), out, static_cast<uint32_t>(whole.size()));
    if (mode == ZELK_ENCRYPT && !rest.empty()) {
        memcpy(work.last, rest.data(), rest.size());
        transform(mode, schedule_of(key), work.chain, work.last, static_cast<uint8_t*>(out) + whole.size(), BlockSize);
    }
    return SEC_S_SUCCESS;
}

constexpr auto run_des = run_cbc<ZELK_DES_BLOCK_SIZE, Zelk_des>;
constexpr auto run_aes = run_cbc<ZELK_AES_BLOCK_SIZE, Zelk_aes>;

Status rsa_failed(const sec_key_s& key) { return fail(SEC_S_CRYPTO_ERR, Message::cipher_failed, key.type, key.length); }

Status transform_block(const sec_key_s& key, MutableBytes block) {
    return Zelk_rsa(key_bytes(key).data(), block.data()) == std::ssize(block) ? SEC_S_SUCCESS : rsa_failed(key);
}

Status recover_block(const sec_key_s& key, Bytes enciphered, MutableBytes block) {
    memcpy(block.data(), enciphered.data(), block.size());
    return transform_block(key, block);
}

Status encrypt_rsa(const sec_key_s& key, Bytes message, sec_buffer_s& out) {
    const Blocks blocks = rsa_blocks(key);
    if (!blocks) return rsa_failed(key);
    const size_t size = blocks.enciphered_size(message.size());
    if (size > longest_buffer) return no_memory(rsa_cipher.encrypt.raw_name, size);
    out.length = static_cast<qz_int32_t>(size);
    ByteWriter writer{contents(out)};
    for (ByteReader in{message}; in.remaining() > 0;) {
        const MutableBytes block = writer.claim(blocks.enciphered);
        rsa::lay_out_block(in.take(std::min(in.remaining(), blocks.clear)), block);
        if (const Status status = transform_block(key, block)) return status;
    }
    return SEC_S_SUCCESS;
}

Status decrypt_rsa(const sec_key_s& key, Bytes enciphered, void* out) {
    const Blocks blocks = rsa_blocks(key);
    if (!blocks) return rsa_failed(key);
    rsa::BlockSpace space;
    const Wipe wiped{space};
    const MutableBytes block{space, blocks.enciphered};
    ByteWriter writer{mutable_bytes_at(out, blocks.clear_size(enciphered.size()))};
    for (ByteReader in{enciphered}; in.remaining() >= block.size();) {
        if (const Status status = recover_block(key, in.take(block.size()), block)) return status;
        writer.bytes(rsa::chunk_in(block));
    }
    return SEC_S_SUCCESS;
}

}  // namespace

extern "C" qz_int32_t wyn__des_encrypt_message(const sec_key_desc* key, const sec_buffer_desc* in, sec_buffer_t out) {
    const auto body = [&] { return run_des(ZELK_ENCRYPT, *key, contents(*in), out->value); };
    return traced_cipher(des_cipher, trace_ids::des_encrypt.raw, *key, *in, body, *out);
}

extern "C" qz_int32_t wyn__des_decrypt_message(const sec_key_desc* key, const sec_buffer_desc* in, sec_buffer_t out) {
    const auto body = [&] { return run_des(ZELK_DECRYPT, *key, contents(*in), out->value); };
    return traced_cipher(des_cipher, trace_ids::des_decrypt.raw, *key, *in, body);
}

extern "C" qz_int32_t wyn__aes256_encrypt_message(const sec_key_desc* key, const sec_buffer_desc* in,
                                                  sec_buffer_t out) {
    const auto body = [&] { return run_aes(ZELK_ENCRYPT, *key, contents(*in), out->value); };
    return traced_cipher(aes256_cipher, trace_ids::aes256_encrypt.raw, *key, *in, body, *out);
}

extern "C" qz_int32_t wyn__aes256_decrypt_message(const sec_key_desc* key, const sec_buffer_desc* in,
                                                  sec_buffer_t out) {
    const auto body = [&] { return run_aes(ZELK_DECRYPT, *key, contents(*in), out->value); };
    return traced_cipher(aes256_cipher, trace_ids::aes256_decrypt.raw, *key, *in, body);
}

extern "C" qz_int32_t wyn__rsa_encrypt_message(const sec_key_desc* key, const sec_buffer_desc* in, sec_buffer_t out) {
    const auto body = [&] { return encrypt_rsa(*key, contents(*in), *out); };
    return traced_cipher(rsa_cipher, trace_ids::rsa_encrypt.raw, *key, *in, body, *out);
}

extern "C" qz_int32_t wyn__rsa_decrypt_message(const sec_key_desc* key, const sec_buffer_desc* in, sec_buffer_t out) {
    const auto body = [&] { return decrypt_rsa(*key, contents(*in), out->value); };
    return traced_cipher(rsa_cipher, trace_ids::rsa_decrypt.raw, *key, *in, body);
}

Status qz::wyn::rsa_recover_first_block(const sec_key_s& key, const sec_buffer_s& in, MutableBytes block) {
    const auto body = [&] { return recover_block(key, contents(in), block); };
    return traced_cipher(rsa_cipher, trace_ids::rsa_decrypt.raw, key, in, body);
}

extern "C" qz_int32_t wyn__pad_data(int bsize, const sec_buffer_desc* in, sec_buffer_t out) {
    const Bytes message = contents(*in);
    if (const Status status = reserve(*out, round_up(message.size(), bsize), __func__)) return status;
    ByteWriter writer{contents(*out)};
    writer.bytes(message);
    writer.zeros(writer.remaining());
    return SEC_S_SUCCESS;
}
