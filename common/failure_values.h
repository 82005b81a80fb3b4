// What catopen, iconv_open and iconv return when they fail.
#pragma once

#include <iconv.h>
#include <nl_types.h>

namespace qz {

inline nl_catd no_catalog() { return reinterpret_cast<nl_catd>(-1); }
inline iconv_t no_converter() { return reinterpret_cast<iconv_t>(-1); }
constexpr size_t iconv_failure = static_cast<size_t>(-1);

}  // namespace qz
