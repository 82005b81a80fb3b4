// What only a misbehaving system shows. This program stands in for the calls concerned.

#include <dlfcn.h>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <sys/time.h>

#include <deque>
#include <filesystem>

#include "tests/support/errors.h"
#include "tests/support/node.h"
#include "tests/utils/snapshot.h"

namespace {

std::deque<uint64_t> draws;   // the generator fails when they run out
std::deque<int> lock_errors;  // of the next record-lock requests; 0 lets one through
// Stands for the result of fsync(). A replacement that fails must set errno itself, as the callers
// report it.
std::function<int()> on_fsync = [] { return 0; };
std::function<const char*(int)> on_setlocale = [](int) { return "C"; };
long microseconds_slept = 0;
// Armed by nanosleep() below, which copies it to before_next_unlock. It thus runs at the first
// unlock after a sleep and not at earlier ones.
void (*after_sleep_and_before_unlock)();
void (*before_next_unlock)();

}  // namespace

extern "C" {

// One call uses up one draw, however few bytes it asks for, and takes them from the draw's start.
// The size must not exceed the 8 bytes of a draw.
qz_int32_t sec_generate_trn(qz_int32_t size, void* into) {
    if (draws.empty()) return -1;
    memcpy(into, &draws.front(), size);
    draws.pop_front();
    return 0;
}

int fcntl(int fd, int command, ...) {
    va_list rest;
    va_start(rest, command);
    // The third argument is fetched as a pointer whatever the command, and passed on unchanged.
    void* const argument = va_arg(rest, void*);
    va_end(rest);
    // Other commands pass through without using up an entry, so a test's list matches the lock
    // requests one for one.
    if (!lock_errors.empty() && (command == F_OFD_SETLK || command == F_OFD_SETLKW)) {
        errno = lock_errors.front();
        lock_errors.pop_front();
        if (errno != 0) return -1;
    }
    // Another symbol than fcntl, so the call reaches the C library and does not come back here.
    return fcntl64(fd, command, argument);
}

int fsync(int) { return on_fsync(); }

char* setlocale(int category, const char*) noexcept { return const_cast<char*>(on_setlocale(category)); }

int pthread_mutex_unlock(pthread_mutex_t* mutex) noexcept {
    // RTLD_NEXT looks past this program's own definition; the plain name would call this function
    // again without end.
    static const auto real = reinterpret_cast<int (*)(pthread_mutex_t*)>(dlsym(RTLD_NEXT, "pthread_mutex_unlock"));
    // The hook is cleared before it is called. Otherwise a mutex unlocked inside the hook would
    // start it again.
    if (before_next_unlock) std::exchange(before_next_unlock, nullptr)();
    return real(mutex);
}

// A clock that moves only while the process sleeps.
int gettimeofday(timeval* now, void*) noexcept {
    *now = {1, microseconds_slept};
    return 0;
}
int nanosleep(const timespec* duration, timespec*) {
    // Adds whole microseconds of the nanosecond part: 1000 ns moves the clock by 1, and 999 ns
    // would not move it.
    microseconds_slept += duration->tv_nsec / 1000;
    before_next_unlock = after_sleep_and_before_unlock;
    return 0;
}

}  // extern "C"

