// Handling of key material.
#pragma once

#include <cstring>
#include <type_traits>

#include "common/bytes.h"

namespace qz {

inline void wipe(void* secret, size_t size) {
    if (secret) explicit_bzero(secret, size);
}

// Wipes a secret when the scope is left.
class Wipe {
public:
    Wipe(void* secret, size_t size) : secret_{secret}, size_{size} {}
    template <class T>
    explicit Wipe(T& secret) : Wipe{&secret, sizeof secret} {
        static_assert(std::is_trivially_copyable_v<T> && !std::is_pointer_v<T>);
    }
    Wipe(const Wipe&) = delete;
    ~Wipe() { wipe(secret_, size_); }

private:
    void* secret_;
    size_t size_;
};

// The time taken depends on the lengths alone.
inline bool equal_in_constant_time(Bytes a, Bytes b) {
    if (a.size() != b.size()) return false;
    unsigned difference = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        difference |= a[i] ^ b[i];
        asm("" : "+r"(difference));  // hides the value, so that the compiler cannot stop at the first difference
    }
    return difference == 0;
}

}  // namespace qz
