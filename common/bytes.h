// The one reader and the one writer of files, tokens and messages. Both remember their first failure,
// so a parser reads straight through and checks once.
#pragma once

#include <bit>
#include <concepts>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <type_traits>

namespace qz {

using Bytes = std::span<const uint8_t>;
using MutableBytes = std::span<uint8_t>;

inline Bytes bytes_at(const void* data, size_t size) { return {static_cast<const uint8_t*>(data), size}; }
inline MutableBytes mutable_bytes_at(void* data, size_t size) { return {static_cast<uint8_t*>(data), size}; }
inline Bytes bytes_of(std::string_view text) { return bytes_at(text.data(), text.size()); }
inline Bytes bytes_with_nul(const char* text) { return bytes_at(text, strlen(text) + 1); }
inline std::string_view text_of(Bytes bytes) { return {reinterpret_cast<const char*>(bytes.data()), bytes.size()}; }

// The text in a fixed-width field, which has no NUL when it is full.
inline std::string_view text_in_field(std::span<const char> field) {
    return {field.data(), strnlen(field.data(), field.size())};
}

// Converts between the host's byte order and most significant byte first, in either direction.
template <std::unsigned_integral T>
constexpr T big_endian(T value) {
    if constexpr (std::endian::native == std::endian::big || sizeof(T) == 1) {
        return value;
    } else if constexpr (sizeof(T) == 2) {
        return __builtin_bswap16(value);
    } else if constexpr (sizeof(T) == 4) {
        return __builtin_bswap32(value);
    } else {
        return __builtin_bswap64(value);
    }
}

// Unaligned access to memory whose bounds the caller has established.
template <class T>
T load(const void* from) {
    static_assert(std::is_trivially_copyable_v<T>);
    T value;
    memcpy(&value, from, sizeof value);
    return value;
}

template <class T>
void store(void* into, const T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    memcpy(into, &value, sizeof value);
}

template <std::unsigned_integral T>
T load_be(const void* from) {
    return big_endian(load<T>(from));
}

template <std::unsigned_integral T>
void store_be(void* into, T value) {
    store(into, big_endian(value));
}

// Rounds up to a multiple of `unit`.
template <std::unsigned_integral T>
constexpr T round_up(T value, std::type_identity_t<T> unit) {
    return (value + unit - 1) / unit * unit;
}

// After a read past the end every read gives zero or nothing, and ok() is false.
class ByteReader {
public:
    explicit ByteReader(Bytes bytes) : bytes_{bytes} {}

    bool ok() const { return ok_; }
    size_t offset() const { return offset_; }
    size_t remaining() const { return bytes_.size() - offset_; }

    // Marks the input as malformed for a reason of the parser's own.
    void fail() {
        ok_ = false;
        offset_ = bytes_.size();
    }

    Bytes take(size_t count) {
        if (count > remaining()) fail();
        if (!ok_) return {};
        offset_ += count;
        return bytes_.subspan(offset_ - count, count);
    }

    Bytes rest() { return take(remaining()); }
    void skip(size_t count) { take(count); }

    void seek(size_t offset) {
        offset_ = 0;
        if (ok_) return skip(offset);
        fail();
    }

    // A plain value in the host's layout and byte order.
    template <class T>
    T native() {
        const Bytes field = take(sizeof(T));
        return field.empty() ? T{} : load<T>(field.data());
    }

    uint8_t u8() { return native<uint8_t>(); }
    uint16_t be16() { return big_endian(native<uint16_t>()); }
    uint32_t be32() { return big_endian(native<uint32_t>()); }
    uint64_t be64() { return big_endian(native<uint64_t>()); }

private:
    Bytes bytes_;
    size_t offset_ = 0;
    bool ok_ = true;
};

// Fills memory that the caller has sized. What does not fit is not written, and ok() is false.
class ByteWriter {
public:
    explicit ByteWriter(MutableBytes room) : room_{room} {}

    bool ok() const { return ok_; }
    size_t size() const { return size_; }
    size_t remaining() const { return room_.size() - size_; }
    MutableBytes written() const { return room_.first(size_); }

    // The next `count` bytes, left as they are for the caller to fill.
    MutableBytes claim(size_t count) {
        if (count > remaining()) ok_ = false;
        if (!ok_) return {};
        size_ += count;
        return room_.subspan(size_ - count, count);
    }

    void bytes(Bytes from) {
        const MutableBytes into = claim(from.size());
        if (!into.empty()) memcpy(into.data(), from.data(), from.size());
    }

    void zeros(size_t count) {
        const MutableBytes into = claim(count);
        if (!into.empty()) memset(into.data(), 0, count);
    }

    // A plain value in the host's layout and byte order.
    template <class T>
    void native(const T& value) {
        static_assert(std::is_trivially_copyable_v<T>);
        bytes(bytes_at(&value, sizeof value));
    }

    void text(std::string_view characters) { bytes(bytes_of(characters)); }
    void u8(uint8_t value) { native(value); }
    void be16(uint16_t value) { native(big_endian(value)); }
    void be32(uint32_t value) { native(big_endian(value)); }
    void be64(uint64_t value) { native(big_endian(value)); }

private:
    MutableBytes room_;
    size_t size_ = 0;
    bool ok_ = true;
};

}  // namespace qz
