/*
 * Drives the read-write lock and the library's calls from several threads at once, and through
 * cancellation and fork. The lock tests work on a bare sec_rwlock_s and watch its count and
 * writers fields to learn when another thread has queued. The other tests go through the public
 * calls with the scripted plug-ins, and judge by their counters, by the library's own state or by
 * whether forked children end.
 */
#include <thread>

#include "security/MAL/lib/core/state.h"
#include "tests/cluster_security/fixture.h"
#include "tests/support/loading.h"

namespace qz::test {
namespace {

using namespace qz::sec;
using Threads = Secured;

// Gives each test a freshly initialised lock. Threads that still use it must have ended before
// TearDown destroys it, which the jthread locals of a test body ensure by joining.
class ReadWriteLock : public testing::Test {
protected:
    void SetUp() override { sec__lock_init(&lock); }
    void TearDown() override { sec__lock_destroy(&lock); }

    // Polls until the lock shows exactly these numbers of holds and waiting writers. The mutex is
    // taken anew for each look, as other threads change both fields meanwhile.
    bool reaches(int count, int writers) {
        return eventually([&] {
            const Lock held{lock.mutex};
            return lock.count == count && lock.writers == writers;
        });
    }

    sec_rwlock_s lock;
};

}  // namespace

TEST_F(ReadWriteLock, AWaitingWriterGoesBeforeNewReaders) {
    std::string order;
    sec__lock_read(&lock);
    std::jthread writer{[&] {
        sec__lock_write(&lock);
        order += 'w';
        sec__unlock_write(&lock);
    }};
    // The reader may start only once the writer is queued, or it could get its turn first and the
    // order would prove nothing.
    ASSERT_TRUE(reaches(1, 1));
    std::jthread reader{[&] {
        sec__lock_read(&lock);
        order += 'r';
        sec__unlock_read(&lock);
    }};
    EXPECT_EQ(sec__trylock_write(&lock), -1);
    // Lets the writer go. The string needs no lock of its own: the appends happen inside a write
    // hold and a read hold, and it is read after both joins.
    sec__unlock_read(&lock);
    reader.join();
    writer.join();
    EXPECT_EQ(order, "wr");
}

TEST_F(ReadWriteLock, ACancelledWriterLetsReadersIn) {
    sec__lock_read(&lock);
    std::jthread reader;
    const auto queue_reader = [&] {
        EXPECT_TRUE(reaches(1, 1));
        reader = std::jthread{[&] { sec__lock_read(&lock); }};
    };
    EXPECT_TRUE(cancel_thread([&] { sec__lock_write(&lock); }, queue_reader));
    // The two holds are this thread's and the reader's. A cancelled writer that still counted as
    // waiting would keep the reader out, and the count would stay at 1.
    EXPECT_TRUE(reaches(2, 0));
}

TEST_F(ReadWriteLock, PromotionsExcludeEachOther) {
    int total = 0;
    race(4, [&](int) {
        for (int i = 0; i < 500; ++i) {
            sec__lock_read(&lock);
            sec__lock_promote(&lock);
            // A plain increment, which would get lost if two threads were promoted together: 4
            // threads with 500 rounds each must arrive at 2000.
            ++total;
            sec__lock_demote(&lock);
            sec__unlock_read(&lock);
        }
    });
    EXPECT_EQ(total, 2000);
    EXPECT_EQ(sec__trylock_write(&lock), 0);
}

TEST_F(Threads, RacingFirstCallsLoadAPluginOnce) {
    race(8, [&](int index) {
        sec_status_s status;
        sec_token_t own;
        ASSERT_EQ(sec_start(&status, 0, &own), 0);
        // The threads share this service token, while each has its own token in own. One thread
        // logs in on it, which the login count of 1 below relies on.
        if (index == 0) sec_login_as_service(&status, "svc", service);
        for (int i = 0; i < 50; ++i) {
            sec_token_t made = nullptr;
            sec_buffer_s block;
            EXPECT_EQ(sec_set_imposed_mechs(Hex{i % 2 ? "8101 00000001" : "8101 00000002 00000001"}), 0);
            EXPECT_EQ(sec_start_sec_context(&status, own, Hex{"8101"}, "s", "h", 0, &made, &block), SEC_S_MECH_ERR);
            EXPECT_EQ(sec_receive_sec_context(&status, service, Hex{"82 02 00000002 01 00"}, &made, &block), 0);
            sec_end_context(&status, made, &block);
        }
        sec_end(&status, 0, own);
    });
    EXPECT_EQ(std::tuple(m1.inits.load(), m2.inits.load(), m2.logins.load()), std::tuple(1, 1, 1));
}

// A plug-in without its initialisation routine is opened and closed again at every call that needs it. A child forked
// meanwhile must not find the loader's lock over the loaded objects held, which every load of code in it would wait
// for.
TEST_F(Threads, AChildForkedWhileAPluginIsRefusedLoadsCode) {
    constexpr int children = 300;
    configure(config_of({3}));
    // A genuine shared object that is no plug-in, so it can be loaded but is then refused.
    write_file(plugin_path(3), read_file(QZ_BINARY_DIR "/lib/libidentity_map.so"));
    sec_token_t other;
    ASSERT_EQ(sec_start(&st, SEC_F_DEFER_START, &other), 0);
    const auto refuse_plugin = [&] {
        sec_status_s status;
        sec_token_t made = nullptr;
        sec_buffer_s block{};
        EXPECT_EQ(sec_start_sec_context(&status, other, Hex{"8101 00000003"}, "s", "h", 0, &made, &block),
                  SEC_S_MODULE_ERR);
    };
    // Whether a fork falls into a load or an unload is a matter of chance, hence the many
    // children. One that hangs is enough to fail.
    const int hung = hung_children(children, open_and_close_converter, refuse_plugin);
    EXPECT_EQ(hung, 0) << hung << " of " << children << " children did not end";
    EXPECT_EQ(sec_end(&st, 0, other), 0);
}

TEST_F(Threads, ACancelledCallLeavesNoLockHeld) {
    for (const char* stuck_in : {"mpm_init", "mpm_start", "mpm_receive_sec_context"}) {
        std::atomic<bool> inside = false;
        m1.on_call = [&](std::string_view routine, auto) {
            // Spins with a cancellation point in each turn, so the thread ends inside the chosen
            // routine. Each round has to get past the routine where the one before was stuck.
            if (routine != stuck_in) return;
            for (inside = true;; sched_yield()) pthread_testcancel();
        };
        Hex block{"82 02 00000001 01 00 41"};
        EXPECT_TRUE(cancel_thread([&] { sec_receive_sec_context(&st, service, block, &context, &out); },
                                  [&] { EXPECT_TRUE(eventually([&] { return inside.load(); })); }));
        // The hook refers to this round's locals, so it must be gone before they are.
        m1.on_call = nullptr;
        end(context);
        sec_rwlock_s& lock = static_cast<sec_state_s*>(dlsym(RTLD_DEFAULT, "SEC_STATE"))->mpms.entries[0].lock;
        EXPECT_EQ(std::pair(lock.count, lock.writers), std::pair(0, 0)) << stuck_in;
    }
    accept_client();
}

}  // namespace qz::test
