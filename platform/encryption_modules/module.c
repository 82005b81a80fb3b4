/* An encryption module that hands its work to the library's own cipher. The build names the two routines. */

#include "qz_wyn.h"

wyn_cipher_routine_t wyn__encrypt_message, wyn__decrypt_message;

qz_int32_t wyn__encrypt_message(const sec_key_desc* key, const sec_buffer_desc* in, sec_buffer_t out) {
    return ENCRYPT(key, in, out);
}

qz_int32_t wyn__decrypt_message(const sec_key_desc* key, const sec_buffer_desc* in, sec_buffer_t out) {
    return DECRYPT(key, in, out);
}
