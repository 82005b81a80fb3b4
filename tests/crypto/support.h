// Bytes and refusals, as the crypto tests write them.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

#include "tests/support/allocations.h"
#include "tests/support/scratch.h"
#include "zelkit.h"

namespace qz::test {

inline unsigned char* raw(std::string& bytes) { return reinterpret_cast<unsigned char*>(bytes.data()); }
inline const unsigned char* raw(const std::string& bytes) {
    return reinterpret_cast<const unsigned char*>(bytes.data());
}

// The bytes first, first + 1, and so on.
inline std::string counting(size_t size, int first = 0) {
    std::string bytes;
    while (bytes.size() < size) bytes += static_cast<char>(first++);
    return bytes;
}

// A call that must return NULL or 0 and set that code.
struct Refusal {
    const char* what;
    int code;
    std::function<bool()> succeeds;
};

inline void expect_refusals(std::initializer_list<Refusal> refusals) {
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.what);
        Zelk_errno = 0;
        EXPECT_FALSE(refusal.succeeds());
        EXPECT_EQ(Zelk_errno, refusal.code);
    }
}

// Each allocation of the call fails in turn; it must then return NULL or 0 and set that code.
inline void expect_to_survive_lack_of_memory(const std::function<bool()>& succeeds, int code = ZELK_ERR_NO_MEMORY) {
    Zelk_errno = 0;
    const size_t failures = fail_each_allocation(std::cref(succeeds), [&](bool succeeded, bool failed) {
        EXPECT_NE(succeeded, failed);
        EXPECT_EQ(std::exchange(Zelk_errno, 0), failed ? code : 0);
    });
    EXPECT_GT(failures, 0U);
}

// Releases what a call has allocated and says whether there was anything.
inline bool freed(void* result) {
    const bool allocated = result != nullptr;
    free(result);
    return allocated;
}

}  // namespace qz::test
