// Building lists from the values of two operands. Numbers make a range list in the given type; strings, binaries and
// handles make an array in the order met, with copies of them behind its slots and without the absent ones.
#pragma once

#include "utils/expr/context.h"

namespace qz::expr {

// The bytes that a list needs behind its slots for a value, or for the elements of an array, of that type.
size_t sizeValue(const void* value, qz_data_type_t type);
size_t sizeArray(Form form, const void* array, qz_data_type_t type);

// The bytes that any of the three operations below may need.
size_t list_room(const expr_funcs_t& funcs, const Values& left, const Values& right);

// Each returns the bytes it used. Only `unite` takes numbers that are not yet a range list.
size_t unite(const Values& left, const Values& right, qz_data_type_t type, void* array);
size_t intersect(const Values& left, const Values& right, qz_data_type_t type, void* array);
size_t subtract(const Values& left, const Values& right, qz_data_type_t type, void* array);

// After an array of this type has moved along with the records it refers to: points its slots at them again.
void repoint_list(Form form, void* array, qz_data_type_t type, uintptr_t distance);

// The operator ",": builds the list in the scratch buffer. Returns 0 or OB_EXPR_NO_MEMORY.
qz_int32_t list_op(Form form, common_info_t& cm, const Node& left, const Node& right, size_t* p_length);

constexpr size_t range_size = array_size(2);

// The operator "..": builds a range list of one pair. Returns 0 or OB_EXPR_BAD_RANGE.
extern "C" qz_int32_t range_op(common_info_t* p_info, const void* p_left_value, qz_data_type_t left_type,
                               const void* p_right_value, qz_data_type_t right_type, void* p_result,
                               qz_data_type_t result_type);

}  // namespace qz::expr
