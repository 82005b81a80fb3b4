// What the language needs to know about a data type.
#pragma once

#include <algorithm>

#include "qz_ob.h"
#include "qz_ob_expr.h"

namespace qz::expr {

inline bool has_characteristic(qz_data_type_t type, unsigned bit) {
    return type < QZ_DATA_TYPE_COUNT && (ob_dtc_table_1[type] & bit) != 0;
}
inline bool is_by_reference(qz_data_type_t type) { return has_characteristic(type, OB_DTC_BY_REFERENCE); }
inline bool is_array(qz_data_type_t type) { return has_characteristic(type, OB_DTC_ARRAY); }

constexpr bool is_numeric(qz_data_type_t type) { return type >= QZ_INT32 && type <= QZ_FLOAT64; }
constexpr bool is_floating(qz_data_type_t type) { return type == QZ_FLOAT32 || type == QZ_FLOAT64; }
constexpr bool is_signed_integer(qz_data_type_t type) { return type == QZ_INT32 || type == QZ_INT64; }
constexpr bool is_unsigned(qz_data_type_t type) { return type == QZ_UINT32 || type == QZ_UINT64; }

// The type of an array's elements; any other type is its own.
inline qz_data_type_t base_type(qz_data_type_t type) { return is_array(type) ? ob_dtc_base_types_1[type] : type; }

// The type of an array of such elements; an array type is its own.
constexpr qz_data_type_t array_types(qz_data_type_t type) {
    if (type >= QZ_INT32 && type <= QZ_SD_PTR) return static_cast<qz_data_type_t>(type + (QZ_INT32_ARRAY - QZ_INT32));
    return type >= QZ_INT32_ARRAY && type <= QZ_SD_PTR_ARRAY ? type : QZ_UNKNOWN;
}

// The type in which two numbers meet. The codes of the numeric types ascend by rank.
constexpr qz_data_type_t arith_casts(qz_data_type_t left, qz_data_type_t right) { return std::max(left, right); }

// Whether values, or the elements of arrays, of the two types can be compared.
inline bool are_alike(qz_data_type_t left, qz_data_type_t right) {
    return is_numeric(base_type(left)) ? is_numeric(base_type(right)) : base_type(left) == base_type(right);
}

// The element type of a list that holds the values of two operands.
inline qz_data_type_t common_base_type(qz_data_type_t left, qz_data_type_t right) {
    return is_numeric(base_type(left)) ? arith_casts(base_type(left), base_type(right)) : base_type(left);
}

}  // namespace qz::expr
