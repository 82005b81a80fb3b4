// Selects elements of arrays and fields of structured data.
#pragma once

#include "utils/expr/values.h"

namespace qz::expr {

// A negative index comes out too large for any array.
inline qz_uint64_t index_value(const Node& index) { return load_as<qz_uint64_t>(index.type(), index.p_value); }

// Each of these sets the node's value, and returns 0 or the code for what is not there.
qz_int32_t select_element(Form form, const Node& array, const Node& index, Node& node);
qz_int32_t select_field(Form form, const Node& datum, const Node& field, Node& node);

// Narrows a variable's value by the selections that were folded into it.
qz_int32_t get_value(Form form, Node& variable);

}  // namespace qz::expr
