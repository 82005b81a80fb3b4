// The buffer record of both security libraries.
#pragma once

#include <cstdlib>
#include <utility>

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

// Gives the record `size` bytes for the caller to fill; leaves it {0, NULL} when they cannot be had.
// Unlike calloc, malloc takes no lock for the small blocks of signatures.
[[nodiscard]] inline bool reserve_buffer(sec_buffer_s& buffer, size_t size, void* (*take)(size_t) = malloc) {
    buffer.value = size <= longest_buffer ? take(size ? size : 1) : nullptr;
    buffer.length = buffer.value ? static_cast<qz_int32_t>(size) : 0;
    return buffer.value != nullptr;
}

// The same, with the bytes zero.
[[nodiscard]] inline bool allocate_buffer(sec_buffer_s& buffer, size_t size) {
    return reserve_buffer(buffer, size, [](size_t room) { return calloc(room, 1); });
}

inline void free_buffer(sec_buffer_s& buffer) {
    free(buffer.value);
    buffer = {};
}

inline void wipe_and_free_buffer(sec_buffer_s& buffer) {
    wipe(buffer.value, contents(buffer).size());
    free_buffer(buffer);
}

// A buffer that a scope owns unless it hands it on.
template <bool IsSecret>
struct ScopedBuffer : sec_buffer_s {
    ScopedBuffer() : sec_buffer_s{} {}
    explicit ScopedBuffer(sec_buffer_s taken) : sec_buffer_s{taken} {}
    ScopedBuffer(const ScopedBuffer&) = delete;
    ~ScopedBuffer() { IsSecret ? wipe_and_free_buffer(*this) : free_buffer(*this); }

    uint8_t* data() const { return static_cast<uint8_t*>(value); }
    sec_buffer_s release() { return std::exchange<sec_buffer_s>(*this, {}); }
};
using Buffer = ScopedBuffer<false>;
using Secret = ScopedBuffer<true>;  // wiped before it is freed

}  // namespace qz
