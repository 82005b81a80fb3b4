#include "security/hostauth/files.h"

#include <fcntl.h>
#include <libgen.h>
#include <sys/resource.h>
#include <sys/vfs.h>

#include <algorithm>
#include <climits>

#include "common/file.h"
#include "common/guards.h"
#include "common/memory.h"

using namespace qz;
using namespace qz::zuv;

namespace {

constexpr useconds_t lock_pause = 31;
// Zeros are written a page at a time.
constexpr size_t zeros_per_write = 4096;
constexpr uint64_t reserved_percent = 3;

Status inaccessible(Status status, const char* path) { return fail(status, Message::file_inaccessible, path, errno); }

// The failure, by errno, of a system call on a path.
Status path_failure(const char* system_call, const char* path, const char* routine) {
    switch (errno) {
        case ENOENT:
        case ENOTDIR:
        case ELOOP:
        case not_a_regular_file: return inaccessible(SEC_S_CONFIG_ERR, path);
        case EACCES: return inaccessible(SEC_S_AUTH_ERR, path);
        case ENOMEM: return no_memory(system_call, 0);
        default: return internal_failure(system_call, errno, routine);
    }
}

Status mode_change_failure(const char* system_call, const char* path) {
    if (errno == EPERM || errno == EROFS) return inaccessible(SEC_S_AUTH_ERR, path);
    return path_failure(system_call, path, "sec__change_file_perms");
}

Status examine_file_system(const char* routine, const char* path, int fd, struct statfs& found) {
    Owned<char> copy;
    if (fd < 0 && !(copy = copy_text(path))) return no_memory(routine, strlen(path) + 1);
    if ((copy ? statfs(dirname(copy.get()), &found) : fstatfs(fd, &found)) == 0) return SEC_S_SUCCESS;
    if (errno == EACCES || errno == ENOENT || errno == ESTALE) return inaccessible(SEC_S_CONFIG_ERR, path);
    return internal_failure("statfs", errno, routine);
}

// Whether a file of `size` bytes can come to hold `new_size`: the blocks of its old size come free. A file system that
// counts no blocks, as one held in memory without a size does, shows no bound that a write could meet.
bool has_room(const struct statfs& system, uint64_t size, uint64_t new_size, Reserve reserve) {
    if (system.f_blocks == 0) return true;
    const uint64_t block = std::max<uint64_t>(system.f_frsize, 1);
    const auto blocks = [&](uint64_t bytes) { return round_up(bytes, block) / block; };
    const uint64_t kept = reserve == Reserve::share ? system.f_blocks * reserved_percent / 100 : 0;
    return blocks(new_size) + kept <= system.f_bfree + blocks(size);
}

constexpr const char* room_routine = "sec__test_filesys_space";

Status no_room(const char* path) { return fail(SEC_S_CONFIG_ERR, Message::no_space, room_routine, path); }

bool is_no_room(int error) { return error == ENOSPC || error == EDQUOT; }

// Over [from, to), leaving the offset alone. A refusal for room is the test of room's.
Status write_zeros(const char* filename, int fd, off_t from, off_t to) {
    static constexpr uint8_t zeros[zeros_per_write] = {};
    for (; from < to; from += sizeof zeros) {
        const Bytes part{zeros, std::min<uint64_t>(to - from, sizeof zeros)};
        if (const Status status = write_bytes_at(filename, fd, from, part, room_routine)) return status;
    }
    return SEC_S_SUCCESS;
}

// Zeros over the holes of [from, to), which lies within the file; where the file system cannot tell holes, it has none.
Status fill_holes(const char* filename, int fd, off_t from, off_t to, const char* caller) {
    for (off_t at = from; at < to;) {
        const off_t hole = lseek(fd, at, SEEK_HOLE);
        if (hole < 0) return errno == ENXIO ? SEC_S_SUCCESS : internal_failure("lseek", errno, caller);
        if (hole >= to) break;
        const off_t data = lseek(fd, hole, SEEK_DATA);
        if (data < 0 && errno != ENXIO) return internal_failure("lseek", errno, caller);
        at = data < 0 ? to : std::min(data, to);
        if (const Status status = write_zeros(filename, fd, hole, at)) return status;
    }
    return SEC_S_SUCCESS;
}

// sec__test_filesys_space, for a file that is to hold `new_size(its size)` bytes.
template <class NewSize>
Status test_room(const char* path, int fd, NewSize new_size, Reserve reserve = Reserve::share) {
    constexpr Routine routine = internal_routine(room_routine);
    if (!has_text(path)) return routine.bad_argument(1, path);
    struct stat file;
    if ((fd < 0 ? stat(path, &file) : fstat(fd, &file)) != 0)
        return errno == EBADF ? inaccessible(SEC_S_CONFIG_ERR, path) : path_failure("stat", path, routine.name);
    struct statfs system;
    if (const Status status = examine_file_system(routine.name, path, fd, system)) return status;
    const uint64_t size = file.st_size;
    return has_room(system, size, new_size(size), reserve) ? SEC_S_SUCCESS : no_room(path);
}

}  // namespace

