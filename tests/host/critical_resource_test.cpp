/*
 * Replaces sync() and reboot() with versions that write down what was asked for, so that the
 * protection methods can be run without stopping the machine. The table compares these requests,
 * in order, with each method's result.
 */
#include <gmock/gmock.h>
#include <sys/reboot.h>
#include <unistd.h>

#include "qz_ob.h"
#include "tests/support/child.h"

namespace {

std::string requests;
bool refusing;

}  // namespace

// These stand in for the system's own, which no test may reach.
extern "C" void sync() noexcept { requests += "sync "; }

extern "C" int reboot(int command) noexcept {
    requests += command == 0x01234567 ? "restart" : command == 0x4321FEDC ? "power-off" : "unknown";
    // Set on success as well, so a caller has to judge by the return value.
    errno = EACCES;
    return refusing ? -1 : 0;
}

namespace qz::test {
namespace {

TEST(CriticalResource, EachMethodMakesItsRequests) {
    // Method 5 is not accepted by the check, yet protecting with it succeeds without a request,
    // whereas 0 and 7 fail.
    const struct {
        uint32_t method;
        int accepted, result;
        const char* requests;
    } cases[] = {
        {0, 0, -1, ""},
        {1, 1, 0, "restart"},
        {2, 1, 0, "power-off"},
        {3, 1, 0, "sync restart"},
        {4, 1, 0, "sync power-off"},
        {5, 0, 0, ""},
        {7, 0, -1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        requests.clear();
        EXPECT_EQ(ob_check_crit_rsrc_meth_1(c.method), c.accepted);
        EXPECT_EQ(ob_protect_crit_rsrc_1(c.method), c.result);
        EXPECT_EQ(requests, c.requests);
    }
}

TEST(CriticalResource, ARefusalIsAFailure) {
    refusing = true;
    for (const uint32_t method : {1, 2, 3, 4}) {
        EXPECT_EQ(ob_protect_crit_rsrc_1(method), -1);
        EXPECT_EQ(errno, EACCES);
    }
    refusing = false;
}

TEST(CriticalResource, EndsTheProcessWithoutItsExitHandlers) {
    EXPECT_EQ(ob_check_crit_rsrc_meth_1(OB_PROTECT_EXIT), 1);
    EXPECT_EQ(in_child([] {
                  // Would turn the exit status into 1, so 255 proves that the handler did not run.
                  atexit([] { _exit(1); });
                  ob_protect_crit_rsrc_1(OB_PROTECT_EXIT);
              }),
              255);
}

}  // namespace
}  // namespace qz::test
