// A whole conversion: passes of two steps, into the pivot and out of it.
#pragma once

#include "utils/conversion/cursor.h"
#include "utils/conversion/handle.h"

namespace qz::conversion {

// One direction through one pivot.
struct Converter {
    bool from_utf8;
    size_t pivot_width;
    ob_cntr_ndx_t calls_counter;
    ob_cntr_ndx_t passes_counter;
    int (*to_pivot)(ob_iconv_t& handle, Cursor& at);
    // `settled`: the pivot text ends where an earlier run stopped, so no escape reaches beyond it.
    int (*from_pivot)(ob_iconv_t& handle, Cursor& at, bool settled);
};

// Checks and converts as the exported converters do, with their result and errno.
size_t run_converter(const Converter& converter, ob_iconv_t& handle, char** in, size_t* in_left, char** out,
                     size_t* out_left);

}  // namespace qz::conversion