namespace qz::zuv {

Status examine(const Routine& routine, const char* path, struct stat& found) {
    if (!has_text(path)) return routine.bad_argument(1, path);
    return stat(path, &found) == 0 ? SEC_S_SUCCESS : path_failure("stat", path, routine.name);
}

Status seek(int fd, off_t offset, int whence, const char* caller, off_t* position) {
    const off_t reached = lseek(fd, offset, whence);
    if (reached < 0) return internal_failure("lseek", errno, caller);
    if (position) *position = reached;
    return SEC_S_SUCCESS;
}

Status write_bytes(const char* filename, int fd, Bytes bytes, const char* caller) {
    while (!bytes.empty()) {
        const ssize_t put = write(fd, bytes.data(), bytes.size());
        if (put > 0) {
            bytes = bytes.subspan(put);
        } else if (put == 0 || errno == ENOSPC) {
            return fail(SEC_S_CONFIG_ERR, Message::no_space, caller, filename);
        } else if (errno != EAGAIN && errno != EINTR) {
            return internal_failure("write", errno, caller);
        }
    }
    return SEC_S_SUCCESS;
}

Status write_bytes_at(const char* filename, int fd, off_t offset, Bytes bytes, const char* caller) {
    if (write_fully_at(fd, bytes.data(), bytes.size(), offset)) return SEC_S_SUCCESS;
    return is_no_room(errno) ? fail(SEC_S_CONFIG_ERR, Message::no_space, caller, filename)
                             : internal_failure("write", errno, caller);
}

Status flush(int fd, const char* caller) {
    if (despite_signals([&] { return fdatasync(fd); }) == 0) return SEC_S_SUCCESS;
    return internal_failure("fdatasync", errno, caller);
}

Status flush_folder(const char* filename, const char* caller) {
    return flush_folder_of(filename) ? SEC_S_SUCCESS : internal_failure("fsync", errno, caller);
}

Status size_of(int fd, const char* caller, off_t& size) {
    struct stat file;
    if (fstat(fd, &file) != 0) return internal_failure("fstat", errno, caller);
    size = file.st_size;
    return SEC_S_SUCCESS;
}

void cut_back(int fd, off_t size) {
    lseek(fd, size, SEEK_SET);
    despite_signals([&] { return ftruncate(fd, size); });
}

Status test_size_limit(off_t end, const char* caller) {
    rlimit limit{};
    if (getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || uint64_t(end) <= limit.rlim_cur)
        return SEC_S_SUCCESS;
    return internal_failure("write", EFBIG, caller);
}

Status test_growth_to(const char* filename, int fd, off_t end, const char* caller, Reserve reserve) {
    const auto ending_at_end = [&](uint64_t) { return uint64_t(end); };
    if (const Status status = test_room(filename, fd, ending_at_end, reserve)) return status;
    return test_size_limit(end, caller);
}

Status hold_blocks(const char* filename, int fd, off_t from, off_t to, const char* caller, bool& held) {
    held = false;
    if (to <= from || despite_signals([&] { return fallocate(fd, FALLOC_FL_KEEP_SIZE, from, to - from); }) == 0) {
        held = true;
        return SEC_S_SUCCESS;
    }
    if (is_no_room(errno)) return no_room(filename);
    return errno == EOPNOTSUPP || errno == ENOSYS ? SEC_S_SUCCESS : internal_failure("fallocate", errno, caller);
}

Status hold_with_zeros(const char* filename, int fd, off_t from, off_t to, const char* caller) {
    off_t offset = 0, size = 0;
    if (const Status status = tell(fd, caller, offset)) return status;
    if (const Status status = size_of(fd, caller, size)) return status;
    const OnExit back{[&] { lseek(fd, offset, SEEK_SET); }};
    if (const Status status = fill_holes(filename, fd, from, std::min(to, size), caller)) return status;
    if (to <= size) return SEC_S_SUCCESS;
    const Status status = write_zeros(filename, fd, std::max(from, size), to);
    if (status) despite_signals([&] { return ftruncate(fd, size); });
    return status;
}

Status set_aside(const char* filename, int fd, off_t from, off_t to, const char* caller) {
    bool held = false;
    if (const Status status = hold_blocks(filename, fd, from, to, caller, held)) return status;
    return held ? SEC_S_SUCCESS : hold_with_zeros(filename, fd, from, to, caller);
}

Status shorten(int fd, off_t size, const char* caller) {
    if (despite_signals([&] { return ftruncate(fd, size); }) != 0) return internal_failure("ftruncate", errno, caller);
    return flush(fd, caller);
}

Status change_mode(int fd, const char* path, mode_t mode) {
    return fchmod(fd, mode) == 0 ? SEC_S_SUCCESS : mode_change_failure("fchmod", path);
}

Status open_again(const char* path, int fd, bool for_writing, int& reopened) {
    int opened = -1;
    if (const Status status = sec__open_file(path, for_writing, &opened)) return status;
    File again{opened};
    struct stat former, found;
    if (fstat(fd, &former) != 0 || fstat(again.fd(), &found) != 0)
        return internal_failure("fstat", errno, "sec__open_htl");
    if (former.st_dev != found.st_dev || former.st_ino != found.st_ino) {
        errno = ESTALE;
        return inaccessible(SEC_S_CONFIG_ERR, path);
    }
    reopened = again.release();
    return SEC_S_SUCCESS;
}

bool bytes_follow(int fd, uint64_t count) {
    struct stat file;
    const off_t offset = lseek(fd, 0, SEEK_CUR);
    return offset >= 0 && fstat(fd, &file) == 0 && offset + count <= static_cast<uint64_t>(file.st_size);
}

bool read_exactly(int fd, MutableBytes into) { return read_fully(fd, into.data(), into.size()) == std::ssize(into); }

Status hand_out_path(const char* path, const char* routine, char*& copy) {
    copy = allocate<char>(PATH_MAX).release();
    if (!copy) return no_memory(routine, PATH_MAX);
    strncpy(copy, path, PATH_MAX - 1);
    return SEC_S_SUCCESS;
}

Status try_lock(int fd, Access access, const char* caller) {
    if (fd < 0) return internal_routine(caller).bad_argument(1, fd);
    const bool shared = access == Access::read;
    if (lock_whole_file(fd, shared ? F_RDLCK : F_WRLCK) == 0) return SEC_S_SUCCESS;
    if (errno == EAGAIN || errno == EINTR || errno == EACCES) return SEC_S_LOCK_ERR;
    return internal_failure(shared ? "fcntl(F_RDLCK)" : "fcntl(F_WRLCK)", errno, caller);
}

void pause_for_lock() { usleep(lock_pause); }

}  // namespace qz::zuv

