#include "security/hostauth/tokens.h"

#include <charconv>

#include "common/memory.h"

using namespace qz;
using namespace qz::zuv;

namespace {

constexpr size_t method_name_size = 16;
constexpr size_t digits_per_byte = 2;
constexpr int hexadecimal = 16;

// fill(MutableBytes) supplies the key bytes.
template <class Fill>
Status build_token(const char* routine, qz_uint32_t type, size_t key_size, sec_buffer_t& token, Fill fill) {
    Secret bytes;
    if (const Status status = reserve(bytes, token_header_size + key_size, routine)) return status;
    auto record = allocate<sec_buffer_s>();
    if (!record) return no_memory(routine, sizeof(sec_buffer_s));
    ByteWriter out{contents(bytes)};
    out.be32(SEC_C_HOSTID_MAGIC);
    out.be32(type);
    fill(out.claim(key_size));
    *record = bytes.release();
    token = record.release();
    return SEC_S_SUCCESS;
}

const char* method_name(qz_uint32_t type) {
    switch (type) {
        case SEC_C_HOSTID_RSA512: return "rsa512";
        case SEC_C_HOSTID_RSA1024: return "rsa1024";
        default: return "?";
    }
}

}  // namespace

Status qz::zuv::make_token(const char* routine, qz_uint32_t type, Bytes key, sec_buffer_t& token) {
    return build_token(routine, type, key.size(), token, [&](MutableBytes into) { ByteWriter{into}.bytes(key); });
}

extern "C" qz_int32_t sec_create_host_token(const char* hostname, qz_int32_t key_length, const void* key,
                                            qz_uint32_t type, sec_buffer_t* token) {
    const Routine call = public_call(__func__);
    if (!has_text(hostname)) return call.bad_argument(1, hostname);
    if (key_length <= 0) return call.bad_argument(2, key_length);
    if (!key) return call.bad_argument(3, key);
    if (!is_identifier_type(type)) return call.bad_argument(4, type);
    if (!is_vacant(token)) return call.bad_argument(5, token);
    return make_token(call.name, type, bytes_at(key, key_length), *token);
}

extern "C" qz_int32_t sec__create_hostid_token(const void* key, qz_int32_t key_length, qz_uint32_t type,
                                               sec_buffer_t* token) {
    // Taken as unsigned, a negative length is more than any token can hold.
    return make_token(__func__, type, bytes_at(key, static_cast<qz_uint32_t>(key_length)), *token);
}

extern "C" qz_int32_t sec_set_host_token(const char* hex, qz_uint32_t type, sec_buffer_t* token) {
    const Routine call = public_call(__func__);
    if (!hex) return call.bad_argument(1, hex);
    if (!is_identifier_type(type)) return call.bad_argument(2, type);
    if (!token) return call.bad_argument(3, token);
    const size_t digits = strlen(hex);
    if (digits % digits_per_byte != 0) return Routine{call.name, SEC_S_IDENTITY_ERR}.bad_argument(1, hex);
    if (strspn(hex, "0123456789abcdefABCDEF") != digits) return call.bad_argument(1, hex);
    return build_token(call.name, type, digits / digits_per_byte, *token, [&](MutableBytes key) {
        for (uint8_t& byte : key) hex = std::from_chars(hex, hex + digits_per_byte, byte, hexadecimal).ptr;
    });
}

extern "C" qz_int32_t sec_release_host_token(sec_buffer_t* token) {
    if (!token || !*token) return SEC_S_SUCCESS;
    wipe_and_free_buffer(**token);
    sec__safe_free(std::exchange(*token, nullptr), sizeof(sec_buffer_s));
    return SEC_S_SUCCESS;
}

extern "C" qz_int32_t sec_print_host_token(const sec_buffer_desc* token, char** hex, char** method) {
    const Routine call = public_call(__func__);
    if (!is_token(token)) return call.bad_argument(1, token);
    if (!hex) return call.bad_argument(2, hex);
    if (!method) return call.bad_argument(3, method);
    const TokenFields fields = fields_of(*token);
    Secret name, digits;
    if (const Status status = reserve(name, method_name_size, call.name)) return status;
    if (const Status status = reserve(digits, digits_per_byte * fields.key.size() + 1, call.name)) return status;
    ByteWriter{contents(name)}.text(method_name(fields.type));
    ByteWriter out{contents(digits)};
    for (const uint8_t byte : fields.key) {
        for (const int digit : {byte / hexadecimal, byte % hexadecimal}) out.u8("0123456789abcdef"[digit]);
    }
    *hex = static_cast<char*>(digits.release().value);
    *method = static_cast<char*>(name.release().value);
    return SEC_S_SUCCESS;
}

extern "C" qz_int32_t sec_parse_host_token(const sec_buffer_desc* token, qz_int32_t* key_length,
                                           sec_host_token_t* parsed) {
    const Routine call = public_call(__func__);
    if (!is_token(token)) return call.bad_argument(1, token);
    if (!key_length) return call.bad_argument(2, key_length);
    if (!parsed) return call.bad_argument(3, parsed);
    *parsed = nullptr;
    const TokenFields fields = fields_of(*token);
    if (fields.magic != SEC_C_HOSTID_MAGIC || !is_identifier_type(fields.type)) return call.bad_argument(1, token);
    sec_buffer_s copy;
    if (const Status status = reserve(copy, token->length, call.name)) return status;
    ByteWriter out{contents(copy)};
    out.native(fields.magic);
    out.native(fields.type);
    out.bytes(fields.key);
    *parsed = static_cast<sec_host_token_t>(copy.value);
    *key_length = static_cast<qz_int32_t>(fields.key.size());
    return SEC_S_SUCCESS;
}

extern "C" qz_int32_t sec_release_parsed_token(sec_host_token_t* parsed) {
    if (parsed) free(std::exchange(*parsed, nullptr));
    return SEC_S_SUCCESS;
}
