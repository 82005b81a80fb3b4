// Fork handlers for state that the whole process shares, registered when the library that owns it is loaded.
#pragma once

#include <pthread.h>

#include <atomic>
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
};

namespace fork_handler_calls {

// Whether this thread's fork has run the set's prepare handler. A set registered twice, as two first calls can after a
// failed registration, then still acts once in each fork: its mutex is taken once and given back once.
template <ForkHandlers& handlers>
constinit thread_local bool prepared = false;

template <ForkHandlers& handlers>
void prepare() {
    if (std::exchange(prepared<handlers>, true)) return;
    if (handlers.prepare) handlers.prepare();
}

template <ForkHandlers& handlers, void (*ForkHandlers::*after)()>
void after_fork() {
    if (!std::exchange(prepared<handlers>, false)) return;
    if (handlers.*after) (handlers.*after)();
}

template <ForkHandlers& handlers>
[[gnu::cold, gnu::noinline]] int register_now() {
    const int error = pthread_atfork(prepare<handlers>, after_fork<handlers, &ForkHandlers::parent>,
                                     after_fork<handlers, &ForkHandlers::child>);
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

// Holds a mutex that `handlers` take across fork, after registering them where loading could not. Where that fails
// again, the mutex is taken without them.
template <ForkHandlers& handlers>
class ForkHeldLock {
public:
    explicit ForkHeldLock(pthread_mutex_t& mutex) : held_{with_handlers(mutex)} {}

private:
    static pthread_mutex_t& with_handlers(pthread_mutex_t& mutex) {
        static_cast<void>(install_fork_handlers_once<handlers>());
        return mutex;
    }

    const Lock held_;
};

}  // namespace qz
