// The operators on single values. They trust the compiler for the operands' types, and are inline for the executor.
#pragma once

#include <climits>
#include <functional>

#include "utils/expr/values.h"

namespace qz::expr {

template <class T>
T number_in(const Node& node) {
    return load_as<T>(node.type(), node.p_value);
}

// Each of these calls the action with both operands converted to their common type.
template <class Action>
[[gnu::always_inline]] inline auto in_common_type(const Node& left, const Node& right, Action action) {
    return with_number_type(arith_casts(left.type(), right.type()),
                            [&]<class T>(T) { return action(number_in<T>(left), number_in<T>(right)); });
}

template <class Action>
auto in_common_integer_type(const Node& left, const Node& right, Action action) {
    return with_integer_type(arith_casts(left.type(), right.type()),
                             [&]<class T>(T) { return action(number_in<T>(left), number_in<T>(right)); });
}

// ---- Comparisons and logic ----

inline bool is_true(const Node& node) {
    // Other types are tested as a double. A large 64-bit integer may be rounded there, but a
    // nonzero one never becomes 0.
    if (node.type() == QZ_UINT32) [[likely]]
        return load<qz_uint32_t>(node.p_value) != 0;
    return number_in<qz_float64_t>(node) != 0;
}

inline bool op_lnot(const Node& operand) { return !is_true(operand); }
inline bool op_lor(const Node& left, const Node& right) { return is_true(left) || is_true(right); }
inline bool op_land(const Node& left, const Node& right) { return is_true(left) && is_true(right); }

inline bool op_eq_ss(const Node& left, const Node& right) {
    // Values that are not numbers are compared under the left operand's type alone, so the right
    // one must have the same layout.
    if (!is_numeric(left.type())) return records_equal(left.type(), left.p_value, right.p_value);
    return in_common_type(left, right, std::equal_to{});
}

// ---- Arithmetic ----

// Computes integers without a sign, where overflow is defined.
template <class Operation, class T, class... More>
T wrapping(Operation operation, T first, More... more) {
    if constexpr (std::is_integral_v<T>) {
        using Bits = std::make_unsigned_t<T>;
        // The cast back keeps the bits: for 32-bit signed integers, 2147483647 + 1 comes out as
        // -2147483648.
        return static_cast<T>(operation(static_cast<Bits>(first), static_cast<Bits>(more)...));
    } else {
        return operation(first, more...);
    }
}

// The result is stored in the common type of the operands, so the buffer must have room for that
// type and not just for the left operand's.
template <class Operation>
void arithmetic(const Node& left, const Node& right, void* result) {
    in_common_type(left, right, [&](auto a, auto b) { store(result, wrapping(Operation{}, a, b)); });
}

inline constexpr auto op_add = arithmetic<std::plus<>>;
inline constexpr auto op_sub = arithmetic<std::minus<>>;
inline constexpr auto op_mult = arithmetic<std::multiplies<>>;

// The processor traps when it divides the most negative integer by this.
template <class T>
bool is_minus_one(T divisor) {
    // For an unsigned type the same bits are its maximum, an ordinary divisor, so the test is
    // false there.
    return std::is_integral_v<T> && std::is_signed_v<T> && divisor == static_cast<T>(-1);
}

inline qz_int32_t op_div(const Node& left, const Node& right, void* result) {
    // A floating zero is refused too, and the result is left unwritten.
    if (!is_true(right)) return OB_EXPR_DIVISION_BY_ZERO;
    in_common_type(left, right,
                   [&](auto a, auto b) { store(result, is_minus_one(b) ? wrapping(std::negate{}, a) : a / b); });
    return 0;
}

inline void op_mod(const Node& left, const Node& right, void* result) {
    // A remainder by -1 is 0 in any case, and taking the shortcut avoids the same trap as in
    // division. A zero divisor also gives 0 here, where op_div returns an error code.
    in_common_integer_type(left, right,
                           [&]<class T>(T a, T b) { store<T>(result, b == 0 || is_minus_one(b) ? 0 : a % b); });
}

// The result keeps the operand's own type, so negating an unsigned 32-bit 1 gives 4294967295.
inline void op_minus(const Node& operand, void* result) {
    with_number_type(operand.type(),
                     [&]<class T>(T) { store(result, wrapping(std::negate{}, load<T>(operand.p_value))); });
}

// ---- Bits ----

inline void op_bcomp(const Node& operand, void* result) {
    with_integer_type(operand.type(), [&]<class T>(T) { store(result, ~load<T>(operand.p_value)); });
}

template <class Operation>
void bitwise(const Node& left, const Node& right, void* result) {
    in_common_integer_type(left, right, [&](auto a, auto b) { store(result, Operation{}(a, b)); });
}

inline constexpr auto op_bor = bitwise<std::bit_or<>>;
inline constexpr auto op_band = bitwise<std::bit_and<>>;
inline constexpr auto op_bxor = bitwise<std::bit_xor<>>;

// The left operand is shifted in its own type, and only then converted.
template <bool Leftwards>
void shift(const Node& left, const Node& right, void* result) {
    with_integer_type(left.type(), [&]<class T>(T) {
        constexpr qz_uint64_t width = sizeof(T) * CHAR_BIT;
        // Read as unsigned, a negative count becomes very large and is handled like any other
        // count that reaches the width.
        const auto count = number_in<qz_uint64_t>(right);
        const T value = load<T>(left.p_value);
        // C++ does not define a shift by the full width, so the right shift takes two steps. A
        // signed 32-bit -8 shifted right by 40 gives -1, as the sign fills every bit; an unsigned
        // value gives 0.
        const T all_shifted_out = Leftwards ? 0 : value >> (width - 1) >> 1;
        const T shifted = count >= width ? all_shifted_out : Leftwards ? value << count : value >> count;
        // Converting last means that bits already lost stay lost: an unsigned 32-bit 1 shifted
        // left by 32 is 0 even if the common type has 64 bits.
        do_arith_cast(left.type(), &shifted, arith_casts(left.type(), right.type()), result);
    });
}

inline constexpr auto op_lshf = shift<true>;
inline constexpr auto op_rshf = shift<false>;

}  // namespace qz::expr
