// Comparisons of two numbers: a routine for each operator and pair of types, of which the compiler picks one.
#pragma once

#include <array>
#include <optional>

#include "utils/expr/operators.h"

namespace qz::expr {

using Comparison = bool (*)(const void* left, const void* right);

constexpr size_t relation_count = 6;
constexpr size_t number_type_count = QZ_FLOAT64 - QZ_INT32 + 1;

extern const std::array<Comparison, relation_count * number_type_count * number_type_count> comparisons;

// The index of the routine, if the operator is a comparison and both types are numeric.
std::optional<qz_uint16_t> find_comparison(operators_t op, qz_data_type_t left, qz_data_type_t right);

}  // namespace qz::expr
