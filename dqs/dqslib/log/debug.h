// The debug log. Writing a line keeps errno and is no cancellation point.
#pragma once

#include <atomic>
#include <climits>

#include "common/thread_error.h"
#include "dqs/dqslib/locks/locks.h"
#include "pe_gs.h"

namespace qz::groups {

// Lets everything through until the environment has been read, so that a line that is off costs one comparison.
inline std::atomic<int> debuglvl = INT_MAX;

inline bool debugging(int level) {
    return __builtin_expect(level <= debuglvl.load(std::memory_order_relaxed), false) && pe_gs_debugging(level);
}

template <class... Inserts>
void debug(int level, const char* format, Inserts... inserts) {
    if (debugging(level)) pe_gs_debug(level, format, as_insert(inserts)...);
}

// A line about threads, which only dqslib_r has. The calling thread is its last insert.
template <class... Inserts>
void debug_thread(int level, const char* format, Inserts... inserts) {
    if (debugging(level) && thread_safe) pe_gs_debug(level, format, as_insert(inserts)..., thread_id());
}

}  // namespace qz::groups
