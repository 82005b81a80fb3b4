// A growing array for process-wide tables. Unlike Vector it has no destructor, since threads outlive exit handlers.
#pragma once

#include <cstdlib>
#include <type_traits>
#include <utility>

namespace qz::groups {

template <class T>
struct Table {
    static_assert(std::is_trivially_copyable_v<T>);

    T* items = nullptr;
    size_t size = 0;
    size_t capacity = 0;

    T* begin() const { return items; }
    T* end() const { return items + size; }

    // Makes room for `more` items: by `step`, which is at least that, if it has to grow. Failure changes nothing.
    [[nodiscard]] bool make_room(size_t more, size_t step) {
        if (more <= capacity - size) return true;
        void* larger = realloc(items, (capacity + step) * sizeof(T));
        if (!larger) return false;
        items = static_cast<T*>(larger);
        capacity += step;
        return true;
    }

    // There must be room.
    T& add(const T& item) { return items[size++] = item; }

    void release() { free(std::exchange(*this, {}).items); }
};

}  // namespace qz::groups
