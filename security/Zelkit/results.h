// How a call reports failure, and where it puts its result.
#pragma once

#include <cstddef>
#include <cstdlib>

#include "zelkit.h"

namespace qz::zelk {

// Records why a call fails and gives the result that says so: NULL, 0 or false.
template <class Result = std::nullptr_t>
Result fail(int code) {
    Zelk_errno = code;
    return Result();
}

// The caller's room for a result, or else new room for `count` elements.
template <class T>
T* room_for(T* given, size_t count) {
    T* const room = given ? given : static_cast<T*>(malloc(count * sizeof(T)));
    return room ? room : fail(ZELK_ERR_NO_MEMORY);
}

}  // namespace qz::zelk