namespace qz::test {
namespace {

constexpr uint64_t all_ones = ~0ULL;

TEST(Faults, NodeIdentifierIsDrawnThreeTimesAtMost) {
    qz_uint64_t id = 0;
    // No draws are left, so the generator itself fails. This gives the same 25 as three unusable
    // draws do below.
    EXPECT_EQ(ob_set_node_id_1(0, &id), 25);
    EXPECT_EQ(current_message_number(), 34);
    // All ones is not a valid identifier. The first call uses three draws and gives up; the second
    // uses two more and succeeds with its third, 5.
    draws = {all_ones, all_ones, all_ones, all_ones, all_ones, 5};
    EXPECT_EQ(ob_set_node_id_1(0, &id), 25);
    EXPECT_EQ(ob_set_node_id_1(0, &id), 0);
    EXPECT_EQ(id, 5U);
}

TEST(Faults, NodeIdentifierThatIsNotOnDiskIsRemoved) {
    draws = {5};
    // The comma sets errno and then returns -1. EIO is 5 on Linux, the code the message must show.
    on_fsync = [] { return errno = EIO, -1; };
    EXPECT_EQ(ob_set_node_id_1(0, nullptr), 29);
    EXPECT_THAT(current_message(), testing::HasSubstr("fsync() on node id file /etc/qz_node_id; error code: 5."));
    // The identifier may not survive a crash, so the file is taken away again and a later set does
    // not find one.
    EXPECT_FALSE(std::filesystem::exists(primary_node_id_path));
}

// A forced set that fails at any of its flushes leaves what a crash there would: one valid copy, old or new.
TEST(Faults, ForcedSetThatStopsAtAnyStepLeavesTheNodeAnIdentifier) {
    constexpr uint64_t old_id = 0xAB, new_id = 5;
    // With a valid primary the secondary is emptied first. Had it kept the old identifier while
    // the primary got the new one, a stop between them would leave two valid copies that disagree,
    // which a read refuses. With a corrupt primary nothing needs emptying, so there are two
    // flushes instead of three.
    const struct {
        bool primary_valid;
        int failing_fsync;
        uint64_t left;
    } cases[] = {
        {true, 1, old_id},   // emptying the secondary copy
        {true, 2, new_id},   // the primary
        {true, 3, new_id},   // the secondary
        {false, 1, new_id},  // the secondary, which alone was valid and is written first
        {false, 2, new_id},  // the primary
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failing_fsync);
        write_node_id(old_id);
        if (!c.primary_valid) write_file(primary_node_id_path, "garbage");
        draws = {new_id};
        int fsyncs = 0;
        on_fsync = [&] { return ++fsyncs == c.failing_fsync ? (errno = EIO, -1) : 0; };
        EXPECT_EQ(ob_set_node_id_1(1, nullptr), 29);
        // The function above refers to locals of this round, so it must be replaced before they
        // go. The read below may also flush a repaired copy, which has to succeed.
        on_fsync = [] { return 0; };
        qz_uint64_t id = 0;
        EXPECT_EQ(ob_get_node_id_1(&id), 0);
        EXPECT_EQ(id, c.left);
    }
}

TEST(Faults, CancellationWaitsUntilBothCopiesAreWritten) {
    draws = {5};
    // Asks for cancellation in the middle of the set. pthread_cancel() returns 0, so the flush
    // also counts as successful.
    on_fsync = [] { return pthread_cancel(pthread_self()); };
    const auto set = [](void*) -> void* {
        ob_set_node_id_1(0, nullptr);
        // The request must still be pending here. The thread ends at this point, after the set has
        // finished both files.
        pthread_testcancel();
        return nullptr;
    };
    pthread_t thread;
    void* result = nullptr;
    ASSERT_EQ(pthread_create(&thread, nullptr, set, nullptr), 0);
    pthread_join(thread, &result);
    EXPECT_EQ(result, PTHREAD_CANCELED);
    // 16 digits, a newline and the 113 bytes of the comment: the second copy is complete.
    EXPECT_EQ(read_file(secondary_node_id_path).size(), 130U);
    qz_uint64_t id = 0;
    EXPECT_EQ(ob_get_node_id_1(&id), 0);
}

TEST(Faults, GeneratorSleepsPastEachStampAndRedrawsReservedPseudoNodes) {
    write_node_id(1);
    write_current_cluster({});
    qz_resource_id_t ids[2];
    // The clock stands at 1 s, so the first stamp is 1,000,000,000 ns. One microsecond of sleep
    // gives the second its own stamp, and another sleep follows that one, hence two microseconds
    // in total.
    ASSERT_EQ(ob_gen_rsrc_ids_1(ids, 2), 0);
    EXPECT_EQ(ids[0].id4, 1'000'000'000U);
    EXPECT_EQ(ids[1].id4, 1'000'001'000U);
    EXPECT_EQ(microseconds_slept, 2);

    // 0 and all ones are refused and drawn again; the third draw supplies the identifier.
    draws = {0, all_ones, 0x0909090909090909};
    qz_uint32_t icid = 0;
    qz_resource_handle_t handle;
    ASSERT_EQ(ob_mk_resource_handle_pd_1(1, &icid, &handle), 0);
    EXPECT_EQ(icid, 0x09090909U);
}

TEST(Faults, LockRequestIsRepeatedAfterASignalAndReportedWhenRefused) {
    write_node_id(1);
    write_current_cluster({});
    const size_t descriptors = open_descriptor_count();
    // The node identifier's lock comes first until the generator is set up.
    const struct {
        std::deque<int> errors;
        int result;
        const char* message;
    } cases[] = {
        {{ENOLCK}, 29, "calling fcntl() on node id file /var/qz/lck/node_id.lock; error code: 37.\n"},
        {{EINTR, 0, EINTR, 0, EINTR}, 0, "No error"},
        {{ENOLCK}, 1, "Error acquiring the lock for the UUID lock file. errno=37\n"},
        {{0, EIO}, 1, "Error releasing the lock for the UUID lock file. errno=5\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        lock_errors = c.errors;
        qz_resource_id_t id;
        EXPECT_EQ(ob_gen_rsrc_ids_1(&id, 1), c.result);
        EXPECT_THAT(current_message(), testing::HasSubstr(c.message));
        // An entry left over would mean that fewer requests were made than the case describes.
        EXPECT_TRUE(lock_errors.empty());
        EXPECT_EQ(open_descriptor_count(), descriptors);
    }
}

// So the process has one descriptor of the lock file at most, whatever the number of its threads.
TEST(Faults, GeneratorClosesItsLockFileBeforeItLeavesItsMutex) {
    write_node_id(1);
    write_current_cluster({});
    // Static, because a function that captures nothing is needed for the plain function pointer.
    static size_t descriptors_at_unlock;
    after_sleep_and_before_unlock = [] { descriptors_at_unlock = open_descriptor_count(); };
    qz_resource_id_t id;
    ASSERT_EQ(ob_gen_rsrc_ids_1(&id, 1), 0);
    // The count taken at the unlock equals the one after the call, so the lock file was already
    // closed while the mutex was held.
    EXPECT_EQ(descriptors_at_unlock, open_descriptor_count());
}

TEST(Faults, SnapshotIsTriedSixTimesWhileTheLocaleChanges) {
    for (const int restless : {LC_ALL, LC_COLLATE, LC_TIME}) {
        for (const int spoilt_attempts : {5, 6}) {
            int queries = 0;  // an attempt asks twice
            on_setlocale = [&](int category) {
                // Counts queries of the restless category alone, thanks to the short circuit. The
                // second query of a spoilt attempt answers "POSIX" after "C". With five spoilt
                // attempts queries 11 and 12 agree and the sixth succeeds; with six, query 12
                // still differs and the result is 22.
                const bool changed = category == restless && ++queries <= 2 * spoilt_attempts && queries % 2 == 0;
                return changed ? "POSIX" : "C";
            };
            EXPECT_EQ(LocaleSnapshot{}.result, spoilt_attempts == 6 ? 22 : 0);
        }
    }
    // A category whose name cannot be had gives 23, unlike one that keeps changing.
    on_setlocale = [](int category) { return category == LC_NUMERIC ? nullptr : "C"; };
    EXPECT_EQ(LocaleSnapshot{}.result, 23);
}

}  // namespace
}  // namespace qz::test
