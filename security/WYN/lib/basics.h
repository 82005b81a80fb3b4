// What both halves of the library, message security and host authentication, are written with.
#pragma once

#include <utility>

#include "qz_wyn.h"
#include "security/common/arguments.h"
#include "security/common/buffer.h"

namespace qz::wyn {

using Status = qz_int32_t;

// Empty for a negative length or no value.
inline MutableBytes key_bytes(const sec_key_s& key) { return contents({key.length, key.value}); }

// Wipes and frees the value and the schedule, whatever the length says, and zeroes the record.
void release_key(sec_key_s& key);

// A key that is released unless it is handed on.
struct OwnedKey : sec_key_s {
    OwnedKey() : sec_key_s{} {}
    OwnedKey(const OwnedKey&) = delete;
    ~OwnedKey() { release_key(*this); }

    sec_key_s release() { return std::exchange<sec_key_s>(*this, {}); }
};

// A marshalled key, and a record of a key file, begins with the type, the version and the length.
constexpr size_t key_header_size = 12;

inline sec_key_s read_key_header(ByteReader& in) {
    return {in.be32(), static_cast<qz_int32_t>(in.be32()), static_cast<qz_int32_t>(in.be32())};
}

inline void write_key_header(ByteWriter& out, const sec_key_s& key) {
    out.be32(key.type);
    out.be32(key.version);
    out.be32(key.length);
}

}  // namespace qz::wyn
