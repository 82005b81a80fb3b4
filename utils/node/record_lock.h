// Waiting for a record lock. A lock file is opened and closed only under the mutex that keeps the process's other
// threads away from it.
#pragma once

#include <fcntl.h>

#include "common/file.h"

namespace qz::node {

// Waits for F_RDLCK or F_WRLCK, which is a cancellation point, or applies F_UNLCK. False with errno on failure.
[[nodiscard]] inline bool set_record_lock(const File& file, short type) {
    const int command = type == F_UNLCK ? F_SETLK : F_SETLKW;
    return despite_signals([&] { return request_record_lock(file.fd(), command, type); }) == 0;
}

}  // namespace qz::node
