// Estimates entropy from symbol counts, in thousandths of a bit.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <span>

namespace qz::zelk::entropy {

constexpr uint32_t one_bit = 1000;
constexpr int mantissa_bits = 6;

// For 1 <= x < 2. Each squaring moves the next binary place of the logarithm in front of the point.
constexpr double fractional_log2(double x) {
    double logarithm = 0;
    for (double place = 0.5; place > 1e-9; place /= 2) {
        x *= x;
        if (x < 2) continue;
        x /= 2;
        logarithm += place;
    }
    return logarithm;
}

constexpr auto logtab = [] {
    std::array<uint16_t, 1 << mantissa_bits> table{};
    for (unsigned i = 0; i < table.size(); ++i) {
        const auto halves = static_cast<unsigned>(2 * one_bit * fractional_log2(1 + 1.0 * i / table.size()));
        table[i] = static_cast<uint16_t>((halves + 1) / 2);
    }
    return table;
}();
static_assert(logtab[1] == 22 && logtab[3] == 66 && logtab[62] == 977 && logtab[63] == 989);

constexpr uint32_t log2(uint32_t value) {
    if (value == 0) return 0;
    const uint32_t exponent = std::bit_width(value) - 1;
    return one_bit * exponent + logtab[(uint64_t{value} << mantissa_bits >> exponent) - logtab.size()];
}

constexpr uint32_t estimate(std::span<const uint32_t> counts, uint32_t samples) {
    uint32_t sum = 0;
    for (const uint32_t count : counts) sum += (log2(samples) - log2(count)) * count;
    return sum;
}

}  // namespace qz::zelk::entropy
