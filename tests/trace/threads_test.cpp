#include <clocale>
#include <random>
#include <thread>

#include "tests/support/scratch.h"
#include "tests/trace/fixture.h"
#include "tests/trace/sleeps.h"

namespace qz::test {
namespace {

// The block of a thread's record with that id.
std::string block_for(int thread, uint32_t id) {
    std::minstd_rand random{id * 16 + thread + 1};
    random.discard(2);
    return std::string(random() % 600, static_cast<char>(random()));
}

// Runs `call` on a thread that is cancelled at its first cancellation point.
bool is_cancelled_in(const std::function<void()>& call) {
    const auto doomed = [&] {
        pthread_cancel(pthread_self());
        call();
    };
    return cancel_thread(doomed, [] {});
}

// Runs `call` on a thread that is cancelled in its first sleep.
bool is_cancelled_asleep_in(const std::function<void()>& call) {
    const auto cancel = [](size_t) {
        pthread_cancel(pthread_self());
        pthread_testcancel();
    };
    return cancel_thread([&] { sleeps_of(call, cancel); }, [] {});
}

TEST_F(Trace, ThreadsWrapTheRingAndTheNewestRecordsSurviveWhole) {
    constexpr int threads = 4;
    constexpr uint32_t each = 5000;
    ASSERT_EQ(start_tracing(4 * page), 0);
    uint64_t identities[threads];
    race(threads, [&](int thread) {
        identities[thread] = pthread_self();
        for (uint32_t id = 0; id < each; ++id) {
            const std::string block = block_for(thread, id);
            tr_record_data_1(std::to_string(thread).c_str(), id, 1, block.data(), int(block.size()));
        }
    });

    const TraceFile file = read_trace(trace_path);
    expect_consecutive_numbers(file);
    EXPECT_GT(file.ring.back().number, 2 * threads * each);
    size_t surviving_bytes = 0;
    for (int thread = 0; thread < threads; ++thread) {
        const auto records = file.of(std::to_string(thread));
        uint32_t id = each - records.size();
        for (const TraceRecord& record : records) {
            EXPECT_EQ(record.id, id);
            EXPECT_EQ(record.thread, identities[thread]);
            EXPECT_THAT(record.blocks, ElementsAre(block_for(thread, id++)));
            surviving_bytes += record.bytes.size();
        }
    }
    // Only the gap at the end and the piece before the oldest record are free.
    EXPECT_GT(surviving_bytes, 4 * page - 120 - 2 * 700);
}

TEST_F(Trace, ConfigurationAndForkMayRaceWithWriters) {
    ASSERT_EQ(start_tracing(), 0);
    ASSERT_EQ(tr_register_component_1("RACE", levels, categories, 3), 0);
    std::atomic<bool> done = false;
    race(3, [&](int thread) {
        while (thread != 0 && !done) {
            if (std::atomic_ref{levels[0]}.load(std::memory_order_relaxed)) tr_record_string_1("RACE", "text");
            std::this_thread::yield();
        }
        for (int round = 0; thread == 0 && round < 30 && !HasFailure(); ++round) {
            EXPECT_EQ(tr_set_trace_levels_1(round % 3 ? "race:api=1" : "race:api=0"), 0);
            EXPECT_EQ(tr_set_filename_1(round % 2 ? trace_path : ""), 0);
            // The writers may hold the mutex at the fork: a child that waited for it would count as hung.
            EXPECT_EQ(in_child_at_most(10, [] { _exit(tr_record_id_1("RACE", 1)); }), 0);
        }
        done = true;
    });
    expect_consecutive_numbers(read_trace(trace_path));
}

// The child empties its copy of the variable while the parent's other thread may hold the lock over the environment.
// That thread never adds an entry: a fork while the C library moves the entries to a larger list would give the child
// the list that it has just freed, which neither the handler nor the child's own getenv could read.
TEST_F(Trace, AChildForkedWhileAnotherThreadChangesTheEnvironmentEmptiesTheFileName) {
    setenv("QZ_TR_FILENAME", trace_path, true);
    setenv("QZ_TR_OTHER", "", true);
    ASSERT_EQ(register_test_component(), 0);
    const auto change_environment = [] {
        setenv("QZ_TR_OTHER", "value", true);
        unsetenv("QZ_TR_ABSENT");
        setenv("QZ_TR_OTHER", "", true);
    };
    const auto check_name = [] { EXPECT_STREQ(getenv("QZ_TR_FILENAME"), ""); };
    const int hung = hung_children(20, check_name, change_environment);
    EXPECT_EQ(hung, 0) << hung << " of 20 children did not end";
    EXPECT_STREQ(getenv("QZ_TR_FILENAME"), trace_path);
    unsetenv("QZ_TR_OTHER");
}

// The other thread holds a lock of the C library for much of its time, so that most children inherit it held: the one
// over the environment, or the one over locales, which the first conversion in a locale takes to load the locale's
// conversions. No thread of the parent converts anything in the locale that it sets.
TEST_F(Trace, AChildForkedWhileAnotherThreadHoldsALockOfTheCLibraryWaitsForNone) {
    constexpr int children = 100;
    setenv("QZ_TR_FILENAME", trace_path, true);
    setenv("QZ_TR_OTHER", "", true);
    const std::string locale = make_locale("zh_CN", "GB18030");
    ASSERT_TRUE(setlocale(LC_ALL, locale.c_str()));
    const std::function<void()> change_environment = [] { setenv("QZ_TR_OTHER", "value", true); };
    const std::function<void()> change_locale = [&] {
        freelocale(newlocale(LC_ALL_MASK, locale.c_str(), nullptr));
        setlocale(LC_MESSAGES, "C");
        setlocale(LC_MESSAGES, locale.c_str());
    };
    const struct {
        const char* name;
        const std::function<void()>& meanwhile;
        void (*then)();
    } cases[] = {
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
        // Both sanitizers' allocators can leave a child's allocations waiting for ever where another thread was
        // allocating at the fork, as the locale calls do.
        {"tr_set_trace_levels_1", change_locale, [] { EXPECT_EQ(tr_set_trace_levels_1("TE:.*=2"), 0); }},
#endif
#ifndef __SANITIZE_ADDRESS__
        // The address sanitizer's leak check, which exit runs, can wait so too.
        {"exit", change_environment, [] { exit(0); }},
#endif
        {"tr_term", change_environment,
         [] {
             tr_term();
             EXPECT_STREQ(getenv("QZ_TR_FILENAME"), "");
         }},
    };
    ASSERT_EQ(register_test_component(), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int hung = hung_children(children, c.then, c.meanwhile);
        EXPECT_EQ(hung, 0) << hung << " of " << children << " children did not end";
    }
    unsetenv("QZ_TR_OTHER");
}

TEST_F(Trace, ACancelledWaitForAReaderLeavesTheFacilityUsable) {
    ASSERT_EQ(start_tracing(), 0);
    const LiveHeader header;
    header.held_record() = TraceRecord::filler_number;
    EXPECT_TRUE(is_cancelled_asleep_in([] { tr_record_id_1("TEST", 1); }));
    header.held_record() = 1;
    header.tail_request() = page;
    EXPECT_TRUE(is_cancelled_asleep_in([] { tr_record_id_1("TEST", 2); }));
    header.tail_request() = 0;
    tr_record_id_1("TEST", 3);
    EXPECT_THAT(read_trace(trace_path).ids(), ElementsAre(3));
}

TEST_F(Trace, ARegistrationCancelledWhileStartingIsUndone) {
    ASSERT_EQ(start_tracing(), 0);
    tr_record_id_1("TEST", 1);
    ASSERT_EQ(tr_unregister_component_1("TEST"), 0);
    const LiveHeader header;
    const size_t descriptors = open_descriptor_count();
    const auto expect_undone = [&] {
        EXPECT_EQ(tr_record_id_1("TEST", 2), 0);
        EXPECT_FALSE(is_tracing());
        EXPECT_EQ(tr_unregister_component_1("TEST"), 26);
        EXPECT_EQ(open_descriptor_count(), descriptors);
    };
    EXPECT_TRUE(is_cancelled_in(register_test_component));
    expect_undone();

    // With the file mapped and the start record waiting for a reader.
    header.tail_request() = page;
    EXPECT_TRUE(is_cancelled_asleep_in(register_test_component));
    expect_undone();

    header.tail_request() = 0;
    ASSERT_EQ(register_test_component(), 0);
    tr_record_id_1("TEST", 3);
    EXPECT_THAT(read_trace(trace_path).ids(), ElementsAre(1, 3));
}

TEST_F(Trace, FlushAndQueryCanBeCancelledButTermCannot) {
    ASSERT_EQ(start_tracing(), 0);
    EXPECT_TRUE(is_cancelled_in(tr_flush_1));
    EXPECT_TRUE(is_cancelled_in([] {
        static tr_query_handle_t handle;
        tr_open_query_1(trace_path, &handle);
    }));
    EXPECT_TRUE(is_tracing());
    EXPECT_FALSE(is_cancelled_in(tr_term));
    EXPECT_FALSE(is_tracing());
}

}  // namespace
}  // namespace qz::test
