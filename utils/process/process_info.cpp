// What /proc says about processes.

#include <dirent.h>

#include <array>
#include <atomic>
#include <charconv>

#include "qz_ob_proc.h"
#include "utils/c_text.h"
#include "utils/process/lines.h"

namespace qz::process {
namespace {

constexpr char stat_proc_path[] = "/proc/%d/stat";
constexpr char status_proc_path[] = "/proc/%d/status";
constexpr char args_path[] = "/proc/%d/cmdline";
constexpr char base_proc_path[] = "/proc/";
constexpr char pUidKeyword[] = "Uid:";
constexpr char thread_group_keyword[] = "Tgid:";

// How many records a listing starts with: a few more than the last one found.
constinit std::atomic<size_t> numFirstGuess = 64;
constexpr size_t spare_records = 10;

struct ProcPath {
    char text[32];
    ProcPath(const char* format, pid_t pid) { snprintf(text, sizeof text, format, pid); }
};

bool fail(int error) {
    errno = error;
    return false;
}

// One read gives a consistent picture of these files. Puts a NUL after the bytes; returns their number or -1.
ssize_t read_once(const ProcPath& path, std::span<char> buffer) {
    const File file = open_to_read(path.text);
    if (!file) return -1;
    const ssize_t got = despite_signals([&] { return read(file.fd(), buffer.data(), buffer.size() - 1); });
    if (got >= 0) buffer[got] = '\0';
    return got;
}

enum StatField {
    stat_pid = 1,
    stat_state = 3,
    stat_parent = 4,
    stat_group = 5,
    stat_session = 6,
    stat_terminal_group = 8,
    stat_flags = 9,
    stat_start = 22,
    stat_exit_signal = 38,  // every kernel's line goes at least this far
};

template <class T>
bool read_decimal(const char* token, T& into) {
    char* end;
    into = static_cast<T>(strtoul(token, &end, 10));
    return c_text::is_space(*end);
}

bool parse_stat_line(const char* line, ob_proc_info_t& info) {
    std::array<const char*, stat_exit_signal + 1> field{};
    field[stat_pid] = c_text::skip_space(line);
    // The name may hold blanks and parentheses of its own.
    const char* before_name = c_text::next_token(field[stat_pid]);
    const char* after_name = strrchr(before_name, ')');
    if (*before_name != '(' || !after_name) return false;
    field[stat_state] = c_text::skip_space(after_name + 1);
    for (size_t i = stat_state + 1; i < field.size(); ++i) field[i] = c_text::next_token(field[i - 1]);
    if (!*field.back() || !c_text::is_space(field[stat_state][1])) return false;

    snprintf(info.pi_comm, sizeof info.pi_comm, "%.*s", static_cast<int>(after_name - before_name - 1),
             before_name + 1);
    info.pi_state = *field[stat_state];
    return read_decimal(field[stat_parent], info.pi_ppid) && read_decimal(field[stat_pid], info.pi_pid) &&
           read_decimal(field[stat_group], info.pi_pgrp) && read_decimal(field[stat_session], info.pi_sid) &&
           read_decimal(field[stat_terminal_group], info.pi_ttyp) && read_decimal(field[stat_start], info.pi_start) &&
           read_decimal(field[stat_flags], info.pi_flags);
}

bool read_record(pid_t pid, ob_proc_info_t& info) {
    char line[512];
    if (read_once({stat_proc_path, pid}, line) < 0) return false;
    if (!parse_stat_line(line, info)) return fail(EINVAL);
    return ob_get_keyword_info_1(ProcPath{status_proc_path, pid}.text, 1, pUidKeyword, 2, 1, QZ_UINT64, &info.pi_uid, 2,
                                 QZ_UINT64, &info.pi_suid) == 0;
}

// The number ends its line, which ob_get_keyword_info_1 refuses. It reads 0 for a thread that is being reaped.
bool find_process_of(pid_t thread, pid_t& process) {
    buffer_info lines = open_lines(ProcPath{status_proc_path, thread}.text);
    if (!lines.file) return false;
    const char* number = find_keyword(lines, thread_group_keyword);
    process = 0;
    if (number) std::from_chars(number, c_text::end_of_token(number), process);
    return process > 0 || fail(ESRCH);
}

enum class Entry { filled, thread, failed };

// With `rescan_flag` a thread stands for its process.
Entry get_proc_info(ob_proc_info_t& info, pid_t pid, bool rescan_flag) {
    pid_t process;
    if (!find_process_of(pid, process)) return Entry::failed;
    if (process != pid && !rescan_flag) return Entry::thread;
    return read_record(process, info) ? Entry::filled : Entry::failed;
}

// 0 for a name that is not a number.
pid_t pid_named(std::string_view name) {
    pid_t pid = 0;
    if (std::all_of(name.begin(), name.end(), c_text::is_digit)) std::from_chars(name.begin(), name.end(), pid);
    return pid;
}

struct Listing {
    Owned<ob_proc_info_t> records;
    size_t count = 0;
    size_t capacity = 0;
};

bool append(Listing& listing, const ob_proc_info_t& info) {
    if (listing.count == listing.capacity) {
        listing.capacity = listing.records ? 2 * listing.capacity : numFirstGuess.load(std::memory_order_relaxed);
        auto larger = allocate<ob_proc_info_t>(listing.capacity);
        if (!larger) return false;
        std::copy_n(listing.records.get(), listing.count, larger.get());
        listing.records = std::move(larger);
    }
    listing.records.get()[listing.count++] = info;
    return true;
}

bool list_processes(DIR* folder, Listing& listing) {
    while (const dirent* name = readdir(folder)) {
        const pid_t pid = pid_named(name->d_name);
        if (pid == 0) continue;
        ob_proc_info_t info{};
        const Entry entry = get_proc_info(info, pid, false);
        const bool ended_meanwhile = errno == ENOENT || errno == ESRCH;
        if (entry == Entry::failed && !ended_meanwhile) return false;
        if (entry == Entry::filled && !append(listing, info)) return false;
    }
    return true;
}

}  // namespace
}  // namespace qz::process

using namespace qz;
using namespace qz::process;

extern "C" int ob_get_proc_info_1(ob_proc_info_t* p_proc_info, pid_t pid) {
    return get_proc_info(*p_proc_info, pid, true) == Entry::filled ? 1 : -1;
}

extern "C" int ob_get_procs_1(ob_proc_info_t** p_proc_info) {
    *p_proc_info = nullptr;
    File listed = open_file(base_proc_path, O_RDONLY | O_DIRECTORY);
    DIR* const folder = listed ? fdopendir(listed.fd()) : nullptr;
    if (!folder) return -1;
    listed.release();
    const OnExit close_folder{[&] {
        const KeepErrno kept;
        closedir(folder);
    }};
    Listing listing;
    if (!list_processes(folder, listing)) return -1;
    numFirstGuess.store(listing.count + spare_records, std::memory_order_relaxed);
    *p_proc_info = listing.records.release();
    return static_cast<int>(listing.count);
}

extern "C" int ob_get_proc_args_1(pid_t pid, char* p_buffer, int size) {
    if (size < 2) {
        errno = EINVAL;
        return -1;
    }
    const ssize_t got = read_once({args_path, pid}, {p_buffer, static_cast<size_t>(size)});
    if (got <= 0) return -1;
    return got == size - 1 ? 1 : 0;
}
