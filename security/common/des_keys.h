// What makes a DES key acceptable to both security libraries.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "common/bytes.h"

namespace qz::des {

constexpr size_t key_size = 8;

// The four weak and the six pairs of semi-weak keys of FIPS PUB 74, with odd parity.
constexpr uint64_t weak[] = {
    0x0101010101010101, 0xfefefefefefefefe, 0x1f1f1f1f0e0e0e0e, 0xe0e0e0e0f1f1f1f1,
    0x01fe01fe01fe01fe, 0xfe01fe01fe01fe01, 0x1fe01fe00ef10ef1, 0xe01fe01ff10ef10e,
    0x01e001e001f101f1, 0xe001e001f101f101, 0x1ffe1ffe0efe0efe, 0xfe1ffe1ffe0efe0e,
    0x011f011f010e010e, 0x1f011f010e010e01, 0xe0fee0fef1fef1fe, 0xfee0fee0fef1fef1,
};

constexpr uint8_t with_odd_parity(uint8_t byte) { return static_cast<uint8_t>(byte ^ (~std::popcount(byte) & 1)); }

inline void fix_parity(uint8_t* key) {
    for (uint8_t& byte : MutableBytes{key, key_size}) byte = with_odd_parity(byte);
}

inline bool has_odd_parity(const uint8_t* key) {
    bool odd = true;
    for (const uint8_t byte : Bytes{key, key_size}) odd &= byte == with_odd_parity(byte);
    return odd;
}

// Parity bits count, so fix them first.
inline bool is_weak(const uint8_t* key) {
    bool found = false;
    for (const uint64_t entry : weak) found |= entry == load_be<uint64_t>(key);
    return found;
}

// Draws with fill(key, key_size) until the key is acceptable.
template <class Fill>
void generate_key(uint8_t* key, Fill fill) {
    do {
        fill(key, key_size);
        fix_parity(key);
    } while (is_weak(key));
}

}  // namespace qz::des
