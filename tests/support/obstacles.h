// What can stand between a call and its file.
#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>

#include "common/file.h"

namespace qz::test {

// A write lock, or nothing while the file is locked. It belongs to the descriptor, so it conflicts with the record
// locks of this very process as another's would.
inline File try_foreign_lock(const char* path) {
    File file{open(path, O_RDWR | O_CREAT, 0600)};
    return request_record_lock(file.fd(), F_OFD_SETLK, F_WRLCK) == 0 ? std::move(file) : File{};
}

inline File foreign_lock(const char* path) {
    File held = try_foreign_lock(path);
    EXPECT_TRUE(held) << path;
    return held;
}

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
