#include "tests/support/crash_points.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>

// The definition that this program's own one stands in front of: the C library's, or the sanitizer's.
#define NEXT(name)                                                                             \
    ([] {                                                                                      \
        static const auto next = reinterpret_cast<decltype(&::name)>(dlsym(RTLD_NEXT, #name)); \
        return next;                                                                           \
    }())

namespace qz::test {
namespace {

enum class Kind { write, resize, flush, creation, folder_flush, removal, end };

struct Change {
    Kind kind;
    int fd = -1;
    off_t offset = 0;  // of a write, or the new size
    const void* bytes = nullptr;
    size_t size = 0;
    const char* path = nullptr;  // of a creation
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
    std::vector<std::string> new_names;  // paths of files made since their folder's last flush
};
Watch watch;

// Where a process that ends at a power cut leaves the disks it could have left, for the process that made it.
const int outcomes_file = memfd_create("power cut outcomes", MFD_CLOEXEC);

std::string path_of(int fd) {
    char link[sizeof "/proc/self/fd/" + 12];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[PATH_MAX];
    const ssize_t length = readlink(link, target, sizeof target);
    return length < 0 ? std::string{} : std::string(target, length);
}

std::string folder_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

bool is_watched(const std::string& path) {
    return watch.on && std::ranges::find(watch.paths, path) != watch.paths.end();
}
bool is_watched(int fd) { return watch.on && is_watched(path_of(fd)); }

bool is_watched_folder(int fd) {
    if (!watch.on) return false;
    const std::string folder = path_of(fd);
    return std::ranges::any_of(watch.paths, [&](const std::string& path) { return folder_of(path) == folder; });
}

bool is_power_cut() { return watch.crash && watch.crash->way == Crash::power_cut; }

std::string bytes_in(int fd, off_t offset, off_t count) {
    std::string bytes(std::max<off_t>(count, 0), '\0');
    const ssize_t got = pread(fd, bytes.data(), bytes.size(), offset);
    bytes.resize(std::max<ssize_t>(got, 0));
    return bytes;
}

void record(const Change& change) {
    if (change.kind == Kind::creation) {
        watch.new_names.emplace_back(change.path);
        return;
    }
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

void forget_new_names(int folder_fd) {
    const std::string folder = path_of(folder_fd);
    std::erase_if(watch.new_names, [&](const std::string& path) { return folder_of(path) == folder; });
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

// ---- Power cuts ----

// A part of what was not flushed that reaches the disk, or not, apart from the others: a sector's share of a write,
// or a change of a file's size.
struct Piece {
    size_t file;  // its place among the watched paths
    bool resizes;
    off_t offset;  // of the bytes, or the new size
    std::string_view bytes;
};

struct Unflushed {
    Disk flushed;              // each file as its last flush left it
    std::vector<off_t> sizes;  // and as it is now
    std::vector<Piece> pieces;
    std::vector<size_t> named;  // the files whose names are not flushed
};

void put(std::string& file, off_t offset, std::string_view bytes) {
    const size_t end = offset + bytes.size();
    if (file.size() < end) file.resize(end);
    file.replace(offset, bytes.size(), bytes);
}

void add_pieces(size_t file, const Unsynced& change, std::vector<Piece>& pieces) {
    if (change.resizes) return pieces.push_back({file, true, change.new_size, {}});
    const off_t end = change.offset + off_t(change.new_bytes.size());
    for (off_t start = change.offset; start < end;) {
        const off_t next = std::min(end, (start / off_t{sector_size} + 1) * off_t{sector_size});
        const auto bytes = std::string_view{change.new_bytes}.substr(start - change.offset, next - start);
        pieces.push_back({file, false, start, bytes});
        start = next;
    }
}

Unflushed unflushed() {
    Unflushed found{disk_at(watch.paths), std::vector<off_t>(watch.paths.size())};
    for (size_t file = 0; file < watch.paths.size(); ++file) {
        if (std::ranges::find(watch.new_names, watch.paths[file]) != watch.new_names.end()) found.named.push_back(file);
        struct stat status {};
        if (!found.flushed[file] || stat(watch.paths[file].c_str(), &status) != 0) continue;
        const auto of_file = [&](const Unsynced& change) {
            return change.device == status.st_dev && change.inode == status.st_ino;
        };
        std::string& bytes = *found.flushed[file];
        found.sizes[file] = off_t(bytes.size());
        for (auto change = watch.unsynced.rbegin(); change != watch.unsynced.rend(); ++change) {
            if (!of_file(*change)) continue;
            put(bytes, change->offset, change->old_bytes);
            bytes.resize(change->old_size);
        }
        for (const Unsynced& change : watch.unsynced)
            if (of_file(change)) add_pieces(file, change, found.pieces);
    }
    return found;
}

using Subset = std::vector<bool>;

Subset subset_of(size_t count, uint64_t members) {
    Subset subset(count);
    for (size_t i = 0; i < count; ++i) subset[i] = members >> i & 1;
    return subset;
}

// Every subset of a few pieces. Of more: the first ones in order, and each one alone or missing alone.
std::vector<Subset> kept_subsets(size_t count) {
    constexpr size_t every_subset_up_to = 10;
    std::vector<Subset> subsets;
    if (count <= every_subset_up_to) {
        for (uint64_t members = 0; members < uint64_t{1} << count; ++members)
            subsets.push_back(subset_of(count, members));
        return subsets;
    }
    for (size_t end = 0; end <= count; ++end) {
        Subset first(count);
        std::fill_n(first.begin(), end, true);
        subsets.push_back(first);
    }
    for (size_t one = 0; one < count; ++one) {
        Subset alone(count), missing(count, true);
        alone[one] = true;
        missing[one] = false;
        subsets.push_back(alone);
        subsets.push_back(missing);
    }
    return subsets;
}

Disk outcome(const Unflushed& cut, const Subset& kept, bool size_first, const Subset& names_kept) {
    Disk disk = cut.flushed;
    for (size_t i = 0; i < cut.pieces.size(); ++i) {
        const Piece& piece = cut.pieces[i];
        if (!kept[i]) continue;
        if (piece.resizes) {
            disk[piece.file]->resize(piece.offset);
        } else {
            put(*disk[piece.file], piece.offset, piece.bytes);
        }
    }
    for (size_t file = 0; file < disk.size(); ++file)
        if (size_first && disk[file]) disk[file]->resize(cut.sizes[file]);
    for (size_t i = 0; i < cut.named.size(); ++i)
        if (!names_kept[i]) disk[cut.named[i]].reset();
    return disk;
}

void append_number(std::string& out, int64_t number) {
    out.append(reinterpret_cast<const char*>(&number), sizeof number);
}

int64_t number_at(const std::string& in, size_t& at) {
    int64_t number = 0;
    in.copy(reinterpret_cast<char*>(&number), sizeof number, at);
    at += sizeof number;
    return number;
}

// Leaves each disk that the power cut could leave, once, for the process that made this one.
void save_power_cut_outcomes() {
    const Unflushed cut = unflushed();
    std::set<Disk> outcomes;
    for (const Subset& kept : kept_subsets(cut.pieces.size()))
        for (const bool size_first : {false, true})
            for (uint64_t names = 0; names < uint64_t{1} << cut.named.size(); ++names)
                outcomes.insert(outcome(cut, kept, size_first, subset_of(cut.named.size(), names)));
    std::string saved;
    for (const Disk& disk : outcomes) {
        append_number(saved, int64_t(disk.size()));
        for (const auto& file : disk) {
            append_number(saved, file ? int64_t(file->size()) : -1);
            if (file) saved += *file;
        }
    }
    NEXT(ftruncate)(outcomes_file, 0);
    NEXT(pwrite)(outcomes_file, saved.data(), saved.size(), 0);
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
        case Crash::power_cut:
            if (watch.unsynced.empty() && watch.new_names.empty()) return false;
            save_power_cut_outcomes();
            end_here();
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
    if (is_power_cut()) record(change);
    return false;
}

// What a flush or a removal that succeeded leaves no power cut to take back.
void done(const Change& change) {
    if (change.kind == Kind::flush) forget_unsynced(change.fd);
    if (change.kind == Kind::folder_flush) forget_new_names(change.fd);
    if (change.kind == Kind::removal) std::erase(watch.new_names, change.path);
}

template <class Call>
auto changed(Change change, Call call) {
    if (before(change)) {
        errno = EIO;
        return decltype(call()){-1};
    }
    const auto result = call();
    if (result == 0) done(change);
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

template <class Flush>
int flush(int fd, Flush next) {
    if (is_watched(fd)) return changed({Kind::flush, fd}, [&] { return next(fd); });
    if (is_watched_folder(fd)) return changed({Kind::folder_flush, fd}, [&] { return next(fd); });
    return next(fd);
}

// Only the creation of a file is a change.
int open_path(const char* path, int flags, mode_t mode) {
    struct stat existing;
    const bool creates = path && (flags & O_CREAT) && is_watched(std::string{path}) && lstat(path, &existing) != 0;
    if (!creates) return NEXT(open)(path, flags, mode);
    return changed({.kind = Kind::creation, .path = path}, [&] { return NEXT(open)(path, flags, mode); });
}

}  // namespace

const char* name_of(Crash crash) {
    constexpr const char* names[] = {"before", "torn at the first boundary", "torn at the last boundary", "power cut",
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
    watch.new_names.clear();
    watch.on = false;
    watch.crash.reset();
    return std::exchange(watch.changes, {});
}

Disk disk_at(const std::vector<std::string>& paths) {
    Disk disk;
    for (const std::string& path : paths) {
        std::ifstream file{path, std::ios::binary};
        disk.push_back(file ? std::optional{std::string{std::istreambuf_iterator<char>{file}, {}}} : std::nullopt);
    }
    return disk;
}

void lay_down(const std::vector<std::string>& paths, const Disk& disk) {
    for (size_t i = 0; i < paths.size(); ++i) {
        if (!disk[i]) {
            unlink(paths[i].c_str());
            continue;
        }
        std::ofstream{paths[i], std::ios::binary | std::ios::trunc} << *disk[i];
    }
}

std::vector<Disk> power_cut_outcomes() {
    struct stat status {};
    fstat(outcomes_file, &status);
    const std::string saved = bytes_in(outcomes_file, 0, status.st_size);
    std::vector<Disk> outcomes;
    for (size_t at = 0; at < saved.size();) {
        Disk& disk = outcomes.emplace_back(number_at(saved, at));
        for (auto& file : disk) {
            const int64_t size = number_at(saved, at);
            if (size < 0) continue;
            file = saved.substr(at, size);
            at += size;
        }
    }
    return outcomes;
}

}  // namespace qz::test

using namespace qz::test;

extern "C" int open(const char* path, int flags, ...) {
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list arguments;
        va_start(arguments, flags);
        mode = va_arg(arguments, mode_t);
        va_end(arguments);
    }
    return open_path(path, flags, mode);
}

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

extern "C" int fdatasync(int fd) { return flush(fd, NEXT(fdatasync)); }
extern "C" int fsync(int fd) { return flush(fd, NEXT(fsync)); }

extern "C" int unlink(const char* path) noexcept {
    if (!path || !is_watched(std::string{path})) return NEXT(unlink)(path);
    return changed({.kind = Kind::removal, .path = path}, [&] { return NEXT(unlink)(path); });
}
