// Waiting for the lock of a lock file. The lock belongs to the descriptor that the caller opened, so it keeps out
// other processes and this process's other threads alike; the mutex beside each lock file still lets only one
// thread of the process at a time open it and wait.
#pragma once

#include <fcntl.h>

#include <utility>

#include "common/file.h"

namespace qz::node {

// Waits for F_RDLCK or F_WRLCK, which is a cancellation point, or applies F_UNLCK, on the open file description (not
// a classic record lock, whatever the names say). False with errno on failure.
[[nodiscard]] inline bool set_record_lock(const File& file, short type) {
    return lock_whole_file(file.fd(), type, Wait::yes) == 0;
}

// Gives up the lock that was taken when the scope is left, or at release(), before the file is closed: a child
// forked meanwhile shares the descriptor, and closing alone would leave the lock to it.
class RecordLockHeld {
public:
    explicit RecordLockHeld(const File& file) : file_{&file} {}
    RecordLockHeld(const RecordLockHeld&) = delete;
    ~RecordLockHeld() { static_cast<void>(release()); }

    // False with errno when the unlock fails.
    [[nodiscard]] bool release() { return !file_ || set_record_lock(*std::exchange(file_, nullptr), F_UNLCK); }

private:
    const File* file_;
};

}  // namespace qz::node
