/*
 * Checks how the library reads process records, process lists and arguments out of /proc. Most
 * tests mount an empty /proc and fill it with stat, status and cmdline files, so that damaged
 * lines and vanishing processes can be staged; one asks about the real, running process.
 */
#include <gmock/gmock.h>
#include <sys/prctl.h>

#include <filesystem>
#include <span>
#include <thread>

#include "qz_ob_proc.h"
#include "tests/host/fake_proc.h"
#include "tests/support/allocations.h"

namespace qz::test {
namespace {

// From the parent's id on, each field holds its own number; so the exit signal is not SIGCHLD.
std::string stat_line(const std::string& start, int last_field = 52) {
    std::string line = start;
    // The caller's start holds the first three fields, the id, the name in brackets and the state,
    // so the numbering goes on at 4.
    for (int field = 4; field <= last_field; ++field) line += " " + std::to_string(field);
    return line + "\n";
}

void add_task(int id, int process, const std::string& stat) {
    const std::string folder = "/proc/" + std::to_string(id);
    write_file(folder + "/stat", stat);
    write_file(folder + "/status", "Name:\tx\nTgid:\t" + std::to_string(process) + "\nUid:\t1000\t1001\t1002\t1003\n");
}

void add_process(int pid) { add_task(pid, pid, stat_line(std::to_string(pid) + " (x) R")); }

TEST(ProcessInfo, TakesEachFieldFromItsPlace) {
    const FakeProc proc;
    // The name itself contains a bracket, so it has to end at the last one. Of its 54 characters
    // 39 are kept, "a) b" and 35 more.
    add_task(77, 77, stat_line("77 (a) b" + std::string(50, 'c') + ") S"));
    ob_proc_info_t info;
    ASSERT_EQ(ob_get_proc_info_1(&info, 77), 1);
    EXPECT_THAT(info, testing::FieldsAre(77, 4, 6, 5, 1000, 1001, 22, 'S', 9, 8,
                                         testing::StrEq("a) b" + std::string(35, 'c'))));
}

TEST(ProcessInfo, RejectsDamagedStatLines) {
    const FakeProc proc;
    ob_proc_info_t info;
    // In order: empty, no opening bracket, no closing bracket, nothing after the name, a state of
    // two letters, a letter in the id, and a line that stops one field short of the exit signal.
    for (const std::string& stat : {std::string{}, stat_line("7 x) S"), stat_line("7 (x S"), std::string{"7 (x)"},
                                    stat_line("7 (x) SS"), stat_line("7x (x) S"), stat_line("7 (x) S", 37)}) {
        SCOPED_TRACE(stat);
        add_task(7, 7, stat);
        EXPECT_EQ(ob_get_proc_info_1(&info, 7), -1);
        EXPECT_EQ(errno, EINVAL);
    }
    EXPECT_EQ(ob_get_proc_info_1(&info, 8), -1);
    EXPECT_EQ(errno, ENOENT);
}

TEST(ProcessInfo, AThreadStandsForItsProcess) {
    prctl(PR_SET_NAME, "odd) name");
    ob_proc_info_t info{};
    std::thread{[&] {
        prctl(PR_SET_NAME, "worker");
        // Asks with the worker's own id and must get the id and name of the main thread.
        EXPECT_EQ(ob_get_proc_info_1(&info, gettid()), 1);
    }}.join();
    EXPECT_EQ(info.pi_pid, getpid());
    EXPECT_EQ(info.pi_ppid, getppid());
    EXPECT_STREQ(info.pi_comm, "odd) name");
}

TEST(ProcessList, HoldsEveryProcessAndNothingElse) {
    const FakeProc proc;
    ob_proc_info_t unused, *records = &unused;
    EXPECT_EQ(ob_get_procs_1(&records), 0);
    EXPECT_EQ(records, nullptr);

    std::vector<unsigned long> pids;
    for (int pid = 1; pid <= 50; ++pid) add_process(static_cast<int>(pids.emplace_back(pid)));
    // Its status names process 1, so 60 is a thread and must not be listed. Nor must 61, which has
    // no stat file, or 6x, which is not a number.
    add_task(60, 1, stat_line("60 (thread) S"));
    std::filesystem::create_directory("/proc/61");
    write_file("/proc/6x/stat", "");
    const auto check = [&](int count, bool failed) {
        ASSERT_EQ(count, failed ? -1 : 50);
        ASSERT_EQ(records == nullptr, failed);
        if (failed) return;
        std::vector<unsigned long> listed;
        for (const auto& record : std::span{records, 50}) listed.push_back(record.pi_pid);
        EXPECT_THAT(listed, testing::UnorderedElementsAreArray(pids));
        free(records);
    };
    // Repeats the call with one allocation after another failing. A failed call must give -1 and a
    // null list; a complete one hands over a list that the caller frees.
    EXPECT_GT(fail_each_allocation([&] { return ob_get_procs_1(&records); }, check), 2);

    // Unlike a process that has gone, a damaged stat line makes the whole list fail.
    add_task(62, 62, "damaged");
    EXPECT_EQ(ob_get_procs_1(&records), -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(records, nullptr);
}

TEST(ProcessList, SkipsAProcessThatEndsBetweenOpenAndRead) {
    const FakeProc proc;
    add_process(1);
    add_process(2);
    write_file("/proc/2/status", "");  // as much as can be read of it by then
    ob_proc_info_t* records;
    EXPECT_EQ(ob_get_procs_1(&records), 1);
    free(records);
}

TEST(ProcessArguments, AlwaysEndInNul) {
    const FakeProc proc;
    write_file("/proc/7/cmdline", std::string{"run\0fast", 8});
    write_file("/proc/8/cmdline", "");
    // The arguments take 8 bytes and the closing NUL a ninth. A size of 9 still gives 1, since a
    // full buffer counts as possibly cut off; a size of 3 keeps "ru" and the NUL. Sizes below 2
    // fail and write nothing.
    const struct {
        int pid, size, result;
        const char* buffer;
    } cases[] = {
        {7, 10, 0, "run|fast|#"}, {7, 9, 1, "run|fast|#"},   {7, 3, 1, "ru|#######"},
        {7, 1, -1, "##########"}, {7, -1, -1, "##########"}, {9, 10, -1, "##########"},
    };
    for (const auto& c : cases) {
        std::string buffer(10, '#');
        EXPECT_EQ(ob_get_proc_args_1(c.pid, buffer.data(), c.size), c.result);
        // Makes the NULs visible, so that the expected buffers can be plain literals.
        std::replace(buffer.begin(), buffer.end(), '\0', '|');
        EXPECT_EQ(buffer, c.buffer);
    }
    char buffer[10];
    EXPECT_EQ(ob_get_proc_args_1(8, buffer, sizeof buffer), -1);
}

}  // namespace
}  // namespace qz::test
