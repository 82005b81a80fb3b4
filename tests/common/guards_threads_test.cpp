/*
 * Cancels a thread that holds a mutex and an open file, and checks from outside that unwinding
 * released both.
 */
#include <fcntl.h>
#include <gtest/gtest.h>

#include "common/file.h"
#include "common/guards.h"
#include "tests/support/child.h"
#include "tests/support/scratch.h"

namespace qz::test {

TEST(Guards, ReleaseWhenTheThreadIsCancelled) {
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    const size_t descriptors = open_descriptor_count();
    const auto hold = [&] {
        const Lock held{mutex};
        const File file{open("/dev/null", O_RDONLY)};
        // Cancellation is deferred by default, so this only makes it pending until a cancellation
        // point.
        pthread_cancel(pthread_self());
        // Closing with a cancellation pending must neither act on it nor lose it.
        File{dup(file.fd())};
        pthread_testcancel();
    };
    std::atomic<bool> ended = false;
    EXPECT_TRUE(cancel_thread(
        [&] {
            // Lies outside hold(), so it is destroyed after the lock and the file. Once ended is
            // true, both have been released.
            const OnExit note{[&] { ended = true; }};
            hold();
        },
        [&] { EXPECT_TRUE(eventually([&] { return ended.load(); })); }));
    EXPECT_EQ(pthread_mutex_trylock(&mutex), 0);
    pthread_mutex_unlock(&mutex);
    EXPECT_EQ(open_descriptor_count(), descriptors);
}

}  // namespace qz::test
