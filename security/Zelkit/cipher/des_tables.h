// The tables of DES (FIPS 46-3) and the forms derived from them. Bits are numbered from 0, the most significant first.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

namespace qz::zelk::des {

constexpr size_t rounds = 16;
constexpr size_t boxes = 8;
constexpr size_t box_input_bits = 6;
constexpr size_t key_bits = 64;

// clang-format off
constexpr uint8_t PC1[] = {
    56, 48, 40, 32, 24, 16,  8,  0, 57, 49, 41, 33, 25, 17,  9,  1, 58, 50, 42, 34, 26, 18, 10,  2, 59, 51, 43, 35,
    62, 54, 46, 38, 30, 22, 14,  6, 61, 53, 45, 37, 29, 21, 13,  5, 60, 52, 44, 36, 28, 20, 12,  4, 27, 19, 11,  3,
};

constexpr uint8_t PC2[] = {
    13, 16, 10, 23,  0,  4,  2, 27, 14,  5, 20,  9, 22, 18, 11,  3, 25,  7, 15,  6, 26, 19, 12,  1,
    40, 51, 30, 36, 46, 54, 29, 39, 50, 44, 32, 47, 43, 48, 38, 55, 33, 52, 45, 41, 49, 35, 28, 31,
};

constexpr uint8_t TOTROT[rounds] = {1, 2, 4, 6, 8, 10, 12, 14, 15, 17, 19, 21, 23, 25, 27, 28};

constexpr uint8_t P[] = {
    15,  6, 19, 20, 28, 11, 27, 16,  0, 14, 22, 25,  4, 17, 30,  9,
     1,  7, 23, 13, 31, 26,  2,  8, 18, 12, 29,  5, 21, 10,  3, 24,
};

// The four rows of each S-box, one hexadecimal digit per column.
constexpr uint64_t box_rows[boxes][4] = {
    {0xe4d12fb83a6c5907, 0x0f74e2d1a6cb9538, 0x41e8d62bfc973a50, 0xfc8249175b3ea06d},
    {0xf18e6b34972dc05a, 0x3d47f28ec01a69b5, 0x0e7ba4d158c6932f, 0xd8a13f42b67c05e9},
    {0xa09e63f51dc7b428, 0xd709346a285ecbf1, 0xd6498f30b12c5ae7, 0x1ad069874fe3b52c},
    {0x7de3069a1285bc4f, 0xd8b56f03472c1ae9, 0xa690cb7df13e5284, 0x3f06a1d8945bc72e},
    {0x2c417ab6853fd0e9, 0xeb2c47d150fa3986, 0x421bad78f9c5630e, 0xb8c71e2d6f09a453},
    {0xc1af92680d34e75b, 0xaf427c9561de0b38, 0x9ef528c3704a1db6, 0x432c95fabe17608d},
    {0x4b2ef08d3c975a61, 0xd0b7491ae35c2f86, 0x14bdc37eaf680592, 0x6bd814a7950fe23c},
    {0xd2846fb1a93e50c7, 0x1fd8a374c56b0e92, 0x7b419ce206adf358, 0x21e74a8dfc90356b},
};
// clang-format on

// The outer two bits of the input choose the row, the inner four the column.
constexpr uint32_t box_output(size_t box, size_t input) {
    const size_t row = (input >> 4 & 2) | (input & 1);
    const size_t column = input >> 1 & 0xf;
    return box_rows[box][row] >> (60 - 4 * column) & 0xf;
}

constexpr uint32_t permute(uint32_t word) {
    uint32_t permuted = 0;
    for (const uint8_t bit : P) permuted = permuted << 1 | (word >> (31 - bit) & 1);
    return permuted;
}

using BoxTable = std::array<uint32_t, 1 << box_input_bits>;

// An S-box followed by P. The halves of a block are kept rotated left by one bit, which puts the input of every
// other box in the low bits of a byte; so are these words.
constexpr BoxTable permuted_box(size_t box) {
    BoxTable table{};
    for (size_t input = 0; input < table.size(); ++input) {
        table[input] = std::rotl(permute(box_output(box, input) << (28 - 4 * box)), 1);
    }
    return table;
}

constexpr BoxTable SP1 = permuted_box(0), SP2 = permuted_box(1), SP3 = permuted_box(2), SP4 = permuted_box(3);
constexpr BoxTable SP5 = permuted_box(4), SP6 = permuted_box(5), SP7 = permuted_box(6), SP8 = permuted_box(7);

// Side by side, so that a round finds all eight through one register.
alignas(64) constexpr std::array SP{SP1, SP2, SP3, SP4, SP5, SP6, SP7, SP8};

// The bit of the key that becomes the given bit of a round key.
constexpr size_t pcr(size_t round, size_t bit) {
    constexpr size_t half = std::size(PC1) / 2;
    return PC1[PC2[bit] / half * half + (PC2[bit] + TOTROT[round]) % half];
}

// Two words a round, with a byte for each box: the first word serves boxes 1, 3, 5 and 7, the second the others.
using RoundKeys = std::array<uint32_t, 2 * rounds>;

// For each bit of a key, the bits of the round keys that are copies of it.
alignas(64) constexpr auto copies_of_key_bit = [] {
    std::array<RoundKeys, key_bits> copies{};
    for (size_t round = 0; round < rounds; ++round) {
        for (size_t bit = 0; bit < std::size(PC2); ++bit) {
            const size_t box = bit / box_input_bits;
            const size_t place = 24 - 8 * (box / 2) + (box_input_bits - 1 - bit % box_input_bits);
            copies[pcr(round, bit)][2 * round + box % 2] |= uint32_t{1} << place;
        }
    }
    return copies;
}();

}  // namespace qz::zelk::des
