// Equality, contains-any and contains-all where an operand is an array (a) or a range list (r).
#pragma once

#include "utils/expr/context.h"

namespace qz::expr {

// These choose among the rules below by the kinds of the operands.
bool operands_equal(const expr_funcs_t& funcs, const Node& left, const Node& right);
bool contains_any(const expr_funcs_t& funcs, const Node& left, const Node& right);
bool contains_all(const expr_funcs_t& funcs, const Node& left, const Node& right);

// The same values in the same order. A range stands for its low bound and each step of 1 up to its high one.
bool op_eq_aa(const Values& left, const Values& right);
bool op_eq_sr(const Values& scalar, const Values& ranges);
bool op_eq_ar(const Values& array, const Values& ranges);
bool op_eq_rr(const Values& left, const Values& right);

// Some value is in both.
bool op_cany_aa(const Values& left, const Values& right);
bool op_cany_ar(const Values& array, const Values& ranges);
bool op_cany_rr(const Values& left, const Values& right);

// Every value of the second is in the first.
bool op_call_aa(const Values& left, const Values& right);
bool op_call_ra(const Values& ranges, const Values& array);
bool op_call_ar(const Values& array, const Values& ranges);
bool op_call_rr(const Values& left, const Values& right);

}  // namespace qz::expr
