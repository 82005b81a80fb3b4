// Text that a handle would leave as it is, and so need not convert.
#pragma once

#include "utils/conversion/cursor.h"
#include "utils/conversion/handle.h"

namespace qz::conversion {

bool passes_through(const ob_iconv_t& handle, Bytes text);

// The step for such text: copies as many whole characters as fit.
int copy_through(const ob_iconv_t& handle, Cursor& at);

}  // namespace qz::conversion
