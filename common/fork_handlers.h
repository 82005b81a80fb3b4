// Fork handlers for state that the whole process shares, installed once in a process.
#pragma once

#include <pthread.h>

#include <atomic>

#include "common/guards.h"

namespace qz {

// The handlers that one piece of state needs, and whether they are installed. Any of them may be null.
struct ForkHandlers {
    void (*prepare)() = nullptr;
    void (*parent)() = nullptr;
    void (*child)() = nullptr;
    pthread_once_t once = PTHREAD_ONCE_INIT;
    // Set in the child too: a child forked while the once-routine runs runs it again, which then must not install a
    // second set, whose prepare handler would take the mutex a second time at that child's next fork.
    // Read first without the once-routine, which spares calls on a hot path a call into the C library.
    std::atomic<bool> installed = false;
    int error = 0;  // pthread_atfork's, which installed nothing
};

// Installs the handlers once in the process and returns pthread_atfork's result, the same at every call. Call it before
// the mutex that they take is first locked: a fork while that mutex is held and the handlers are not yet there gives a
// child whose mutex stays locked for ever.
template <ForkHandlers& handlers>
inline int install_fork_handlers_once() {
    if (handlers.installed.load(std::memory_order_acquire)) return 0;
    must_succeed(pthread_once(&handlers.once, [] {
        if (handlers.installed.load(std::memory_order_relaxed)) return;
        handlers.error = pthread_atfork(handlers.prepare, handlers.parent, [] {
            // Also in the child of a fork that came before the parent could note it.
            handlers.installed.store(true, std::memory_order_relaxed);
            if (handlers.child) handlers.child();
        });
        handlers.installed.store(handlers.error == 0, std::memory_order_release);
    }));
    return handlers.error;
}

}  // namespace qz
