// The tables of Rijndael, derived from the arithmetic of its field (FIPS 197).
#pragma once

#include <array>
#include <bit>
#include <cstdint>

namespace qz::zelk::rijndael {

using ByteTable = std::array<uint8_t, 256>;
using RoundTable = std::array<uint32_t, 256>;
using RoundTables = std::array<RoundTable, 4>;
using Factors = std::array<uint8_t, 4>;  // the first column of a matrix that mixes columns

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

// What a byte in that row adds to its column when it has been substituted and mixed.
constexpr RoundTable round_table(const ByteTable& box, const Factors& mixing, int row) {
    RoundTable table{};
    for (size_t byte = 0; byte < box.size(); ++byte) {
        uint32_t column = 0;
        for (const uint8_t factor : mixing) column = column << 8 | multiply(box[byte], factor);
        table[byte] = std::rotr(column, 8 * row);
    }
    return table;
}

constexpr Factors mix{2, 1, 1, 3};
constexpr RoundTable E1 = round_table(S, mix, 0), E2 = round_table(S, mix, 1);
constexpr RoundTable E3 = round_table(S, mix, 2), E4 = round_table(S, mix, 3);

constexpr Factors unmix{14, 9, 13, 11};
constexpr RoundTable D1 = round_table(Si, unmix, 0), D2 = round_table(Si, unmix, 1);
constexpr RoundTable D3 = round_table(Si, unmix, 2), D4 = round_table(Si, unmix, 3);

// Side by side, so that a round finds all four through one register.
alignas(64) constexpr RoundTables encryption_tables{E1, E2, E3, E4};
alignas(64) constexpr RoundTables decryption_tables{D1, D2, D3, D4};

}  // namespace qz::zelk::rijndael
