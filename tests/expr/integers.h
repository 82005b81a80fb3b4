// Integers of the four types as a model sees them: an exact number and a type.
#pragma once

#include <algorithm>

#include "tests/expr/random.h"
#include "tests/expr/values.h"

namespace qz::test {

__extension__ using Exact = __int128;

// The codes ascend so that the greater of two is their common type.
inline qz_data_type_t integer_type(Dice& dice) { return dice.one_of({QZ_INT32, QZ_UINT32, QZ_INT64, QZ_UINT64}); }

inline qz_data_type_t array_of(qz_data_type_t type) { return qz_data_type_t(type - QZ_INT32 + QZ_INT32_ARRAY); }

template <class Use>
auto as_type(qz_data_type_t type, Exact number, Use use) {
    if (type == QZ_INT32) return use(static_cast<qz_int32_t>(number));
    if (type == QZ_UINT32) return use(static_cast<qz_uint32_t>(number));
    if (type == QZ_INT64) return use(static_cast<qz_int64_t>(number));
    return use(static_cast<qz_uint64_t>(number));
}

inline Exact converted(qz_data_type_t type, Exact number) {
    return as_type(type, number, [](auto typed) { return Exact{typed}; });
}
inline Value value_of(qz_data_type_t type, Exact number) {
    return as_type(type, number, [](auto typed) { return Value{typed}; });
}
inline std::string decimal(Exact number) {
    return (number < 0 ? "-" : "") + std::to_string(static_cast<qz_uint64_t>(number < 0 ? -number : number));
}

// Around these, one type or another wraps.
constexpr Exact edges[] = {0, Exact{1} << 31, -(Exact{1} << 31), Exact{1} << 32, Exact{1} << 63};

inline Exact near(Dice& dice, Exact edge, qz_data_type_t type) { return converted(type, edge + dice.below(7) - 3); }

}  // namespace qz::test
