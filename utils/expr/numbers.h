// Numbers whose type is known only at run time.
#pragma once

#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#include "utils/expr/types.h"

namespace qz::expr {

// A caller's packed values may lie at any address.
template <class T>
T load(const void* source) {
    T value;
    memcpy(&value, source, sizeof value);
    return value;
}

template <class T>
void store(void* target, T value) {
    memcpy(target, &value, sizeof value);
}

template <class T>
constexpr qz_data_type_t data_type_of = std::is_same_v<T, qz_int32_t>     ? QZ_INT32
                                        : std::is_same_v<T, qz_uint32_t>  ? QZ_UINT32
                                        : std::is_same_v<T, qz_int64_t>   ? QZ_INT64
                                        : std::is_same_v<T, qz_uint64_t>  ? QZ_UINT64
                                        : std::is_same_v<T, qz_float32_t> ? QZ_FLOAT32
                                                                          : QZ_FLOAT64;

// Each of these calls the action with a zero of the type that the code stands for.
template <class Action>
[[gnu::always_inline]] inline auto with_integer_type(qz_data_type_t type, Action action) {
    if (type == QZ_INT32) return action(qz_int32_t{});
    if (type == QZ_UINT32) return action(qz_uint32_t{});
    return type == QZ_INT64 ? action(qz_int64_t{}) : action(qz_uint64_t{});
}

template <class Action>
[[gnu::always_inline]] inline auto with_number_type(qz_data_type_t type, Action action) {
    if (type < QZ_FLOAT32) return with_integer_type(type, action);
    return type == QZ_FLOAT32 ? action(qz_float32_t{}) : action(qz_float64_t{});
}

// As static_cast, but a floating value beyond an integer type stops at its limit, and a NaN gives 0.
// Only QZ_UINT32 takes the low bits of the 64-bit integer instead.
template <class To, class From>
To converted(From value) {
    using Limits = std::numeric_limits<To>;
    if constexpr (std::is_integral_v<From> || std::is_floating_point_v<To>) {
        return static_cast<To>(value);
    } else if constexpr (std::is_same_v<To, qz_uint32_t>) {
        return static_cast<To>(converted<qz_int64_t>(value));
    } else {
        if (std::isnan(value)) return 0;
        if (value <= static_cast<From>(Limits::min())) return Limits::min();
        return value >= static_cast<From>(Limits::max()) ? Limits::max() : static_cast<To>(value);
    }
}

// Out of line, so that the usual case of equal types stays a single load.
template <class T>
[[gnu::noinline]] T load_converted(qz_data_type_t type, const void* source) {
    return with_number_type(type, [&]<class From>(From) { return converted<T>(load<From>(source)); });
}

template <class T>
T load_as(qz_data_type_t type, const void* source) {
    return type == data_type_of<T> ? load<T>(source) : load_converted<T>(type, source);
}

// Writes nothing unless both types are numeric.
inline void do_arith_cast(qz_data_type_t source_type, const void* p_source, qz_data_type_t target_type,
                          void* p_target) {
    if (!is_numeric(source_type) || !is_numeric(target_type)) return;
    with_number_type(target_type, [&]<class T>(T) { store(p_target, load_as<T>(source_type, p_source)); });
}

// Holds a value of any integer type, and the difference of two.
using WideInteger = __int128;

inline WideInteger load_wide(qz_data_type_t type, const void* source) {
    return with_integer_type(type, [&]<class T>(T) { return WideInteger{load<T>(source)}; });
}

template <class T>
bool is_whole(T value) {
    if constexpr (std::is_floating_point_v<T>) return std::trunc(value) == value;
    return true;
}

}  // namespace qz::expr
