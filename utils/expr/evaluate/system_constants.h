// The built-in names. Their variable identifiers lie above those of any caller.
#pragma once

#include <string_view>

#include "qz_ob_expr.h"

namespace qz::expr {

constexpr qz_uint32_t first_system_constant = 0x80000000;
constexpr size_t system_constant_count = 2;

constexpr bool is_system_constant(qz_uint32_t variable_id) { return variable_id >= first_system_constant; }

bool find_system_constant(std::string_view name, ob_validate_data_t& found);
std::string_view system_constant_name(qz_uint32_t variable_id);

// The constants that one evaluation has fetched. They stay as they are until it releases them.
struct SysConstValues {
    unsigned fetched = 0;  // a bit for each
    qz_value_t values[system_constant_count];
};

// Fetches a constant unless that has been done, and stores where its value is. Returns 0 or an error id.
qz_int32_t resolve_sys_const(SysConstValues& held, qz_uint32_t variable_id, const void** p_value);
void release_sys_consts(SysConstValues& held);

}  // namespace qz::expr
