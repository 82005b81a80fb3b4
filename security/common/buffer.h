// The buffer record of both security libraries.
#pragma once

#include <cstdlib>

#include "common/bytes.h"
#include "common/secret.h"
#include "qz_sec.h"

namespace qz {

constexpr size_t longest_buffer = INT32_MAX;

inline bool has_bytes(const sec_buffer_s* buffer) { return buffer && buffer->length > 0 && buffer->value; }

// Empty for a negative length or no value.
inline MutableBytes contents(const sec_buffer_s& buffer) {
    return has_bytes(&buffer) ? mutable_bytes_at(buffer.value, static_cast<size_t>(buffer.length)) : MutableBytes{};
}

// A record over bytes that stay their owner's.
inline sec_buffer_s borrow(Bytes bytes) {
    return {static_cast<qz_int32_t>(bytes.size()), const_cast<uint8_t*>(bytes.data())};
}

// Gives the record `size` zero bytes; leaves it {0, NULL} when they cannot be had.
[[nodiscard]] inline bool allocate_buffer(sec_buffer_s& buffer, size_t size) {
    buffer.value = size <= longest_buffer ? calloc(size ? size : 1, 1) : nullptr;
    buffer.length = buffer.value ? static_cast<qz_int32_t>(size) : 0;
    return buffer.value != nullptr;
}

inline void free_buffer(sec_buffer_s& buffer) {
    free(buffer.value);
    buffer = {};
}

inline void wipe_and_free_buffer(sec_buffer_s& buffer) {
    wipe(buffer.value, contents(buffer).size());
    free_buffer(buffer);
}

}  // namespace qz
