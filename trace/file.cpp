#include "trace/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>

#include <algorithm>
#include <array>
#include <numeric>

#include "common/file.h"
#include "trace/errors.h"
#include "trace/format.h"

namespace qz::tr {
namespace {

constexpr mode_t owner_only = S_IRUSR | S_IWUSR;
constexpr int failed_call = -1;  // the message gives the result of the fstat or fcntl that failed
constexpr uint64_t blocks_per_reserved_block = 100;

constexpr auto fill_pattern = [] {
    std::array<uint8_t, 512> pattern{};
    std::iota(pattern.begin(), pattern.end(), uint8_t{0});
    return pattern;
}();

int report_failed_open(const char* name, int flags) {
    if (errno == EFAULT || errno == EINVAL) return set_error_str(TR_BAD_FILENAME, name);
    if (errno == ENOSPC && (flags & O_CREAT)) return set_error(TR_NO_SPACE);
    return set_error_int(TR_OPEN_FAILED, errno);
}

uint64_t spare_bytes(const struct statfs& file_system) {
    const uint64_t reserve = file_system.f_blocks / blocks_per_reserved_block;
    return file_system.f_bfree < reserve ? 0 : (file_system.f_bfree - reserve) * file_system.f_bsize;
}

// Makes do with the pages that were written before the space ran out.
int keep_whole_pages(int fd, uint64_t page_size, uint64_t& size) {
    size -= size % page_size;
    if (ftruncate(fd, static_cast<off_t>(size)) != 0) return set_error_int(TR_RESIZE_FAILED, errno);
    return size < smallest_file ? set_error(TR_NO_SPACE) : 0;
}

int extend(int fd, uint64_t target, uint64_t page_size, uint64_t& size) {
    while (size < target) {
        const size_t count = std::min(fill_pattern.size(), target - size);
        const ssize_t written =
            despite_signals([&] { return pwrite(fd, fill_pattern.data(), count, static_cast<off_t>(size)); });
        if (written < 0 && errno != ENOSPC && errno != EDQUOT) return set_error_int(TR_WRITE_FAILED, errno);
        if (written <= 0) return keep_whole_pages(fd, page_size, size);
        size += written;
    }
    return 0;
}

}  // namespace

int open_trace_file(const char* name, int flags, int& fd, uint64_t& size) {
    // Without O_NONBLOCK a FIFO would wait for its other end before it could be refused.
    fd = open_file(name, flags | O_NONBLOCK | O_NOCTTY, owner_only).release();
    if (fd < 0) return report_failed_open(name, flags);

    struct statfs file_system;
    if (fstatfs(fd, &file_system) == 0 && file_system.f_type == 0) {
        return set_error(TR_STAT_FAILED, unfit_file_system_message);
    }
    struct stat status;
    if (!accept_regular_file(fd, status)) {
        if (errno == not_a_regular_file) return set_error_str(TR_NOT_REGULAR_FILE, name);
        return set_error_int(TR_STAT_FAILED, failed_call);
    }
    size = status.st_size;
    return 0;
}

int grow_trace_file(int fd, uint64_t wanted, uint64_t page_size, uint64_t& size) {
    struct statfs file_system;
    if (fstatfs(fd, &file_system) != 0) return set_error_int(TR_RESIZE_FAILED, errno);
    const uint64_t target = std::clamp<uint64_t>(spare_bytes(file_system), smallest_file, wanted);
    if (const int code = extend(fd, target, page_size, size)) return code;
    fsync(fd);
    return 0;
}

int allocate_trace_file(int fd, uint64_t size) {
    int error = 0;
    do error = posix_fallocate(fd, 0, static_cast<off_t>(size));
    while (error == EINTR);
    // The C library writes the blocks itself where the file system cannot set them aside; only where it cannot
    // either does tracing go on without them, as it did before.
    if (error == 0 || error == EOPNOTSUPP) return 0;
    if (error == ENOSPC || error == EDQUOT) return set_error(TR_NO_SPACE);
    return set_error_int(TR_RESIZE_FAILED, error);
}

}  // namespace qz::tr
