// The units of the system's clocks.
#pragma once

namespace qz {

constexpr long nanoseconds_per_microsecond = 1'000;
constexpr long microseconds_per_second = 1'000'000;
constexpr long nanoseconds_per_second = 1'000'000'000;

}  // namespace qz
