#include "tests/message_security/fixtures.h"

namespace qz::test {
namespace {

TEST(Load, ForkHandlersThatFoundNoMemoryAreRegisteredByTheFirstCalls) {
    const Outcome run = run_command(QZ_BINARY_DIR "/bin/refused_fork_handlers " + std::string{key_file});
    EXPECT_EQ(run.status, 0) << run.output;
}

}  // namespace
}  // namespace qz::test
