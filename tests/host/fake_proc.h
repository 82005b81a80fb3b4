// A /proc of a test's own making.
#pragma once

#include <sys/mount.h>

#include "tests/support/scratch.h"

namespace qz::test {

// An empty /proc for the test to fill. The real one comes back, since the sanitizers read it at exit.
struct FakeProc {
    FakeProc() { mount_small_file_system("/proc", 16 << 20); }
    FakeProc(const FakeProc&) = delete;
    ~FakeProc() { umount2("/proc", MNT_DETACH); }
};

}  // namespace qz::test
