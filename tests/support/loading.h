// Loading code in a forked child. Link with qz_ob.
#pragma once

#include <gtest/gtest.h>

#include "qz_ob.h"

namespace qz::test {

// Loads the system's converter of a code set that no test opens in its own process, and may unload it again.
inline void open_and_close_converter() {
    ob_iconv_t* handle = nullptr;
    ASSERT_EQ(ob_iconv_open_1("ISO-8859-7", 0, &handle), 0);
    ob_iconv_close_1(handle);
}

}  // namespace qz::test
