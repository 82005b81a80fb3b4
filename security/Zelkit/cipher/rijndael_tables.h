// The tables of Rijndael, derived from the arithmetic of its field (FIPS 197).
#pragma once

#include <array>
#include <bit>
#include <cstdint>

namespace qz::zelk::rijndael {

using ByteTable = std::array<uint8_t, 256>;
// For each row, what a byte there adds to its column when it has been substituted and mixed.
using RoundTables = std::array<std::array<uint32_t, 256>, 4>;

constexpr uint8_t multiply(unsigned a, unsigned b) {
    constexpr unsigned field_polynomial = 0x11b;
    unsigned product = 0;
    for (; b != 0; b >>= 1) {
        if (b & 1) product ^= a;
        a = (a << 1) ^ (a >> 7) * field_polynomial;
    }
    return static_cast<uint8_t>(product);
}

template <size_t Count>
constexpr std::array<uint8_t, Count> powers_of(uint8_t base) {
    std::array<uint8_t, Count> powers{1};
    for (size_t i = 1; i < Count; ++i) powers[i] = multiply(powers[i - 1], base);
    return powers;
}

constexpr auto RCON = powers_of<30>(2);

constexpr uint8_t affine_map(uint8_t x) {
    return x ^ std::rotl(x, 1) ^ std::rotl(x, 2) ^ std::rotl(x, 3) ^ std::rotl(x, 4) ^ 0x63;
}

constexpr ByteTable S = [] {
    // 3 generates the field, so the inverse of 3^i is 3^(255 - i).
    const auto powers = powers_of<256>(3);
    ByteTable box{affine_map(0)};
    for (size_t i = 0; i < powers.size(); ++i) box[powers[i]] = affine_map(powers[powers.size() - 1 - i]);
    return box;
}();

constexpr ByteTable Si = [] {
    ByteTable box{};
    for (size_t i = 0; i < box.size(); ++i) box[S[i]] = static_cast<uint8_t>(i);
    return box;
}();

constexpr RoundTables round_tables(const ByteTable& box, const std::array<uint8_t, 4>& mix_column) {
    RoundTables tables{};
    for (size_t byte = 0; byte < box.size(); ++byte) {
        uint32_t column = 0;
        for (const uint8_t factor : mix_column) column = column << 8 | multiply(box[byte], factor);
        for (int row = 0; row < 4; ++row) tables[row][byte] = std::rotr(column, 8 * row);
    }
    return tables;
}

alignas(64) constexpr RoundTables E = round_tables(S, {2, 1, 1, 3});
alignas(64) constexpr RoundTables D = round_tables(Si, {14, 9, 13, 11});

}  // namespace qz::zelk::rijndael
