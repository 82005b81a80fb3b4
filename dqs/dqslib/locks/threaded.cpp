// The lock layer of dqslib_r.

#include "common/guards.h"
#include "dqs/dqslib/locks/locks.h"
#include "dqs/dqslib/log/debug.h"

namespace qz::groups {
namespace {

// Not zero, so a writer's test for lcount != 0 covers readers and another writer alike.
constexpr int writer_holds = -1;

// The default argument is evaluated at the call, so the line reported is the caller's and not one
// in here.
void do_assert_rc(int rc, unsigned line = __builtin_LINE()) {
    if (rc == 0) [[likely]]
        return;
    debug(0, "pe_gs_pthread has rc=%d at line=%d\n", rc, line);
    must_succeed(rc, __FILE__, line);
}

// For the log only: the cast may drop bits, so ownership is tested with pthread_equal instead.
unsigned shown(pthread_t thread) { return static_cast<unsigned>(thread); }

// Called with the lock's own mutex held, so the fields shown belong together. The level is tested
// first to spare the arguments when nothing is logged.
void describe(const char* event, const pe_gs_llock& lock) {
    if (!debugging(10)) return;
    pe_gs_debug(10, "%s lock=[%x] id=[%x] free/waiters/holder[%d/%d/%x]\n", event, as_insert(&lock), thread_id(),
                lock.free, lock.waiting, shown(lock.holder));
}

void describe(const char* event, const pe_gs_rwlock& lock) {
    if (!debugging(10)) return;
    pe_gs_debug(10, "%s lock=[%x] id=[%x] lcount/writers/holder/recurse[%d/%d/%x/%d]\n", event, as_insert(&lock),
                thread_id(), lock.lcount, lock.writers, shown(lock.holder), lock.recurse);
}

// The wait is a cancellation point. It takes the mutex back before unwinding, so the count is
// corrected under the mutex on that way out too.
void wait_counted(pthread_cond_t& cond, pthread_mutex_t& mutex, int& waiting) {
    ++waiting;
    const OnExit uncounted{[&] { --waiting; }};
    do_assert_rc(pthread_cond_wait(&cond, &mutex));
}

// A reader/writer lock is never held for long, and a caller cancelled here would drop a message half handled.
void wait_briefly(pthread_cond_t& cond, pthread_mutex_t& mutex) {
    const Uninterrupted uninterrupted;
    do_assert_rc(pthread_cond_wait(&cond, &mutex));
}

// One signal is enough, since only one waiter can become the owner.
void wake_next_owner(pe_gs_llock& lock) {
    if (lock.free && lock.waiting > 0) do_assert_rc(pthread_cond_signal(&lock.cond));
}

}  // namespace

const bool thread_safe = true;

unsigned thread_id() { return shown(pthread_self()); }

void pe_gs_mutex_lock(pthread_mutex_t& mutex) { do_assert_rc(pthread_mutex_lock(&mutex)); }
void pe_gs_mutex_unlock(pthread_mutex_t& mutex) { do_assert_rc(pthread_mutex_unlock(&mutex)); }

// Not recursive: a holder that calls this again waits for itself.
void pe_gs_llock_lock(pe_gs_llock& lock) {
    const Locked locked{lock.mutex};
    describe("Trying for llock at", lock);
    // Runs if the wait is cancelled. This thread may have been the one signalled, so the wake-up
    // is passed on; otherwise the lock could stay free while others sleep. By then wait_counted
    // has already taken this thread out of the count.
    OnExit cancelled{[&] {
        describe("In llock_lock_cleanup at", lock);
        wake_next_owner(lock);
    }};
    while (!lock.free) wait_counted(lock.cond, lock.mutex, lock.waiting);
    cancelled.dismiss();
    lock.free = false;
    lock.holder = pthread_self();
    describe("Grabbed llock at", lock);
}

void pe_gs_llock_unlock(pe_gs_llock& lock) {
    const Locked locked{lock.mutex};
    describe("Will unlock llock at", lock);
    lock.free = true;
    lock.holder = {};
    // The woken thread has no claim yet: a newcomer may take the lock first, which is why the
    // waiting side tests free in a loop.
    wake_next_owner(lock);
    describe("Unlocked llock at", lock);
}

void pe_gs_rd_lock(pe_gs_rwlock& lock) {
    const Locked locked{lock.mutex};
    describe("Enter pe_gs_rd_lock,", lock);
    while (lock.lcount == writer_holds) wait_briefly(lock.read, lock.mutex);
    // Only a writer that holds the lock stops a reader, so with lcount 2 and a writer waiting, a
    // third reader still gets in.
    ++lock.lcount;
    describe("Leave pe_gs_rd_lock,", lock);
}

void pe_gs_rd_unlock(pe_gs_rwlock& lock) {
    const Locked locked{lock.mutex};
    describe("Enter pe_gs_rd_unlock,", lock);
    // While readers hold the lock, writers counts only waiting ones. With two readers the first to
    // leave brings lcount to 1 and signals nobody; the second brings it to 0 and wakes one writer.
    if (--lock.lcount == 0 && lock.writers > 0) do_assert_rc(pthread_cond_signal(&lock.write));
    describe("Leave pe_gs_rd_unlock,", lock);
}

void pe_gs_wr_lock(pe_gs_rwlock& lock) {
    const Locked locked{lock.mutex};
    describe("Enter pe_gs_wr_lock,", lock);
    // The holder means something only while a writer holds the lock, so lcount is tested first.
    if (lock.lcount == writer_holds && pthread_equal(lock.holder, pthread_self())) {
        ++lock.recurse;
        return describe("Increase recurse pe_gs_wr_unlock,", lock);
    }
    // Counted before the wait, so that whoever unlocks knows to signal a writer; the count stays
    // until the final unlock.
    ++lock.writers;
    while (lock.lcount != 0) wait_briefly(lock.write, lock.mutex);
    lock.lcount = writer_holds;
    lock.recurse = 1;
    lock.holder = pthread_self();
    describe("Leave pe_gs_wr_lock,", lock);
}

void pe_gs_wr_unlock(pe_gs_rwlock& lock) {
    const Locked locked{lock.mutex};
    // After two locks by one thread, the first unlock brings recurse from 2 to 1 and the lock
    // stays held.
    if (--lock.recurse > 0) return describe("Unlock recurse pe_gs_wr_unlock,", lock);
    lock.lcount = 0;
    lock.holder = {};
    // The decrement takes this writer out of the count. If others remain, one of them is woken and
    // the sleeping readers go on waiting; only the last writer wakes them, all at once.
    do_assert_rc(--lock.writers > 0 ? pthread_cond_signal(&lock.write) : pthread_cond_broadcast(&lock.read));
    describe("Leave pe_gs_wr_unlock,", lock);
}

void pe_gs_condition_wait(pe_gs_condition& condition, pthread_mutex_t& mutex) {
    // The count changes under the caller's mutex, so code holding that mutex can read waiting to
    // decide whether a broadcast is needed.
    wait_counted(condition.cond, mutex, condition.waiting);
}

void pe_gs_condition_broadcast(pe_gs_condition& condition) { do_assert_rc(pthread_cond_broadcast(&condition.cond)); }

// The former state is kept so that scopes can nest: an inner one restores disabled, and only the
// outermost restores what the thread had.
Uninterrupted::Uninterrupted() { must_succeed(pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &former_)); }
Uninterrupted::~Uninterrupted() { must_succeed(pthread_setcancelstate(former_, nullptr)); }

