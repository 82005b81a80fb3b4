// Reads the strings of a constant list as binaries or as handles. Each returns 0 or an error id that it has recorded.
#pragma once

#include "utils/expr/values.h"

namespace qz::expr {

qz_int32_t convert_sa2ba(Form form, Node& strings);
qz_int32_t convert_sa2ra(Form form, Node& strings);

}  // namespace qz::expr
