// A reader/writer lock that prefers writers. Every wait is a cancellation point that leaves the counters right.
#pragma once

#include <pthread.h>

namespace qz::sec {

struct sec_rwlock_s {
    pthread_mutex_t mutex;
    pthread_cond_t r_cond;
    pthread_cond_t w_cond;
    int count;    // the readers that hold it, or write_held
    int writers;  // those waiting to write, who hold new readers off
};
using sec_rwlock_desc = sec_rwlock_s;
using sec_rwlock_t = sec_rwlock_s*;

constexpr int write_held = -1;

void sec__simple_init(pthread_mutex_t* mutex);
void sec__lock_init(sec_rwlock_t lock);
void sec__lock_destroy(sec_rwlock_t lock);

void sec__lock_read(sec_rwlock_t lock);
void sec__unlock_read(sec_rwlock_t lock);
void sec__lock_write(sec_rwlock_t lock);
void sec__unlock_write(sec_rwlock_t lock);

// 0 when it took the lock, -1 when that is held. It does not queue behind waiting writers.
int sec__trylock_write(sec_rwlock_t lock);

// Both give up the hold before they wait for the other kind: another writer may get in between, and a thread that is
// cancelled in them holds nothing.
void sec__lock_promote(sec_rwlock_t lock);
void sec__lock_demote(sec_rwlock_t lock);

}  // namespace qz::sec