void cancellation_point() { pthread_testcancel(); }

void describe_locks() {
    static pthread_once_t once_block = PTHREAD_ONCE_INIT;
    // However many threads call this, the set is described once, and the others return only when
    // that is done.
    do_assert_rc(pthread_once(&once_block, [] {
        for (pe_gs_llock* lock : {&write_lock, &dispatch_lock}) {
            // The locks work from their static initializers, so another thread may be using this
            // one already; its mutex keeps the fields steady while they are logged.
            const Locked locked{lock->mutex};
            describe("Initialized llock at", *lock);
        }
        for (pe_gs_rwlock* lock :
             {&table_lock, &adapter_info_lock, &node_number_lock, &name_table_lock, &network_name_type_lock})
            describe_new(*lock);
        debug(10, "dbg_lock[%x] nl_lock[%x] init_lock[%x] supp_lock[%x] dead_lock[%x]\n", &dbg_lock, &nl_lock,
              &init_lock, &supp_lock, &dead_lock);
        // The dispatch lock is the read lock too.
        debug(10, "table[%x] dispatch[%x] write[%x] read[%x] sequence[%x/]\n", &table_lock, &dispatch_lock, &write_lock,
              &dispatch_lock, &sequence_lock);
    }));
}

void describe_new(pe_gs_rwlock& lock) {
    const Locked locked{lock.mutex};
    describe("Initialized rwlock at", lock);
}

void describe_new(const pe_gs_condition& condition) {
    constexpr bool free = true;  // nobody ever holds a condition
    debug(10, "Initialized condition at lock=[%x] id=[%x] free/waiters[%d/%d]\n", &condition, thread_id(), free,
          condition.waiting);
}

}  // namespace qz::groups
