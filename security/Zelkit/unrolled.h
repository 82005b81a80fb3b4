// Loops whose index is a constant in each pass, so that small arrays live in registers.
#pragma once

#include <cstddef>
#include <utility>

namespace qz::zelk {

template <class Pass, size_t... Index>
[[gnu::always_inline]] inline void unrolled(Pass pass, std::index_sequence<Index...>) {
    (pass(std::integral_constant<size_t, Index>{}), ...);
}

template <size_t Count, class Pass>
[[gnu::always_inline]] inline void unrolled(Pass pass) {
    unrolled(pass, std::make_index_sequence<Count>{});
}

}  // namespace qz::zelk
