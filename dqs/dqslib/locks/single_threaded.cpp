// The lock layer of dqslib: with one thread there is nothing to do.

#include "dqs/dqslib/locks/locks.h"

namespace qz::groups {

// The debug log leaves the thread id out of its prefix when this is false.
const bool thread_safe = false;

unsigned thread_id() { return 0; }

void pe_gs_mutex_lock(pthread_mutex_t&) {}
void pe_gs_mutex_unlock(pthread_mutex_t&) {}
void pe_gs_llock_lock(pe_gs_llock&) {}
void pe_gs_llock_unlock(pe_gs_llock&) {}
void pe_gs_rd_lock(pe_gs_rwlock&) {}
void pe_gs_rd_unlock(pe_gs_rwlock&) {}
void pe_gs_wr_lock(pe_gs_rwlock&) {}
void pe_gs_wr_unlock(pe_gs_rwlock&) {}
// Returns at once and leaves waiting at 0, so the wake-up code in order.cpp finds nobody to
// broadcast to.
void pe_gs_condition_wait(pe_gs_condition&, pthread_mutex_t&) {}
void pe_gs_condition_broadcast(pe_gs_condition&) {}

// There is no cancel state to save, so former_ stays untouched.
Uninterrupted::Uninterrupted() = default;
Uninterrupted::~Uninterrupted() = default;
void cancellation_point() {}

void describe_locks() {}
void describe_new(pe_gs_rwlock&) {}
void describe_new(const pe_gs_condition&) {}

}  // namespace qz::groups
