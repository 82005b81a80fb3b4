#include "tests/support/crash_points.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>

// The definition that this program's own one stands in front of: the C library's, or the sanitizer's.
#define NEXT(name)                                                                             \
    ([] {                                                                                      \
        static const auto next = reinterpret_cast<decltype(&::name)>(dlsym(RTLD_NEXT, #name)); \
        return next;                                                                           \
    }())

namespace qz::test {
namespace {

enum class Kind { write, resize, flush, removal, end };

struct Change {
    Kind kind;
    int fd = -1;
    off_t offset = 0;  // of a write, or the new size
    const void* bytes = nullptr;
    size_t size = 0;
};

// A change to a file that a power cut could still take back.
struct Unsynced {
    int fd;  // a duplicate, open after the caller has closed its own
    dev_t device;
    ino_t inode;
    bool resizes;
    off_t offset;           // where old_bytes were
    std::string old_bytes;  // overwritten or cut off
    std::string new_bytes;  // written
    off_t old_size;
    off_t new_size;
};

// The updates under watch run on one thread.
struct Watch {
    bool on = false;
    std::vector<std::string> paths;
    std::optional<CrashPoint> crash;
    Changes changes;
    std::vector<Unsynced> unsynced;
};
Watch watch;

std::string path_of(int fd) {
    char link[sizeof "/proc/self/fd/" + 12];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[PATH_MAX];
    const ssize_t length = readlink(link, target, sizeof target);
    return length < 0 ? std::string{} : std::string(target, length);
}

bool is_watched(const std::string& path) {
    return watch.on && std::ranges::find(watch.paths, path) != watch.paths.end();
}
bool is_watched(int fd) { return watch.on && is_watched(path_of(fd)); }

std::string bytes_in(int fd, off_t offset, off_t count) {
    std::string bytes(std::max<off_t>(count, 0), '\0');
    const ssize_t got = pread(fd, bytes.data(), bytes.size(), offset);
    bytes.resize(std::max<ssize_t>(got, 0));
    return bytes;
}

void record(const Change& change) {
    if (change.kind != Kind::write && change.kind != Kind::resize) return;
    struct stat file {};
    fstat(change.fd, &file);
    Unsynced undo{dup(change.fd), file.st_dev,  file.st_ino, change.kind == Kind::resize, change.offset, {}, {},
                  file.st_size,   change.offset};
    if (undo.resizes) {
        undo.old_bytes = bytes_in(change.fd, change.offset, file.st_size - change.offset);
    } else {
        const off_t end = change.offset + off_t(change.size);
        undo.old_bytes = bytes_in(change.fd, change.offset, std::min<off_t>(end, file.st_size) - change.offset);
        undo.new_bytes.assign(static_cast<const char*>(change.bytes), change.size);
        undo.new_size = std::max(end, file.st_size);
    }
    watch.unsynced.push_back(std::move(undo));
}

void forget_unsynced(int fd) {
    struct stat file {};
    fstat(fd, &file);
    std::erase_if(watch.unsynced, [&](const Unsynced& change) {
        const bool flushed = change.device == file.st_dev && change.inode == file.st_ino;
        if (flushed) close(change.fd);
        return flushed;
    });
}

void put_back(const Unsynced& change) {
    NEXT(pwrite)(change.fd, change.old_bytes.data(), change.old_bytes.size(), change.offset);
    NEXT(ftruncate)(change.fd, change.old_size);
}

void put_again(const Unsynced& change) {
    if (change.resizes) {
        NEXT(ftruncate)(change.fd, change.new_size);
    } else {
        NEXT(pwrite)(change.fd, change.new_bytes.data(), change.new_bytes.size(), change.offset);
    }
}

[[noreturn]] void end_here() { _exit(crashed_status); }

// The sector boundary within a write at which it tears, if it crosses one.
std::optional<off_t> tear(const Change& write, Crash way) {
    const off_t end = write.offset + off_t(write.size);
    const off_t first = (write.offset / off_t{sector_size} + 1) * off_t{sector_size};
    const off_t last = (end - 1) / off_t{sector_size} * off_t{sector_size};
    if (write.kind != Kind::write || write.size == 0 || first >= end) return std::nullopt;
    if (way == Crash::torn_at_first) return first;
    return last > first ? std::optional{last} : std::nullopt;
}

// Says whether the change is to fail instead.
bool crash_if_due(const Change& change) {
    const Crash way = watch.crash->way;
    switch (way) {
        case Crash::before:
            if (change.kind == Kind::end) return false;
            end_here();
        case Crash::torn_at_first:
        case Crash::torn_at_last:
            if (const auto boundary = tear(change, way)) {
                NEXT(pwrite)(change.fd, change.bytes, *boundary - change.offset, change.offset);
                end_here();
            }
            return false;
        case Crash::unsynced_lost:
        case Crash::unsynced_reordered: {
            const bool reorders = way == Crash::unsynced_reordered;
            if (watch.unsynced.size() < (reorders ? 2U : 1U)) return false;
            std::for_each(watch.unsynced.rbegin(), watch.unsynced.rend(), put_back);
            if (reorders) put_again(watch.unsynced.back());
            end_here();
        }
        case Crash::fails: return change.kind != Kind::end;
    }
    return false;
}

// Says whether the change is to fail instead.
bool before(const Change& change) {
    if (!watch.on) return false;
    ++watch.changes.count;
    if (change.kind == Kind::flush && watch.changes.first_flush == 0) watch.changes.first_flush = watch.changes.count;
    if (!watch.crash) return false;
    if (watch.crash->change == watch.changes.count && crash_if_due(change)) return true;
    const Crash way = watch.crash->way;
    if (way == Crash::unsynced_lost || way == Crash::unsynced_reordered) record(change);
    return false;
}

template <class Call>
auto changed(Change change, Call call) {
    if (before(change)) {
        errno = EIO;
        return decltype(call()){-1};
    }
    const auto result = call();
    if (change.kind == Kind::flush && result == 0) forget_unsynced(change.fd);
    return result;
}

ssize_t positioned_write(int fd, const void* bytes, size_t size, off_t offset) {
    if (!is_watched(fd)) return NEXT(pwrite)(fd, bytes, size, offset);
    return changed({Kind::write, fd, offset, bytes, size}, [&] { return NEXT(pwrite)(fd, bytes, size, offset); });
}

int resize(int fd, off_t size) {
    if (!is_watched(fd)) return NEXT(ftruncate)(fd, size);
    return changed({Kind::resize, fd, size}, [&] { return NEXT(ftruncate)(fd, size); });
}

}  // namespace

const char* name_of(Crash crash) {
    constexpr const char* names[] = {"before",
                                     "torn at the first boundary",
                                     "torn at the last boundary",
                                     "unsynced writes lost",
                                     "unsynced writes reordered",
                                     "failed"};
    return names[static_cast<int>(crash)];
}

void watch_changes(std::vector<std::string> paths, std::optional<CrashPoint> crash) {
    stop_watching_changes();
    watch.paths = std::move(paths);
    watch.crash = crash;
    watch.on = true;
}

void end_of_changes() {
    before({Kind::end});
    --watch.changes.count;
}

Changes stop_watching_changes() {
    for (const Unsynced& change : watch.unsynced) close(change.fd);
    watch.unsynced.clear();
    watch.on = false;
    watch.crash.reset();
    return std::exchange(watch.changes, {});
}

}  // namespace qz::test

using namespace qz::test;

extern "C" ssize_t write(int fd, const void* bytes, size_t size) {
    if (!is_watched(fd)) return NEXT(write)(fd, bytes, size);
    return changed({Kind::write, fd, lseek(fd, 0, SEEK_CUR), bytes, size},
                   [&] { return NEXT(write)(fd, bytes, size); });
}

extern "C" ssize_t pwrite(int fd, const void* bytes, size_t size, off_t offset) {
    return positioned_write(fd, bytes, size, offset);
}
extern "C" ssize_t pwrite64(int fd, const void* bytes, size_t size, off64_t offset) {
    return positioned_write(fd, bytes, size, offset);
}

extern "C" int ftruncate(int fd, off_t size) noexcept { return resize(fd, size); }
extern "C" int ftruncate64(int fd, off64_t size) noexcept { return resize(fd, size); }

extern "C" int fdatasync(int fd) {
    if (!is_watched(fd)) return NEXT(fdatasync)(fd);
    return changed({Kind::flush, fd}, [&] { return NEXT(fdatasync)(fd); });
}

extern "C" int fsync(int fd) {
    if (!is_watched(fd)) return NEXT(fsync)(fd);
    return changed({Kind::flush, fd}, [&] { return NEXT(fsync)(fd); });
}

extern "C" int unlink(const char* path) noexcept {
    if (!path || !is_watched(std::string{path})) return NEXT(unlink)(path);
    return changed({Kind::removal}, [&] { return NEXT(unlink)(path); });
}