extern "C" void sec__safe_free(void* block, qz_int32_t length) { const Secret released{{length, block}}; }

extern "C" qz_int32_t sec__test_file(const char* path) {
    struct stat file;
    return examine(internal_routine(__func__), path, file);
}

extern "C" qz_int32_t sec__test_file_and_size(const char* path, qz_int64_t* size) {
    if (!has_text(path)) return internal_routine(__func__).bad_argument(1, path);
    struct stat file;
    if (stat(path, &file) != 0)
        return errno == ENOENT ? inaccessible(SEC_S_NO_FILE, path) : path_failure("stat", path, __func__);
    if (file.st_size == 0) return inaccessible(SEC_S_CONFIG_ERR, path);
    if (size) *size = file.st_size;
    return SEC_S_SUCCESS;
}

extern "C" qz_int32_t sec__time_file(const char* path, qz_uint32_t* seconds) {
    const Routine routine = internal_routine(__func__);
    if (has_text(path) && !seconds) return routine.bad_argument(2, seconds);
    struct stat file;
    if (const Status status = examine(routine, path, file)) return status;
    *seconds = static_cast<qz_uint32_t>(file.st_mtime);
    return SEC_S_SUCCESS;
}

extern "C" qz_int32_t sec__change_file_perms(const char* path, mode_t permissions) {
    if (!has_text(path)) return internal_routine(__func__).bad_argument(1, path);
    if (const Status status = sec__test_file(path)) return status;
    return chmod(path, permissions) == 0 ? SEC_S_SUCCESS : mode_change_failure("chmod", path);
}

