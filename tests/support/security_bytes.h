// Bytes as the tests of both security libraries put them together.
#pragma once

#include <string>

#include "qz_sec.h"

namespace qz::test {

// Most significant byte first.
inline std::string word(uint32_t value) {
    return {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
}

inline sec_buffer_s buffer_over(std::string_view bytes) {
    return {static_cast<qz_int32_t>(bytes.size()), const_cast<char*>(bytes.data())};
}

}  // namespace qz::test
