// The lock layer, where alone the two libraries differ: threaded.cpp or single_threaded.cpp stands behind this.
//
// A thread takes locks in this order, and holds none while a callback runs:
//   1. setup_lock, init_lock, dispatch_lock
//   2. one of these chains:
//        table_lock, a record's ginfo_lock, sequence_lock
//        adapter_info_lock, network_name_type_lock, name_table_lock
//        any one other lock
//   3. dbg_lock
//
// Only owner locks and conditions are waited on for long, so only those waits can be cancelled.
#pragma once

#include <pthread.h>

#include <utility>

#include "common/guards.h"

namespace qz::groups {

extern const bool thread_safe;

// The calling thread, as the debug log shows it.
unsigned thread_id();

// A lock that may be held while waiting for the daemon.
struct pe_gs_llock {
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t cond = PTHREAD_COND_INITIALIZER;
    bool free = true;
    int waiting = 0;
    pthread_t holder{};
};

// Many readers or one writer, who may write-lock it again but not read-lock it. Readers pass waiting writers.
struct pe_gs_rwlock {
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t read = PTHREAD_COND_INITIALIZER;
    pthread_cond_t write = PTHREAD_COND_INITIALIZER;
    int lcount = 0;   // readers, or -1 for a writer
    int writers = 0;  // holding or waiting
    pthread_t holder{};
    int recurse = 0;
};

struct pe_gs_condition {
    pthread_cond_t cond = PTHREAD_COND_INITIALIZER;
    int waiting = 0;
};

void pe_gs_mutex_lock(pthread_mutex_t& mutex);
void pe_gs_mutex_unlock(pthread_mutex_t& mutex);
void pe_gs_llock_lock(pe_gs_llock& lock);
void pe_gs_llock_unlock(pe_gs_llock& lock);
void pe_gs_rd_lock(pe_gs_rwlock& lock);
void pe_gs_rd_unlock(pe_gs_rwlock& lock);
void pe_gs_wr_lock(pe_gs_rwlock& lock);
void pe_gs_wr_unlock(pe_gs_rwlock& lock);

// Both are called with the mutex held that guards the condition.
void pe_gs_condition_wait(pe_gs_condition& condition, pthread_mutex_t& mutex);
void pe_gs_condition_broadcast(pe_gs_condition& condition);

// Holds a lock to the end of the scope or until it is released.
template <class Kind, void (*take)(Kind&), void (*give)(Kind&)>
class Holding {
public:
    explicit Holding(Kind& lock) : lock_{&lock} { take(lock); }
    Holding(const Holding&) = delete;
    ~Holding() { release(); }

    void release() {
        if (lock_) give(*std::exchange(lock_, nullptr));
    }

private:
    Kind* lock_;
};

using Locked = Holding<pthread_mutex_t, pe_gs_mutex_lock, pe_gs_mutex_unlock>;
using Owning = Holding<pe_gs_llock, pe_gs_llock_lock, pe_gs_llock_unlock>;
using Reading = Holding<pe_gs_rwlock, pe_gs_rd_lock, pe_gs_rd_unlock>;
using Writing = Holding<pe_gs_rwlock, pe_gs_wr_lock, pe_gs_wr_unlock>;

// Defers cancellation to the first cancellation point after the scope.
class Uninterrupted {
public:
    Uninterrupted();
    Uninterrupted(const Uninterrupted&) = delete;
    ~Uninterrupted();

private:
    [[maybe_unused]] int former_ = 0;
};

// Holds a mutex without a trace in the caller: errno is kept, and nothing in the scope is a cancellation point.
class QuietlyLocked {
public:
    explicit QuietlyLocked(pthread_mutex_t& mutex) : locked_{mutex} {}

private:
    KeepErrno kept_;
    Uninterrupted uninterrupted_;
    Locked locked_;
};

void cancellation_point();

// The lock set needs no setting up, so any call may be a process's first.
inline pthread_mutex_t dbg_lock = PTHREAD_MUTEX_INITIALIZER;       // the debug log
inline pthread_mutex_t nl_lock = PTHREAD_MUTEX_INITIALIZER;        // catalog messages and the program's name
inline pthread_mutex_t setup_lock = PTHREAD_MUTEX_INITIALIZER;     // whether a set-up is running
inline pthread_mutex_t init_lock = PTHREAD_MUTEX_INITIALIZER;      // whether there is a connection, and its ending
inline pthread_mutex_t supp_lock = PTHREAD_MUTEX_INITIALIZER;      // the client record
inline pthread_mutex_t dead_lock = PTHREAD_MUTEX_INITIALIZER;      // who tells the groups of the daemon's death
inline pthread_mutex_t sequence_lock = PTHREAD_MUTEX_INITIALIZER;  // every group's order of callbacks
inline pthread_mutex_t memblks_lock = PTHREAD_MUTEX_INITIALIZER;   // memory accounting
inline pe_gs_llock dispatch_lock;                                  // reading a message and finding its place
inline pe_gs_llock write_lock;                                     // writing one whole message
inline pe_gs_rwlock table_lock;                                    // the group table
inline pe_gs_rwlock node_number_lock;                              // what the initial setup brought
inline pe_gs_rwlock adapter_info_lock;                             // the adapter table
inline pe_gs_rwlock network_name_type_lock;                        // the heartbeat networks
inline pe_gs_rwlock name_table_lock;                               // interned names

// These tell the debug log which address is which lock: those of the set, once, and those of a new record.
void describe_locks();
void describe_new(pe_gs_rwlock& lock);
void describe_new(const pe_gs_condition& condition);

}  // namespace qz::groups
