// Reading and writing the fields of key blobs.
#pragma once

#include "common/bytes.h"
#include "security/Zelkit/bignum/workspace.h"

namespace qz::zelk {

constexpr int32_t largest_key_size = UINT16_MAX;

// A number behind a length byte.
inline Bytes prefixed(const uint8_t* field) { return {field + 1, *field}; }

// A blob comes without a length: the caller vouches for the sizes that it states.
struct Blob {
    explicit Blob(const uint8_t* bytes)
        : type{*bytes}, bits{load_be<uint16_t>(bytes + 1)}, next{bytes + ZELK_BLOB_HEADER_SIZE} {}

    size_t modulus_size() const { return ZELK_MODULUS_SIZE(bits); }
    Bytes take(size_t size) { return {std::exchange(next, next + size), size}; }
    Bytes take_prefixed() { return take(take(1)[0]); }

    uint8_t type;
    uint16_t bits;
    const uint8_t* next;
};

constexpr size_t digits_for_bytes(size_t size) { return digits_for_bits(8 * size); }

// Room for any number behind a length byte.
constexpr size_t prefixed_digits = digits_for_bytes(UINT8_MAX);

// The working number has room for the field.
inline bignum_t read_number(Bytes field, bignum_t& number) {
    return bn_fromData(1, field.data(), static_cast<int32_t>(field.size()), &number);
}

// The number fits the field. Returns the size of that.
inline int write_number(MutableBytes field, bignum_tc number) {
    return bn_toData(number, field.data(), static_cast<int32_t>(field.size()), 1);
}

// Makes a blob in the caller's room, or else in new memory that is released again unless the blob is finished.
class NewBlob {
public:
    NewBlob(uint8_t* given, size_t size) : bytes_{room_for(given, size)}, size_{size}, own_{given ? nullptr : bytes_} {}

    explicit operator bool() const { return bytes_; }
    ByteWriter fields() const { return ByteWriter{{bytes_ + ZELK_BLOB_HEADER_SIZE, size_ - ZELK_BLOB_HEADER_SIZE}}; }

    uint8_t* finish(int type, int32_t bits) {
        ByteWriter header{{bytes_, size_}};
        header.u8(static_cast<uint8_t>(type));
        header.be16(static_cast<uint16_t>(bits));
        static_cast<void>(own_.release());
        return bytes_;
    }

private:
    uint8_t* bytes_;
    size_t size_;
    Owned<uint8_t> own_;
};

}  // namespace qz::zelk
