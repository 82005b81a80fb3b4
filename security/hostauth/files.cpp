#include "security/hostauth/files.h"

#include <fcntl.h>
#include <libgen.h>
#include <sys/resource.h>
#include <sys/vfs.h>

#include <climits>

#include "common/file.h"
#include "common/memory.h"

using namespace qz;
using namespace qz::zuv;

namespace {

constexpr useconds_t lock_pause = 31;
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
// counts no blocks, as one held in memory without a size does, shows no bound that a plain write could meet.
bool has_room(const struct statfs& system, uint64_t size, uint64_t new_size, Reserve reserve) {
    if (reserve == Reserve::none && system.f_blocks == 0) return true;
    const uint64_t block = std::max<uint64_t>(system.f_frsize, 1);
    const auto blocks = [&](uint64_t bytes) { return round_up(bytes, block) / block; };
    const uint64_t kept = reserve == Reserve::share ? system.f_blocks * reserved_percent / 100 : 0;
    return blocks(new_size) + kept <= system.f_bfree + blocks(size);
}

// sec__test_filesys_space, for a file that is to hold `new_size(its size)` bytes.
template <class NewSize>
Status test_room(const char* path, int fd, NewSize new_size, Reserve reserve = Reserve::share) {
    constexpr Routine routine = internal_routine("sec__test_filesys_space");
    if (!has_text(path)) return routine.bad_argument(1, path);
    struct stat file;
    if ((fd < 0 ? stat(path, &file) : fstat(fd, &file)) != 0)
        return errno == EBADF ? inaccessible(SEC_S_CONFIG_ERR, path) : path_failure("stat", path, routine.name);
    struct statfs system;
    if (const Status status = examine_file_system(routine.name, path, fd, system)) return status;
    const uint64_t size = file.st_size;
    return has_room(system, size, new_size(size), reserve)
               ? SEC_S_SUCCESS
               : fail(SEC_S_CONFIG_ERR, Message::no_space, routine.name, path);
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
