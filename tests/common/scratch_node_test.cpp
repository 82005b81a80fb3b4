/*
 * Checks the enclosure that commands run in: what they write to system folders does not last, and
 * rebooting is out of reach.
 */
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/prctl.h>

#include <filesystem>

#include "tests/support/scratch.h"

namespace qz::test {

TEST(ScratchNode, KeepsNothingThatACommandWrote) {
    // With -e the shell stops at the first failure, so status 0 means that each write did succeed
    // inside.
    const Outcome inner = run_command(QZ_BINARY_DIR
                                      "/bin/scratch-node sh -ec 'test ! -e /var/qz;"
                                      "for d in /var /etc /usr/lib /usr/sbin; do echo > $d/left-behind; done'");
    ASSERT_EQ(inner.status, 0) << inner.output;
    for (const std::string folder : {"/var", "/etc", "/usr/lib", "/usr/sbin"}) {
        EXPECT_FALSE(std::filesystem::exists(folder + "/left-behind")) << folder;
    }
}

TEST(ScratchNode, CannotReboot) {
    EXPECT_EQ(prctl(PR_CAPBSET_READ, CAP_SYS_BOOT, 0, 0, 0), 0);
    const std::string status = read_file("/proc/self/status");
    // The kernel prints the mask in hexadecimal. CAP_SYS_BOOT is 22, so its bit lies in the lower
    // 32, where CAP_TO_MASK is enough.
    const auto permitted = std::stoull(status.substr(status.find("CapPrm:") + strlen("CapPrm:")), nullptr, 16);
    EXPECT_EQ(permitted & CAP_TO_MASK(CAP_SYS_BOOT), 0u);
}

}  // namespace qz::test
