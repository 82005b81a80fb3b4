// Fork handlers for state that the whole process shares, installed once in a process.
#pragma once

#include <pthread.h>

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
    bool installed = false;
    int error = 0;  // pthread_atfork's, which installed nothing
};

// Installs the handlers once in the process and returns pthread_atfork's result, the same at every call. Call it before
// the mutex that they take is first locked: a fork while that mutex is held and the handlers are not yet there gives a
// child whose mutex stays locked for ever.
template <ForkHandlers& handlers>
int install_fork_handlers_once() {
    must_succeed(pthread_once(&handlers.once, [] {
        if (handlers.installed) return;
        handlers.error = pthread_atfork(handlers.prepare, handlers.parent, [] {
            handlers.installed = true;  // also in the child of a fork that came before the parent could note it
            if (handlers.child) handlers.child();
        });
        handlers.installed = handlers.error == 0;
    }));
    return handlers.error;
}

}  // namespace qz
