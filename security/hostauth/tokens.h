// Host identifier tokens.
#pragma once

#include <cstddef>

#include "security/hostauth/errors.h"

namespace qz::zuv {

constexpr size_t token_header_size = offsetof(sec_host_token_s, sht_key);

inline bool is_token(const sec_buffer_s* token) { return token && contents(*token).size() >= token_header_size; }

inline bool is_identifier_type(qz_uint32_t type) { return type >= SEC_C_HOSTID_FIRST && type <= SEC_C_HOSTID_LAST; }

// The key type of an RSA identifier; 0 for any other.
constexpr qz_uint32_t key_type_of(qz_uint32_t identifier_type) {
    switch (identifier_type) {
        case SEC_C_HOSTID_RSA512: return SEC_C_KEYTYPE_RSA512_SHA;
        case SEC_C_HOSTID_RSA1024: return SEC_C_KEYTYPE_RSA1024_SHA;
        default: return 0;
    }
}

struct TokenFields {
    qz_uint32_t magic, type;
    Bytes key;
};

inline TokenFields fields_of(const sec_buffer_s& token) {
    ByteReader in{contents(token)};
    return {in.be32(), in.be32(), in.rest()};
}

// Stores a new token only on success. `routine` is named if memory runs out.
Status make_token(const char* routine, qz_uint32_t type, Bytes key, sec_buffer_t& token);

// A token that is released unless it is handed on.
struct OwnedToken {
    sec_buffer_t token = nullptr;

    OwnedToken() = default;
    OwnedToken(const OwnedToken&) = delete;
    ~OwnedToken() { sec_release_host_token(&token); }

    sec_buffer_t release() { return std::exchange(token, nullptr); }
};

}  // namespace qz::zuv
