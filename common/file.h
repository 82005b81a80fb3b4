// Descriptors, streams and whole transfers.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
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

// Opens with O_CLOEXEC, trying again after a signal. A cancellation that is due is acted on first; none comes
// between the open and the guard, where it would lose the descriptor. An empty File with errno on failure.
inline File open_file(const char* path, int flags, mode_t mode = 0) {
    pthread_testcancel();
    const auto uninterrupted = without_cancellation();
    return File{despite_signals([&] { return open(path, flags | O_CLOEXEC, mode); })};
}

// What open_to_read gives for a file that is not a regular one. Opening a socket gives it as well.
constexpr int not_a_regular_file = ENXIO;

// Says whether a file opened with O_NONBLOCK is a regular one, and if so makes its reads and writes wait again.
// False with errno otherwise.
[[nodiscard]] inline bool accept_regular_file(int fd, struct stat& status) {
    if (fstat(fd, &status) != 0) return false;
    if (!S_ISREG(status.st_mode)) {
        errno = not_a_regular_file;
        return false;
    }
    const int flags = fcntl(fd, F_GETFL);
    return flags != -1 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

// For a file of the libraries' own, to read or to write. The open waits neither for the other end of a FIFO nor for
// a device, and anything but a regular file is refused with not_a_regular_file. What fstat found is left in `status`.
inline File open_regular_file(const char* path, struct stat& status, int flags, mode_t mode = 0) {
    File file = open_file(path, flags | O_NONBLOCK, mode);
    if (file && !accept_regular_file(file.fd(), status)) file.reset();
    return file;
}
inline File open_regular_file(const char* path, int flags, mode_t mode = 0) {
    struct stat status;
    return open_regular_file(path, status, flags, mode);
}

// The same for a file whose bytes are to be read.
inline File open_to_read(const char* path, struct stat& status, int flags = O_RDONLY) {
    return open_regular_file(path, status, flags);
}
inline File open_to_read(const char* path, int flags = O_RDONLY) {
    struct stat status;
    return open_to_read(path, status, flags);
}

// Flushes the folder that holds the file at `path`. Some file systems keep a name made in a folder, by a file's
// creation say, only once the folder is flushed, whatever was flushed of the file. Returns false with errno.
[[nodiscard]] inline bool flush_folder_of(const char* path) {
    char folder[PATH_MAX] = ".";
    if (const char* const slash = strrchr(path, '/')) {
        const auto length = std::max<size_t>(slash - path, 1);  // the root keeps its slash
        if (length >= sizeof folder) {
            errno = ENAMETOOLONG;
            return false;
        }
        memcpy(folder, path, length);
        folder[length] = '\0';
    }
    const File opened = open_file(folder, O_RDONLY | O_DIRECTORY);
    return opened && despite_signals([&] { return fsync(opened.fd()); }) == 0;
}

// A stream that takes over the descriptor, or null with errno. `mode` is fdopen's.
inline Stream stream_over(File file, const char* mode) {
    FILE* const stream = file ? fdopen(file.fd(), mode) : nullptr;
    if (stream) file.release();
    return Stream{stream};
}

// A lock of the whole file that belongs to its open file description, not to the process. So it keeps out every
// other description of the file, this process's too, and conflicts with the classic record locks of other programs
// as theirs do with each other. The kernel finds no deadlock in a wait for it, since no process waits as a whole.
// Closing the last descriptor of the description, or an unlock, drops it; so does no other close.
enum class Wait { no, yes };

// Takes F_RDLCK or F_WRLCK, or applies F_UNLCK. Waiting is a cancellation point. Returns 0, or -1 with errno:
// EAGAIN or EACCES when the lock is held elsewhere and there is no waiting.
inline int lock_whole_file(int fd, short type, Wait wait = Wait::no) {
    struct flock whole_file = {.l_type = type, .l_whence = SEEK_SET};
    const int command = wait == Wait::yes && type != F_UNLCK ? F_OFD_SETLKW : F_OFD_SETLK;
    return despite_signals([&] { return fcntl(fd, command, &whole_file); });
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

// The same at that offset, leaving the descriptor's own alone.
[[nodiscard]] inline bool write_fully_at(int fd, const void* from, size_t size, off_t offset) {
    for (size_t done = 0; done < size;) {
        const ssize_t put = despite_signals(
            [&] { return pwrite(fd, static_cast<const char*>(from) + done, size - done, offset + off_t(done)); });
        if (put == 0) errno = ENOSPC;
        if (put <= 0) return false;
        done += static_cast<size_t>(put);
    }
    return true;
}

}  // namespace qz
