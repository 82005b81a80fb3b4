#include <gmock/gmock.h>

#include <atomic>

#include "tests/conversion/conversion.h"
#include "tests/support/child.h"

namespace qz::test {
namespace {

TEST(SharedHandle, ServesThreadsUntilItsLastReferenceGoes) {
    constexpr int threads = 4;
    ob_iconv_t* references[threads] = {open_handle("ISO-8859-1", OB_ICONV_COUNTERS).release()};
    for (int i = 1; i < threads; ++i) ob_iconv_dup_1(references[0], &references[i]);
    race(threads, [&](int index) {
        const Handle handle{references[index], ob_iconv_close_1};
        std::string text, expected;
        for (int i = 0; i < 300; ++i) {
            text += "\xE9" + std::to_string(index);
            expected += "é" + std::to_string(index);
            ASSERT_EQ(convert_string(handle, text).text, expected);
        }
    });
}

// Forked once the opens follow each other: the opener then allocates with stacks that the address sanitizer has
// recorded, and so no longer takes its lock for a new one, which a child forked meanwhile could find held.
constexpr int forks = 30;

TEST(Opening, LeavesNoLockToAForkedChildOrAfterACancellation) {
    open_handle("ISO-8859-1", 0);
    std::atomic<int> opened = 0;
    const auto keep_opening = [&] {
        for (;; pthread_testcancel()) {
            open_handle("UTF-8", 0);
            ++opened;
        }
    };
    const auto fork_meanwhile = [&] {
        ASSERT_TRUE(eventually([&] { return opened > 0; }));
        const int hung = hung_children(forks, [] {
            ob_iconv_t* handle;
            EXPECT_EQ(ob_iconv_open_1("UTF-8", 0, &handle), 0);
        });
        EXPECT_EQ(hung, 0) << hung << " of " << forks << " children did not end";
    };
    EXPECT_TRUE(cancel_thread(keep_opening, fork_meanwhile));
    open_handle("UTF-8", 0);
}

}  // namespace
}  // namespace qz::test
