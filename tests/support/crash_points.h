// Ends the process at one of the calls that change a file, as a kill or a power cut would.
// The program defines write, pwrite, ftruncate, fdatasync, fsync and unlink itself, so the libraries' calls come here
// first, under the address sanitizer too. Unwatched calls pass straight on.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace qz::test {

enum class Crash {
    before,              // the call is not made
    torn_at_first,       // a write that crosses a sector boundary stops at the first one
    torn_at_last,        // ... or at the last one, when that is another
    unsynced_lost,       // not made, and every write to a file since its last flush is taken back
    unsynced_reordered,  // the same, except that the latest of those writes stays, as if it reached the disk first
    fails,               // no crash: the call fails with EIO, as a failing disk makes it, and the process goes on
};
constexpr Crash every_crash[] = {Crash::before, Crash::torn_at_first, Crash::torn_at_last, Crash::unsynced_lost,
                                 Crash::unsynced_reordered};
const char* name_of(Crash crash);

constexpr size_t sector_size = 512;
// The exit status of a process that ended at its crash point.
constexpr int crashed_status = 86;

struct CrashPoint {
    size_t change;  // counted from 1
    Crash way;
};

// Counts the changes to the files at those paths from now on, and ends the process at the crash point if there is one.
// A crash point that does not apply to its call (a tear of a write within one sector, say) is passed by.
void watch_changes(std::vector<std::string> paths, std::optional<CrashPoint> crash = {});

struct Changes {
    size_t count = 0;
    size_t first_flush = 0;  // the number of the first flush, or 0 without one
};
Changes stop_watching_changes();

// Marks the end of the update, as a crash point of its own (the number of changes plus one) where only what has not
// been flushed can be lost or reordered.
void end_of_changes();

}  // namespace qz::test
