// Fork handlers for state that the whole process shares, registered when the library that owns it is loaded.
#pragma once

#include <linux/futex.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <utility>

#include "common/guards.h"

namespace qz {

// The handlers that one piece of state needs. Any of them may be null.
struct ForkHandlers {
    void (*prepare)() = nullptr;
    void (*parent)() = nullptr;
    void (*child)() = nullptr;
    // Read first: once the handlers are in, a hot path that checks them spends no call on it.
    std::atomic<bool> installed = false;
    // The forks that have begun to take the set's locks, and those that have given them back. They only decide who goes
    // first: the locks themselves guard the state, so no order of memory is needed.
    std::atomic<unsigned> forks_begun = 0;
    std::atomic<unsigned> forks_ended = 0;
};

namespace fork_handler_calls {

// Whether this thread's fork has run the set's prepare handler. A set registered twice, as two first calls can after a
// failed registration, then still acts once in each fork: its mutex is taken once and given back once.
template <ForkHandlers& handlers>
constinit thread_local bool prepared = false;

// How many of the set's locks this thread holds or is taking, through lock_letting_forks_in.
template <ForkHandlers& handlers>
constinit thread_local unsigned held = 0;

// Callers wait for the count of ended forks as a futex word. std::atomic's own wait calls the C++ library's code that
// raises exceptions, which no library here may link, and a condition variable's wait is a cancellation point.
static_assert(sizeof(std::atomic<unsigned>) == sizeof(unsigned) && std::atomic<unsigned>::is_always_lock_free);

[[gnu::cold, gnu::noinline]] inline void wait_for_forks(ForkHandlers& handlers, unsigned begun) {
    for (unsigned ended = handlers.forks_ended.load(std::memory_order_relaxed); static_cast<int>(begun - ended) > 0;
         ended = handlers.forks_ended.load(std::memory_order_relaxed))
        syscall(SYS_futex, &handlers.forks_ended, FUTEX_WAIT_PRIVATE, ended, nullptr, nullptr, 0);
}

inline void wake_callers(ForkHandlers& handlers) {
    syscall(SYS_futex, &handlers.forks_ended, FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

// Waits until the forks that had begun to take the set's locks have given them back.
inline void wait_for_forks_under_way(ForkHandlers& handlers) {
    const unsigned begun = handlers.forks_begun.load(std::memory_order_relaxed);
    if (begun != handlers.forks_ended.load(std::memory_order_relaxed)) [[unlikely]]
        wait_for_forks(handlers, begun);
}

template <ForkHandlers& handlers>
void prepare() {
    if (std::exchange(prepared<handlers>, true)) return;
    handlers.forks_begun.fetch_add(1, std::memory_order_relaxed);
    if (handlers.prepare) handlers.prepare();
}

template <ForkHandlers& handlers>
void after_fork_in_parent() {
    if (!std::exchange(prepared<handlers>, false)) return;
    if (handlers.parent) handlers.parent();
    handlers.forks_ended.fetch_add(1, std::memory_order_relaxed);
    wake_callers(handlers);
}

// The child's one thread made every fork that had begun, whichever threads of the parent began them.
template <ForkHandlers& handlers>
void after_fork_in_child() {
    if (!std::exchange(prepared<handlers>, false)) return;
    if (handlers.child) handlers.child();
    handlers.forks_ended.store(handlers.forks_begun.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

template <ForkHandlers& handlers>
[[gnu::cold, gnu::noinline]] int register_now() {
    const int error = pthread_atfork(prepare<handlers>, after_fork_in_parent<handlers>, after_fork_in_child<handlers>);
    if (error == 0) handlers.installed.store(true, std::memory_order_release);
    return error;
}

}  // namespace fork_handler_calls

// Registers the handlers unless they are in, and returns 0 or pthread_atfork's error (ENOMEM), after which the next
// call tries again. Call it before each lock of the mutex that they take. The library's constructor,
// `install_fork_handlers_at_load`, calls it first, so that the handlers are in before any thread can take that mutex:
// a fork while it is held without them gives a child whose mutex stays locked for ever. A later call registers them
// only where that failed, and a fork that another thread makes meanwhile may then miss them.
template <ForkHandlers& handlers>
inline int install_fork_handlers_once() {
    if (handlers.installed.load(std::memory_order_acquire)) [[likely]]
        return 0;
    return fork_handler_calls::register_now<handlers>();
}

// Whether the handlers take one mutex alone. A thread that takes it then holds no other lock of the set, and nothing
// needs to count those that it holds.
template <ForkHandlers& handlers>
inline constexpr bool one_mutex_only = false;

// Locks a mutex that `handlers` take across fork, after registering them where loading could not, and returns
// pthread_mutex_lock's error. Where that registration fails again, the mutex is taken without them.
//
// A mutex goes to whichever thread asks first, so a thread that takes it back to back would take it again before a
// waiting fork, over and over, and the fork would wait for a stream of calls. Each lock therefore waits first for the
// forks under way, which then wait only for the calls under way: those that had passed this point before they began.
// A call that comes while forks follow one another waits in turn only for those that had begun, not for the next.
//
// Nor does the wait add a deadlock. A thread that holds another lock of the set does not wait, since the fork may be
// waiting for that lock; in qz_ob the resource identifiers' set-up takes the node identifier's mutex. A thread that
// waits holds none of the set's locks then, nor any of a set that the fork has taken before, which the fork holds. It
// may hold a lock of a set that the fork takes later only where it takes two sets' locks in the other order than a
// fork, which deadlocks without the wait as well. Nor may it hold a lock that a call takes under an earlier lock of
// the same set, which the fork may be waiting for: no call takes a lock under one of a set's locks that it holds
// while it takes another of them. The prepare handlers take nothing but the locks, and not through here. Nothing
// here is a cancellation point.
template <ForkHandlers& handlers>
[[nodiscard, gnu::always_inline]] inline int lock_letting_forks_in(pthread_mutex_t& mutex) {
    static_cast<void>(install_fork_handlers_once<handlers>());
    if constexpr (one_mutex_only<handlers>) {
        fork_handler_calls::wait_for_forks_under_way(handlers);
        return pthread_mutex_lock(&mutex);
    } else {
        // Counted outside the mutex, as only this thread reads the count: a look-up is a call in a shared library,
        // which the threads that wait for the mutex would wait for too.
        unsigned& held = fork_handler_calls::held<handlers>;
        if (held++ == 0) fork_handler_calls::wait_for_forks_under_way(handlers);
        const int error = pthread_mutex_lock(&mutex);
        if (error != 0) [[unlikely]]
            --held;
        return error;
    }
}

// Gives back a mutex that lock_letting_forks_in took, and returns pthread_mutex_unlock's error.
template <ForkHandlers& handlers>
[[gnu::always_inline]] inline int unlock_letting_forks_in(pthread_mutex_t& mutex) {
    const int error = pthread_mutex_unlock(&mutex);
    if constexpr (!one_mutex_only<handlers>) --fork_handler_calls::held<handlers>;
    return error;
}

// Holds a mutex that `handlers` take across fork.
template <ForkHandlers& handlers>
class ForkHeldLock {
public:
    explicit ForkHeldLock(pthread_mutex_t& mutex) : mutex_{mutex} {
        must_succeed(lock_letting_forks_in<handlers>(mutex_));
    }
    ForkHeldLock(const ForkHeldLock&) = delete;
    ~ForkHeldLock() { must_succeed(unlock_letting_forks_in<handlers>(mutex_)); }

private:
    pthread_mutex_t& mutex_;
};

}  // namespace qz
