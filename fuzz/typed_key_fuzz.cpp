// A marshalled key from a peer, followed by bytes to use it on: as a message, a signature and a cipher buffer.

#include <algorithm>

#include "fuzz/fuzz.h"
#include "qz_wyn.h"
#include "security/common/buffer.h"

namespace qz::fuzz {
namespace {

bool same(const sec_buffer_s& a, const sec_buffer_s& b) { return equal_in_constant_time(contents(a), contents(b)); }

void use_key(const sec_key_s& key, const sec_buffer_s& data) {
    sec_buffer_s signature{}, enciphered{}, restored{}, clear{};
    sec_verify_message(&key, &data, &data);
    const bool made = sec_sign_message(&key, &data, &signature) == 0;
    // A symmetric key always undoes its own work. An RSA key is one half of a pair, if of any.
    if (wyn__sym_key_type_valid(key.type)) {
        require(made && sec_verify_message(&key, &data, &signature) == 0);
        require(sec_encrypt_message(&key, &data, &enciphered) == 0);
        require(sec_decrypt_message(&key, &enciphered, &restored) == 0 && same(restored, data));
    }
    require(sec_decrypt_message(&key, &data, &clear) == 0 ? clear.length < data.length : !clear.value);
    for (sec_buffer_s* buffer : {&signature, &enciphered, &restored, &clear}) free_buffer(*buffer);
}

}  // namespace

void one_input(Bytes input) {
    constexpr size_t longest_data = 140;  // RSA is slow, and this holds a block of either size
    ByteReader in{input};
    const size_t key_size = in.be16();
    const sec_buffer_s flat = borrow(in.take(key_size));
    const sec_buffer_s data = borrow(in.take(std::min(in.remaining(), longest_data)));
    sec_key_s key;
    if (sec_unmarshal_typed_key(&flat, &key) != 0) return require(!key.value && !key.schedule);
    sec_buffer_s again;
    require(sec_marshal_typed_key(&key, &again) == 0 && same(again, flat));
    free_buffer(again);
    if (data.length > 0) use_key(key, data);
    sec_release_typed_key(&key);
}

}  // namespace qz::fuzz
