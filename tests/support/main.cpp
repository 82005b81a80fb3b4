/*
 * Lists tests in place; otherwise it moves to a scratch node before GoogleMock strips its flags
 * from argv.
 */
#include <gmock/gmock.h>

#include <algorithm>
#include <string_view>

#include "tests/support/scratch.h"

int main(int argc, char** argv) {
    const bool only_listing = std::find(argv, argv + argc, std::string_view{"--gtest_list_tests"}) != argv + argc;
    if (!only_listing) qz::test::enter_scratch_node(argv);
    testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
