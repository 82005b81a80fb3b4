/*
 * Compares strings up to their NUL, binaries by length and bytes, and any other type as resource
 * handles; with_equality keeps numbers away from here.
 */
#include "utils/expr/values.h"

const qz_int64_t ob_int64_max = INT64_MAX;
const qz_int64_t ob_int64_min = INT64_MIN;
const qz_uint64_t ob_uint64_max = UINT64_MAX;

namespace qz::expr {

bool records_equal(qz_data_type_t type, const void* a, const void* b) {
    if (type == QZ_CHAR_PTR) return strcmp(as_string(a), as_string(b)) == 0;
    if (type == QZ_BINARY_PTR) return as_binary(a) == as_binary(b);
    const qz_resource_handle_t first = as_handle(a), second = as_handle(b);
    return ob_rsrcs_are_same_1(&first, &second) != 0;
}

}  // namespace qz::expr
