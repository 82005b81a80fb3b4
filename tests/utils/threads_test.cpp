// Errors, identifiers and locks between threads and processes.

#include <gmock/gmock.h>
#include <sys/mman.h>

#include <atomic>
#include <chrono>
#include <clocale>
#include <filesystem>
#include <future>
#include <optional>
#include <set>
#include <thread>

#include "tests/support/child.h"
#include "tests/support/errors.h"
#include "tests/support/node.h"
#include "tests/support/obstacles.h"
#include "tests/utils/catalogs.h"
#include "tests/utils/snapshot.h"

namespace qz::test {
namespace {

const char* const ids_lock = "/var/qz/lck/ids.lock";
const char* const node_id_lock = "/var/qz/lck/node_id.lock";

TEST(Threads, ErrorOutlivesItsStringsAndItsThread) {
    HeldError error;
    std::thread{[&] {
        const std::string name(40, 'n'), text = "%1$.*2$s has %3$*4$.2f%%";
        ob_set_error_1(3, nullptr, "my.cat", 1, 2, text.c_str(), name.c_str(), 3, 12.5, 7);
        error = current_error();
    }}.join();
    EXPECT_EQ(current_error_id(), 0);
    EXPECT_EQ(message_of(error.get()), "nnn has   12.50%");

    make_catalog("/var/tmp/my.cat", "2 %3$-*4$.1f|%1$.*2$s\n");
    setenv("NLSPATH", "/var/tmp/%N", 1);
    EXPECT_EQ(message_of(error.get()), "12.5   |nnn");
}

TEST(Threads, ShareOneErrorAndKeepTheirOwn) {
    ob_assume_utf8_1();
    ob_error_t* shared = nullptr;
    ob_pkg_error_1(&shared, 100, nullptr, "none.cat", 1, 1, "%t", 7LL);
    race(4, [&](int thread) {
        EXPECT_EQ(LocaleSnapshot{}.result, 0);
        for (int i = 0; i < 300; ++i) {
            ob_set_error_1(thread + 1, nullptr, nullptr, 0, 0, "%d", i);
            ASSERT_EQ(current_error_id(), thread + 1);
            ob_pset_error_1(shared);
            ASSERT_THAT(current_message(), testing::EndsWith(" 000007"));
        }
    });
    ob_rel_error_1(shared);
}

TEST(Threads, RacingProcessesAndThreadsNeverShareAnIdentifier) {
    write_node_id(1);
    write_current_cluster({});
    // Many short calls from many processes: each handing over of the node-wide lock is a chance to share a stamp.
    constexpr size_t processes = 8, threads = 4, calls = 2500, batch = 2, total = processes * threads * calls * batch;
    auto* const ids = static_cast<qz_resource_id_t*>(
        mmap(nullptr, total * sizeof(qz_resource_id_t), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    race_in_processes(processes, threads, [&](int thread) {
        for (size_t call = 0; call < calls; ++call)
            ASSERT_EQ(ob_gen_rsrc_ids_1(ids + (thread * calls + call) * batch, batch), 0);
    });
    std::set<std::pair<uint32_t, uint32_t>> stamps;
    for (size_t i = 0; i < total; ++i) stamps.emplace(ids[i].id3, ids[i].id4);
    EXPECT_EQ(stamps.size(), total);
}

TEST(Threads, OnlyOneRacerSetsTheNodeIdentifier) {
    std::atomic<int> winners = 0;
    qz_uint64_t seen[4];
    race(4, [&](int thread) {
        winners += ob_set_node_id_1(0, nullptr) == 0;
        EXPECT_EQ(ob_get_node_id_1(&seen[thread]), 0);
    });
    EXPECT_EQ(winners, 1);
    EXPECT_THAT(seen, testing::Each(seen[0]));
}

// Between processes, a lock of one thread and a wait of another are no deadlock.
TEST(Threads, NodeIdentifierAndGeneratorLocksNeverFailForEachOther) {
    write_node_id(1);
    write_current_cluster({});
    constexpr auto duration = std::chrono::milliseconds{1'500};
    race_in_processes(2, 2, [&](int thread) {
        const auto end = std::chrono::steady_clock::now() + duration;
        int calls = 0, failures = 0;
        for (; std::chrono::steady_clock::now() < end; ++calls) {
            qz_resource_id_t id;
            qz_uint64_t node_id;
            const bool generates = thread % 2 == 0, sets = calls % 2 == 0;
            const qz_int32_t error = generates ? ob_gen_rsrc_ids_1(&id, 1)
                                     : sets    ? ob_set_node_id_1(1, nullptr)
                                               : ob_get_node_id_1(&node_id);
            failures += error != 0;
        }
        EXPECT_EQ(failures, 0) << "of " << calls << (thread % 2 == 0 ? " generations" : " reads and sets");
    });
}

TEST(Threads, CallsWaitForTheClassicLocksOfOtherPrograms) {
    write_node_id(1);
    write_current_cluster({});
    // The node identifier's lock is met first, in the generator's set-up.
    for (const char* path : {node_id_lock, ids_lock}) {
        SCOPED_TRACE(path);
        ClassicLockElsewhere held{path};
        auto generated = std::async(std::launch::async, [] {
            qz_resource_id_t id;
            return ob_gen_rsrc_ids_1(&id, 1);
        });
        EXPECT_EQ(generated.wait_for(std::chrono::milliseconds{200}), std::future_status::timeout);
        held.release();
        EXPECT_EQ(generated.get(), 0);
    }
}

TEST(Threads, CancelledWaiterLeavesNoLockHeld) {
    write_node_id(1);
    write_current_cluster({});
    qz_resource_id_t id;
    const auto generate = [&] { return ob_gen_rsrc_ids_1(&id, 1); };
    // The first wait is inside the generator's set-up.
    for (const char* path : {node_id_lock, ids_lock}) {
        File holder = foreign_lock(path);
        const size_t descriptors = open_descriptor_count();
        EXPECT_TRUE(cancel_thread(
            generate, [&] { EXPECT_TRUE(eventually([&] { return open_descriptor_count() > descriptors; })); }));
        EXPECT_EQ(open_descriptor_count(), descriptors);
        holder.reset();
        EXPECT_EQ(generate(), 0);
    }
}

TEST(Threads, CancelledGeneratorLeavesNoLockHeld) {
    write_node_id(1);
    write_current_cluster({});
    std::vector<qz_resource_id_t> ids(100'000);
    ASSERT_EQ(ob_gen_rsrc_ids_1(ids.data(), 1), 0);
    const auto generate = [&] {
        while (ob_gen_rsrc_ids_1(ids.data(), ids.size()) == 0) continue;
    };
    // As another program would find it.
    const auto is_locked = [] { return in_child([] { _exit(!try_classic_lock(ids_lock)); }) == 1; };
    // A child forked meanwhile must not keep the lock: the fork waits for the call under way, which closes its file.
    std::optional<Child> forked;
    EXPECT_TRUE(cancel_thread(generate, [&] {
        EXPECT_TRUE(eventually(is_locked));
        forked.emplace([] { pause(); });
    }));
    EXPECT_FALSE(is_locked());
    forked.reset();
    EXPECT_EQ(ob_gen_rsrc_ids_1(ids.data(), 1), 0);
}

// A child finds the locks of these calls free whenever it was forked.
TEST(Forks, AChildForkedWhileAnotherThreadMakesTheIdentifierCallsCanMakeThemItself) {
    write_node_id(1);
    write_current_cluster({});
    std::vector<qz_resource_id_t> ids(10'000);
    const auto generate = [&](qz_uint32_t count) { return ob_gen_rsrc_ids_1(ids.data(), count); };
    const auto get_node_id = [] {
        qz_uint64_t id;
        return ob_get_node_id_1(&id);
    };
    // The other thread spends its time under the generator's mutex rather than its set-up's, and keeps it longer than
    // a fork takes.
    const struct {
        const char* name;
        std::function<qz_int32_t()> meanwhile, once;
    } cases[] = {
        {"ob_gen_rsrc_ids_1", [&] { return generate(ids.size()); }, [&] { return generate(1); }},
        {"ob_get_node_id_1", get_node_id, get_node_id},
    };
    constexpr int children = 20;
    for (const auto& c : cases) {
        const auto call_once = [&] { EXPECT_EQ(c.once(), 0); };
        const int hung = hung_children(children, call_once, c.meanwhile);
        EXPECT_EQ(hung, 0) << hung << " of " << children << " children did not end, in " << c.name;
    }
}

// The time field opens its converter at its first use, and the resource identifiers set themselves up at theirs.
TEST(Forks, AChildForkedDuringTheFirstTimeFieldAndIdentifiersCanConvertAndMakeThem) {
    write_node_id(1);
    write_current_cluster({});
    // A code set that the converter loads a module for.
    ASSERT_TRUE(setlocale(LC_ALL, make_locale("C", "KOI8-R").c_str()));
    ob_assume_utf8_1();
    const auto render_time = [] {
        char* text = nullptr;
        const ob_error_arg_t time{OB_ERROR_ARG_LONG_LONG, {.ob_arg_long_long = 5}};
        ob_fmt_errmsg_1("%t", &time, 1, &text);
        ob_rel_errmsg_1(text);
    };
    const auto generate = [] {
        qz_resource_id_t id;
        EXPECT_EQ(ob_gen_rsrc_ids_1(&id, 1), 0);
    };
    fork_during_first_calls(60, 12, {render_time, generate}, [&] {
        ob_iconv_t* handle;
        EXPECT_EQ(ob_iconv_open_1("KOI8-R", 0, &handle), 0);
        generate();
    });
}

}  // namespace
}  // namespace qz::test
