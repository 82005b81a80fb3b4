/*
 * Writes the debug log, to a file or to standard error, and names protocols for it. The first
 * question about a level reads the file name and the level from the environment, once. A message
 * is tested against the level first and then written whole under dbg_lock, which also guards
 * changes of the file and the level.
 */
#include "dqs/dqslib/log/debug.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

#include "common/file.h"
#include "common/guards.h"
#include "dqs/dqslib/basics.h"

namespace qz::groups {
namespace {

constexpr int default_level = 1;
// What fopen gives a file it creates, less the process's file-creation mask.
constexpr mode_t debug_file_mode = 0666;

std::atomic<bool> debug_init;
FILE* debugout;  // null for standard error

// Needs dbg_lock. The old file is closed first, so a null name, too long a path or a failed open
// leaves the log on standard error. Process 42 given the name trace writes to trace.42.
void switch_file(const char* name) {
    if (debugout) fclose(std::exchange(debugout, nullptr));
    char path[PATH_MAX];
    if (!name || snprintf(path, sizeof path, "%s.%d", name, getpid()) >= PATH_MAX) return;
    // As fopen would make it, but a FIFO is refused rather than waited for: no thread could log meanwhile.
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, debug_file_mode);
    struct stat status;
    // Once fdopen succeeds the stream owns the descriptor, so it is closed here only on failure.
    if (fd >= 0 && (!accept_regular_file(fd, status) || !(debugout = fdopen(fd, "w")))) close(fd);
}

void read_environment() {
    const QuietlyLocked access{dbg_lock};
    // Two threads may both have found debug_init false; the second one in must not open the file
    // again.
    if (debug_init) return;
    switch_file(getenv("PE_GSDBGFILE"));
    debuglvl = number_in_environment("PE_GSDBGLVL", default_level);
    // Set last, because pe_gs_debugging looks at it without the lock and then uses the level.
    debug_init = true;
}

void write_prefix(FILE* out, int level) {
    constexpr size_t ctime_size = 26;
    constexpr size_t weekday_width = sizeof "Mon";
    const time_t now = time(nullptr);
    char date[ctime_size]{};
    ctime_r(&now, date);
    // From "Mon Jan  1 12:34:56 2024" this skips four characters, the terminator in sizeof
    // standing for the space, and prints "Jan  1 12:34:56".
    fprintf(out, "GSAPI(L%02d) %.15s ", level, date + weekday_width);
    if (thread_safe) fprintf(out, "TID=[%x] ", thread_id());
    // Indents by the level. A negative width would still pad, to the left-justified width, hence
    // the floor of zero.
    fprintf(out, "%*s", std::max(level, 0), "");
}

}  // namespace
}  // namespace qz::groups

using namespace qz::groups;

extern "C" int pe_gs_debugging(int level) {
    if (!debug_init) read_environment();
    return level <= debuglvl;
}

extern "C" void pe_gs_set_debug_level(int level) {
    const QuietlyLocked access{dbg_lock};
    // Before the first use the environment would replace it.
    if (debug_init) debuglvl = level;
}

extern "C" void pe_gs_set_debug_file(const char* name) {
    const QuietlyLocked access{dbg_lock};
    switch_file(name);
}

extern "C" void pe_gs_vdebugf(int level, const char* format, va_list arguments) {
    // Must come before dbg_lock is taken, since the first call takes that lock itself to read the
    // environment.
    if (!pe_gs_debugging(level)) return;
    const QuietlyLocked access{dbg_lock};
    FILE* out = debugout ? debugout : stderr;
    write_prefix(out, level);
    vfprintf(out, format, arguments);
    // Flushed per message, so the lines written so far survive a crash of the process.
    fflush(out);
}

extern "C" void pe_gs_debug(int level, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    pe_gs_vdebugf(level, format, arguments);
    va_end(arguments);
}

extern "C" const char* pe_gs_get_protocol_name(pe_gs_request_t protocol) {
    switch (protocol) {
        case PE_GS_JOIN: return "JOIN";
        case PE_GS_FAILURE_LEAVE: return "FAILURE_LEAVE";
        case PE_GS_LEAVE: return "VOLUNTARY_LEAVE";
        case PE_GS_EXPEL: return "EXPEL";
        case PE_GS_STATE_VALUE_CHANGE: return "STATE_CHANGE";
        case PE_GS_PROVIDER_MESSAGE: return "PROV_MESSAGE";
        case PE_GS_CAST_OUT: return "CAST_OUT";
        case PE_GS_SUBSCRIPTION: return "SUBSCRIBE";
        case PE_GS_GROUP_ATTRIBUTE_CHANGE: return "GROUP_ATTR";
    }
    // Sized for the longest int with its terminator. Each thread has its own, overwritten by that
    // thread's next unnamed protocol.
    thread_local char unnamed[sizeof "PROT=-2147483648"];
    snprintf(unnamed, sizeof unnamed, "PROT=%d", static_cast<int>(protocol));
    return unnamed;
}
