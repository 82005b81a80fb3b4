// What can stand between a call and its file.
#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <optional>

#include "common/file.h"
#include "tests/support/child.h"

namespace qz::test {

// A write lock, or another `type`, or nothing while the file is locked. It belongs to the descriptor, so it conflicts
// with the record locks of this very process as another's would.
inline File try_foreign_lock(const char* path, short type = F_WRLCK) {
    File file{open(path, O_RDWR | O_CREAT, 0600)};
    return lock_whole_file(file.fd(), type) == 0 ? std::move(file) : File{};
}

inline File foreign_lock(const char* path, short type = F_WRLCK) {
    File held = try_foreign_lock(path, type);
    EXPECT_TRUE(held) << path;
    return held;
}

// A classic record lock as other programs take it, or nothing while the file is locked. It belongs to the process,
// and any close of the file by the process drops it, so it is for a process that does nothing else with the file.
inline File try_classic_lock(const char* path) {
    File file{open(path, O_RDWR | O_CREAT, 0600)};
    struct flock whole_file = {.l_type = F_WRLCK, .l_whence = SEEK_SET};
    return fcntl(file.fd(), F_SETLK, &whole_file) == 0 ? std::move(file) : File{};
}

// That lock, held by a child process until release() or the end of the object.
class ClassicLockElsewhere {
public:
    explicit ClassicLockElsewhere(const char* path) {
        int ends[2];
        EXPECT_EQ(pipe(ends), 0);
        const File reading{ends[0]}, writing{ends[1]};
        holder_.emplace([&] {
            const File held = try_classic_lock(path);
            const char locked = held ? 1 : 0;
            static_cast<void>(write(writing.fd(), &locked, 1));
            pause();
        });
        char locked = 0;
        EXPECT_EQ(read(reading.fd(), &locked, 1), 1);
        EXPECT_TRUE(locked) << path;
    }
    void release() { holder_.reset(); }

private:
    std::optional<Child> holder_;
};

// While it lasts, the process's writes fail from that offset on.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t size) {
        signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &usual_);
        const rlimit lowered{size, usual_.rlim_max};
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &usual_); }

private:
    rlimit usual_;
};

}  // namespace qz::test
