// Descriptors, streams and whole transfers.
#pragma once

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <utility>

#include "common/guards.h"

namespace qz {

// Owns a descriptor. Closing keeps errno and is no cancellation point.
class File {
public:
    File() = default;
    explicit File(int fd) : fd_{fd} {}
    File(File&& other) noexcept : fd_{other.release()} {}
    File& operator=(File&& other) noexcept {
        reset(other.release());
        return *this;
    }
    ~File() { reset(); }

    explicit operator bool() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

    void reset(int fd = -1) {
        const int former = std::exchange(fd_, fd);
        if (former < 0) return;
        const KeepErrno kept;
        const auto uninterrupted = without_cancellation();
        close(former);
    }

private:
    int fd_ = -1;
};

// For a descriptor that a record of fixed layout holds. Leaves -1 in its place.
inline void close_descriptor(int& fd) { File{std::exchange(fd, -1)}.reset(); }

struct CloseStream {
    void operator()(FILE* stream) const {
        const KeepErrno kept;
        const auto uninterrupted = without_cancellation();
        fclose(stream);
    }
};
using Stream = std::unique_ptr<FILE, CloseStream>;

// Repeats a system call while a signal interrupts it.
template <class Call>
auto despite_signals(Call call) {
    for (;;) {
        const auto result = call();
        if (result != -1 || errno != EINTR) return result;
    }
}

// One request, F_SETLK or the like, for F_RDLCK, F_WRLCK or F_UNLCK on the whole file. Returns 0, or -1 with errno.
// Such a lock is the process's: it does not exclude its threads, and closing any descriptor of the file drops it.
inline int request_record_lock(int fd, int command, short type) {
    struct flock whole_file = {.l_type = type, .l_whence = SEEK_SET};
    return fcntl(fd, command, &whole_file);
}

// Reads until `size` bytes have come or the file ends. Returns their number, or -1 with errno.
inline ssize_t read_fully(int fd, void* into, size_t size) {
    size_t done = 0;
    while (done < size) {
        const ssize_t got = despite_signals([&] { return read(fd, static_cast<char*>(into) + done, size - done); });
        if (got < 0) return -1;
        if (got == 0) break;
        done += static_cast<size_t>(got);
    }
    return static_cast<ssize_t>(done);
}

// Writes all `size` bytes, or returns false with errno.
[[nodiscard]] inline bool write_fully(int fd, const void* from, size_t size) {
    for (size_t done = 0; done < size;) {
        const ssize_t put =
            despite_signals([&] { return write(fd, static_cast<const char*>(from) + done, size - done); });
        if (put == 0) errno = ENOSPC;
        if (put <= 0) return false;
        done += static_cast<size_t>(put);
    }
    return true;
}

}  // namespace qz