extern "C" qz_int32_t sec__test_filesys_space(const char* path, int fd, qz_int32_t growth) {
    if (growth <= 0 && has_text(path)) return SEC_S_SUCCESS;
    return test_room(path, fd, [&](uint64_t size) { return size + growth; });
}

extern "C" qz_int32_t sec__open_file(const char* path, sec_boolean_t for_writing, int* fd) {
    constexpr Routine routine = internal_routine("sec__open_htl");
    if (!has_text(path)) return routine.bad_argument(1, path);
    if (!fd) return routine.bad_argument(3, fd);
    if (const Status status = sec__test_file(path)) return status;
    *fd = open_to_read(path, for_writing ? O_RDWR : O_RDONLY).release();
    return *fd >= 0 ? SEC_S_SUCCESS : path_failure("open", path, routine.name);
}

extern "C" qz_int32_t sec__close_file(int* fd) {
    if (fd && *fd >= 0) close_descriptor(*fd);
    return SEC_S_SUCCESS;
}

extern "C" qz_int32_t sec__readlock_file(int fd, const char* caller) {
    return lock_file(fd, Access::read, caller, pause_for_lock);
}
extern "C" qz_int32_t sec__writelock_file(int fd, const char* caller) {
    return lock_file(fd, Access::write, caller, pause_for_lock);
}

extern "C" qz_int32_t sec__unlock_file(int fd, const char* caller) {
    if (lock_whole_file(fd, F_UNLCK) == 0) return SEC_S_SUCCESS;
    return internal_failure("fcntl(F_UNLCK)", errno, caller);
}

extern "C" qz_int32_t sec__seek_in_file(int fd, qz_int32_t offset, int whence, const char* caller,
                                        qz_int32_t* position) {
    off_t reached = 0;
    if (const Status status = seek(fd, offset, whence, caller, &reached)) return status;
    if (position) *position = static_cast<qz_int32_t>(reached);
    return SEC_S_SUCCESS;
}

extern "C" qz_int32_t sec__write_to_file(const char* filename, int fd, const void* bytes, qz_int32_t count,
                                         const char* caller) {
    if (count < 0) return internal_routine(caller).bad_argument(4, count);
    return write_bytes(filename, fd, bytes_at(bytes, count), caller);
}
