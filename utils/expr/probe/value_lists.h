// The probe's lists, each one allocation of the caller's. What makes one returns 0 or OB_EXPR_NO_MEMORY.
#pragma once

#include "utils/expr/context.h"

namespace qz::expr {

Values values_in(Form form, const ob_probe_result_t& list);

// Whether a list still holds the same integers in a type of higher rank, where a floating one rounds them otherwise.
bool lists_same_integers(const Values& ranges, qz_data_type_t type);

// Gives `target` the list of a constant's values, in the type in which they meet a variable of `opp_arg_type`.
qz_int32_t mk_list(Form form, const common_info_t& cm, const Node& constant, qz_data_type_t opp_arg_type, Node& target,
                   ob_list_type_t list_type);

// Gives it the inclusion list of the values for which "variable op constant" holds, op being <, >, <= or >=.
qz_int32_t mk_list_xx(const common_info_t& cm, const Node& constant, qz_data_type_t opp_arg_type, Node& target,
                      operators_t op);

// These look at the values only, and make an inclusion list.
using ProbeOperation = qz_int32_t(Form form, const common_info_t& cm, const ob_probe_result_t& left,
                                  const ob_probe_result_t& right, ob_probe_result_t** pp_result);
ProbeOperation union_probe, intersect_probe, difference_probe;

}  // namespace qz::expr
