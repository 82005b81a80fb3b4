/*
 * Checks how a trace file is read through a query handle, from opening it through asking for
 * process, program and platform to closing it. Answers come from the file's header at the time of
 * the question, so a later change shows through a handle that is already open. The failing cases
 * pin down the error of each refusal and that no handle or descriptor is left behind.
 */
#include <sys/stat.h>

#include "tests/support/allocations.h"
#include "tests/trace/fixture.h"

namespace qz::test {
namespace {

// The caller owns the name that the query returns, so it is copied and then freed here.
std::string program_of(tr_query_handle_t handle) {
    char* name = nullptr;
    EXPECT_EQ(outcome(tr_query_prog_1(handle, &name)), "0");
    const std::string copy = name;
    free(name);
    return copy;
}

TEST_F(Trace, AQueryFollowsTheHeaderOfALiveFile) {
    ASSERT_EQ(start_tracing(), 0);
    tr_query_handle_t handle;
    ASSERT_EQ(tr_open_query_1(trace_path, &handle), 0);
    pid_t pid = 0;
    EXPECT_EQ(tr_query_pid_1(handle, &pid), 0);
    EXPECT_EQ(pid, getpid());
    EXPECT_EQ(program_of(handle), std::string{program_invocation_name}.substr(0, 31));

    poke<uint8_t>(trace_header::platform, 200);
    qz_uint32_t platform = 0;
    EXPECT_EQ(tr_query_platform_1(handle, &platform), 0);
    EXPECT_EQ(platform, 200);
    EXPECT_EQ(outcome(tr_close_query_1(handle)), "0");
}

TEST_F(Trace, AQueryAcceptsAHugeFileWithoutANul) {
    write_file(trace_path, std::string(page, 'x'));
    // 2^31 is one more than a signed 32-bit number can hold. The header has no NUL to end the
    // program name, so the query itself must stop, after 31 characters.
    std::filesystem::resize_file(trace_path, 1UL << 31);
    const auto open_and_ask = [] {
        tr_query_handle_t handle;
        if (const qz_int32_t code = tr_open_query_1(trace_path, &handle)) return std::pair(code, size_t{0});
        char* name = nullptr;
        const qz_int32_t code = tr_query_prog_1(handle, &name);
        const size_t length = name ? strlen(name) : 0;
        free(name);
        tr_close_query_1(handle);
        return std::pair(code, length);
    };
    ob_set_no_error_1();
    const size_t failures = fail_each_allocation(open_and_ask, [](auto result, bool failed) {
        EXPECT_EQ(result, failed ? std::pair(14, 0UL) : std::pair(0, 31UL));
    });
    EXPECT_EQ(failures, 2);
}

TEST_F(Trace, AFailedQueryStoresAndLeaksNothing) {
    write_file("/var/tmp/short", std::string(page - 1, 'x'));
    mkfifo("/var/tmp/fifo", 0600);
    const struct {
        const char* name;
        std::string error;
    } cases[] = {
        {nullptr, "17/17 "},
        {"", "17/17 "},
        {trace_path, "18/18 " + std::to_string(ENOENT)},
        {"/var/tmp", "20/20 /var/tmp"},
        {"/var/tmp/fifo", "20/20 /var/tmp/fifo"},
        {"/var/tmp/short", "36/37 /var/tmp/short"},
    };
    const int status = in_child([&] {
        close(STDIN_FILENO);
        const size_t descriptors = open_descriptor_count();
        // One handle serves the whole table and must still be null at the end, so a failing open
        // may not store anything in it.
        tr_query_handle_t handle = nullptr;
        for (const auto& c : cases) EXPECT_EQ(outcome(tr_open_query_1(c.name, &handle)), c.error);
        EXPECT_EQ(handle, nullptr);
        EXPECT_EQ(open_descriptor_count(), descriptors);
    });
    EXPECT_EQ(status, 0);
}

TEST_F(Trace, AForeignHandleIsRefused) {
    char foreign[] = "_TR?";
    // The null result pointers would crash a query that stored its answer before it had checked
    // the handle.
    for (const auto handle : {tr_query_handle_t{}, reinterpret_cast<tr_query_handle_t>(foreign)}) {
        EXPECT_EQ(outcome(tr_query_pid_1(handle, nullptr)), "37/38");
        EXPECT_EQ(outcome(tr_query_prog_1(handle, nullptr)), "37/38");
        EXPECT_EQ(outcome(tr_query_platform_1(handle, nullptr)), "37/38");
        EXPECT_EQ(outcome(tr_close_query_1(handle)), "37/38");
    }
}

}  // namespace
}  // namespace qz::test
