// Owned memory. All of it comes from malloc: callers release what they are handed with free, and
// running out is a result, never an exception.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>

namespace qz {

struct Free {
    void operator()(const void* block) const { free(const_cast<void*>(block)); }
};
template <class T>
using Owned = std::unique_ptr<T, Free>;

// `count` zero-filled plain objects, or null.
template <class T>
[[nodiscard]] Owned<T> allocate(size_t count = 1) {
    static_assert(std::is_trivially_destructible_v<T>);
    return Owned<T>{static_cast<T*>(calloc(std::max<size_t>(count, 1), sizeof(T)))};
}

// A NUL-terminated copy, or null.
[[nodiscard]] inline Owned<char> copy_text(std::string_view text) {
    auto copy = allocate<char>(text.size() + 1);
    if (copy) text.copy(copy.get(), text.size());
    return copy;
}

// A growing array of plain objects. The first `InPlace` of them need no allocation.
template <class T, size_t InPlace = 0>
class Vector {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    constexpr Vector() {}
    Vector(const Vector&) = delete;
    Vector& operator=(const Vector&) = delete;
    ~Vector() { free(heap_); }

    T* data() { return heap_ ? heap_ : reinterpret_cast<T*>(in_place_); }
    const T* data() const { return heap_ ? heap_ : reinterpret_cast<const T*>(in_place_); }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    T* begin() { return data(); }
    T* end() { return data() + size_; }
    const T* begin() const { return data(); }
    const T* end() const { return data() + size_; }
    T& operator[](size_t index) { return data()[index]; }
    const T& operator[](size_t index) const { return data()[index]; }
    T& back() { return data()[size_ - 1]; }
    void pop_back() { --size_; }
    void truncate(size_t size) { size_ = std::min(size_, size); }

    // Each of these returns false, and changes nothing, when memory runs out.
    [[nodiscard]] bool reserve(size_t wanted) { return wanted <= capacity_ || grow(wanted); }

    // New elements are left uninitialised.
    [[nodiscard]] bool resize(size_t size) {
        if (!reserve(size)) return false;
        size_ = size;
        return true;
    }

    [[nodiscard]] bool push_back(T value) {
        if (!resize(size_ + 1)) return false;
        back() = value;
        return true;
    }

    [[nodiscard]] bool append(std::span<const T> values) {
        if (!resize(size_ + values.size())) return false;
        std::copy(values.begin(), values.end(), end() - values.size());
        return true;
    }

private:
    bool grow(size_t wanted) {
        const size_t capacity = std::max(wanted, 2 * capacity_);
        if (capacity > PTRDIFF_MAX / sizeof(T)) return false;
        void* larger = realloc(heap_, capacity * sizeof(T));
        if (!larger) return false;
        if (InPlace != 0 && !heap_) memcpy(larger, in_place_, size_ * sizeof(T));
        heap_ = static_cast<T*>(larger);
        capacity_ = capacity;
        return true;
    }

    T* heap_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = InPlace;
    alignas(T) unsigned char in_place_[std::max<size_t>(InPlace * sizeof(T), 1)];
};

}  // namespace qz
