// Words of the mapped file that another process may read or write at any moment.
#pragma once

#include <cstdint>
#include <type_traits>

#include "common/bytes.h"

namespace qz::tr {

// Only a file that another writer laid out has misaligned words, for which there is no atomic access.
template <class T>
bool is_aligned(const void* word) {
    return reinterpret_cast<uintptr_t>(word) % alignof(T) == 0;
}

// Reads the word anew, and only once.
template <class T>
T load_shared(const void* word) {
    if (!is_aligned<T>(word)) [[unlikely]]
        return load<T>(word);
    T value;
    __atomic_load(static_cast<const T*>(word), &value, __ATOMIC_ACQUIRE);
    return value;
}

// Whoever sees the word, a reader now or a writer after a crash, also sees all that was stored before it.
template <class T>
void store_shared(void* word, std::type_identity_t<T> value) {
    if (!is_aligned<T>(word)) [[unlikely]]
        return store(word, value);
    __atomic_store(static_cast<T*>(word), &value, __ATOMIC_RELEASE);
}

}  // namespace qz::tr
