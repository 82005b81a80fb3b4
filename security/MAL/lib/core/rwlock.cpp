/*
 * Builds a reader/writer lock from a mutex, two condition variables and two counters. The mutex
 * guards the counters and is held only while they are read or changed; the hold itself is the
 * value of `count`, which outlasts the call. The locking calls take the mutex and leave its
 * release to become_reader or become_writer, while the unlocking calls release it themselves.
 * Readers sleep on r_cond and writers on w_cond, so that a release can wake just the kind that may
 * go next.
 */
#include "security/MAL/lib/core/rwlock.h"

#include "common/guards.h"

namespace qz::sec {
namespace {

// A wait that is cancelled takes the mutex again before any cleanup runs, so it is held here in
// either case.
void sec__waiting_reader_cleanup(sec_rwlock_t lock) { must_succeed(pthread_mutex_unlock(&lock->mutex)); }

void sec__waiting_writer_cleanup(sec_rwlock_t lock) {
    // Readers may be asleep only because this writer was waiting. If it was cancelled, they have
    // to be woken here: with one reader in and another held off, `writers` drops from 1 to 0 while
    // `count` is 1, and the second reader can go in. If the writer got the lock, `count` is
    // write_held and they sleep on.
    if (--lock->writers == 0 && lock->count != write_held) pthread_cond_broadcast(&lock->r_cond);
    must_succeed(pthread_mutex_unlock(&lock->mutex));
}

// These two are entered with the mutex held and release it, however they are left.
void become_reader(sec_rwlock_t lock) {
    const OnExit done{[&] { sec__waiting_reader_cleanup(lock); }};
    while (lock->count == write_held || lock->writers != 0) pthread_cond_wait(&lock->r_cond, &lock->mutex);
    ++lock->count;
}

void become_writer(sec_rwlock_t lock) {
    // Counted before the wait, so that new readers hold back, and before the guard exists, whose
    // cleanup takes the count down again on success as well as on cancellation.
    ++lock->writers;
    const OnExit done{[&] { sec__waiting_writer_cleanup(lock); }};
    while (lock->count != 0) pthread_cond_wait(&lock->w_cond, &lock->mutex);
    // Set before the guard runs, since the guard's cleanup reads `count` to decide whether to wake
    // readers.
    lock->count = write_held;
}

void give_up_reading(sec_rwlock_t lock) {
    // Only the last reader out wakes a writer, and one is enough, as only one can hold the lock.
    if (--lock->count == 0 && lock->writers != 0) pthread_cond_signal(&lock->w_cond);
}

// Waiting writers go first. With one writer and two readers asleep, only the writer is signalled;
// the readers are woken once no writer is left waiting.
void give_up_writing(sec_rwlock_t lock) {
    lock->count = 0;
    if (lock->writers != 0) {
        pthread_cond_signal(&lock->w_cond);
    } else {
        pthread_cond_broadcast(&lock->r_cond);
    }
}

}  // namespace

void sec__simple_init(pthread_mutex_t* mutex) { must_succeed(pthread_mutex_init(mutex, nullptr)); }

void sec__lock_init(sec_rwlock_t lock) {
    *lock = {};
    sec__simple_init(&lock->mutex);
    must_succeed(pthread_cond_init(&lock->r_cond, nullptr));
    must_succeed(pthread_cond_init(&lock->w_cond, nullptr));
}

// Nobody may hold the lock or wait for it by now, and it needs sec__lock_init before it is used
// again.
void sec__lock_destroy(sec_rwlock_t lock) {
    pthread_mutex_destroy(&lock->mutex);
    pthread_cond_destroy(&lock->r_cond);
    pthread_cond_destroy(&lock->w_cond);
    *lock = {};
}

void sec__lock_read(sec_rwlock_t lock) {
    must_succeed(pthread_mutex_lock(&lock->mutex));
    become_reader(lock);
}

void sec__unlock_read(sec_rwlock_t lock) {
    const Lock held{lock->mutex};
    give_up_reading(lock);
}

void sec__lock_write(sec_rwlock_t lock) {
    must_succeed(pthread_mutex_lock(&lock->mutex));
    become_writer(lock);
}

void sec__unlock_write(sec_rwlock_t lock) {
    const Lock held{lock->mutex};
    give_up_writing(lock);
}

int sec__trylock_write(sec_rwlock_t lock) {
    const Lock held{lock->mutex};
    // Any hold makes `count` nonzero, so a caller that itself holds the lock for reading gets -1
    // too.
    if (lock->count != 0) return -1;
    lock->count = write_held;
    return 0;
}

void sec__lock_promote(sec_rwlock_t lock) {
    must_succeed(pthread_mutex_lock(&lock->mutex));
    // Giving up the read hold first lets two readers promote at once: `count` goes from 2 to 1 to
    // 0 and they write in turn. If they kept their holds, each would wait for the other for ever.
    if (lock->count > 0) give_up_reading(lock);
    become_writer(lock);
}

void sec__lock_demote(sec_rwlock_t lock) {
    must_succeed(pthread_mutex_lock(&lock->mutex));
    // The mutex stays held between the two steps, so with no writer waiting `count` goes from
    // write_held to 0 to 1 and nobody gets in between.
    give_up_writing(lock);
    become_reader(lock);
}

}  // namespace qz::sec
