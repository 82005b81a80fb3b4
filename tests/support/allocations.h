// Counts and fails the calling thread's calls of malloc, calloc and realloc.
// Keep expectations outside the watched call: they allocate too.
#pragma once

#include <cstddef>

namespace qz::test {

// From now on the allocation with that number (1 is the next; 0 is none) fails.
void watch_allocations(size_t failing);
// Returns how many were asked for.
size_t stop_watching_allocations();

template <class Call>
size_t count_allocations(Call call) {
    watch_allocations(0);
    call();
    return stop_watching_allocations();
}

// Runs `call` with its first allocation failing, then its second, and so on until none does.
// After each run, check(result, failed) is told whether one failed. Returns the number of failed runs.
template <class Call, class Check>
size_t fail_each_allocation(Call call, Check check) {
    for (size_t failing = 1;; ++failing) {
        watch_allocations(failing);
        auto result = call();
        const bool failed = stop_watching_allocations() >= failing;
        check(result, failed);
        if (!failed) return failing - 1;
    }
}

}  // namespace qz::test
