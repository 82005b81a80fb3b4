// Ends the process at one of the calls that change a file, as a kill or a power cut would.
// The program defines open, write, pwrite, ftruncate, fdatasync, fsync and unlink itself, so the libraries' calls
// come here first, under the address sanitizer too. Unwatched calls pass straight on.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace qz::test {

enum class Crash {
    before,         // the call is not made
    torn_at_first,  // a write that crosses a sector boundary stops at the first one
    torn_at_last,   // ... or at the last one, when that is another
    // The call is not made, and of what was not flushed the disk keeps any part: each write since its file's last
    // flush is kept in any subset of its 512-byte sectors, the file's size may be saved before its data (the data
    // not kept then reads as zeros), and a name made in a folder since the folder's last flush may be lost.
    power_cut,
    fails,  // no crash: the call fails with EIO, as a failing disk makes it, and the process goes on
};
constexpr Crash every_crash[] = {Crash::before, Crash::torn_at_first, Crash::torn_at_last, Crash::power_cut};
const char* name_of(Crash crash);

constexpr size_t sector_size = 512;
// The exit status of a process that ended at its crash point.
constexpr int crashed_status = 86;

struct CrashPoint {
    size_t change;  // counted from 1
    Crash way;
};

// Counts the changes to the files at those paths, and to the folders that hold them, from now on, and ends the
// process at the crash point if there is one. The creation of a file is a change of its folder; so is the folder's
// flush. A crash point that does not apply to its call (a tear of a write within one sector, say) is passed by.
void watch_changes(std::vector<std::string> paths, std::optional<CrashPoint> crash = {});

struct Changes {
    size_t count = 0;
    size_t first_flush = 0;  // the number of the first flush, or 0 without one
};
Changes stop_watching_changes();

// Marks the end of the update, as a crash point of its own (the number of changes plus one) where only what has not
// been flushed can be lost.
void end_of_changes();

// The files at the watched paths, in their order: each one's bytes, or none where there is no file.
using Disk = std::vector<std::optional<std::string>>;
Disk disk_at(const std::vector<std::string>& paths);
// Makes the files so, keeping the modes of those that are there.
void lay_down(const std::vector<std::string>& paths, const Disk& disk);

// The different disks that the last process which ended at a power cut could have left, each once.
std::vector<Disk> power_cut_outcomes();

}  // namespace qz::test
