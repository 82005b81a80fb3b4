// Whole-file record locks. They belong to the process, and closing any descriptor of the file drops them all:
// a lock file is opened and closed only under the mutex that keeps the process's other threads away from it.
#pragma once

#include <fcntl.h>

#include "common/file.h"

namespace qz::node {

// Waits for F_RDLCK or F_WRLCK, which is a cancellation point, or applies F_UNLCK. False with errno on failure.
[[nodiscard]] inline bool set_record_lock(const File& file, short type) {
    struct flock whole_file = {.l_type = type, .l_whence = SEEK_SET};
    return despite_signals([&] { return fcntl(file.fd(), type == F_UNLCK ? F_SETLK : F_SETLKW, &whole_file); }) == 0;
}

}  // namespace qz::node
