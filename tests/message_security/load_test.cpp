#include "tests/message_security/fixtures.h"

namespace qz::test {
namespace {

TEST(Load, ForkHandlersThatFoundNoMemoryAreRegisteredByTheFirstCalls) {
    const Outcome run = run_command(QZ_BINARY_DIR "/bin/refused_fork_handlers " + std::string{key_file});
    EXPECT_EQ(run.status, 0) << run.output;
}

TEST(Forks, AChildForkedWhileAnotherThreadMakesTheGeneratorsKeyCanMakeAKey) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's own locks do not serve a child forked while another thread allocates";
#endif
    const Outcome run = run_command(QZ_BINARY_DIR "/bin/forked_generator_key");
    EXPECT_EQ(run.status, 0) << run.output;
}

}  // namespace
}  // namespace qz::test
