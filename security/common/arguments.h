// How both security libraries judge an argument and show it in a message.
#pragma once

#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "common/text.h"
#include "qz.h"

namespace qz {

// An argument as a message shows it: a string by its address.
template <class T>
auto shown(T argument) {
    if constexpr (std::is_pointer_v<T>) {
        return static_cast<const void*>(argument);
    } else {
        return argument;
    }
}

// A size as a message shows it.
inline qz_int32_t shown_size(int64_t size) { return static_cast<qz_int32_t>(std::min<int64_t>(size, INT32_MAX)); }

}  // namespace qz
