// Filters on the system calls of the calling process. None can be lifted again, so they are for a test's child.
#pragma once

#include <sys/syscall.h>

#include <cstdint>

namespace qz::test {

struct FailingCall {
    uint32_t number;  // SYS_...
    uint32_t error;
    // It fails only while its fourth argument is in this range: the offset of a pwrite, the flags of an mmap.
    uint32_t lowest = 0;
    uint32_t highest = UINT32_MAX;
};
void make_fail(const FailingCall& call);

// Any system call but the exit kills the process, except for the clock's: some machines have no clock without one.
void forbid_system_calls();

}  // namespace qz::test
