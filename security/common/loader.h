// Opening the shared objects of both security libraries: mechanism plug-ins and encryption modules.
#pragma once

#include <dlfcn.h>
#include <sys/stat.h>

#include <cerrno>

#include "common/fork_handlers.h"
#include "common/guards.h"
#include "common/memory.h"

namespace qz {

inline bool is_missing_or_empty(const char* path) {
    struct stat file;
    return stat(path, &file) != 0 || file.st_size == 0;
}

// Why the loader's last call failed. Its text is copied, because the next call takes that back.
struct LoaderFailure {
    const char* reason() const { return text ? text.get() : "<no error message>"; }

    int number = errno;
    Owned<char> text = [] {
        const char* said = dlerror();
        return said ? copy_text(said) : nullptr;
    }();
};

// One in each security library, held over each of its dlopen and dlclose calls and across every fork, so that a fork
// waits for the one under way. The C library does not reset in a child its lock over the list of loaded objects, which
// those calls take for moments: a child forked in one would wait for ever at each load or unload of code of its own,
// of the converters that iconv_open and iconv_close load included. The library takes nothing else under it, so its
// place among the locks that a fork holds is free; but an object's own start and end run under it, and must take none
// of those locks, not even by loading code through either library: a fork that held one would wait for this one.
inline constinit pthread_mutex_t code_loading_mutex = PTHREAD_MUTEX_INITIALIZER;

// Registered by the library's constructor. Also in the child, the mutex is given back by the thread that took it.
inline constinit ForkHandlers code_loading_fork_handlers{
    .prepare = [] { must_succeed(pthread_mutex_lock(&code_loading_mutex)); },
    .parent = [] { must_succeed(pthread_mutex_unlock(&code_loading_mutex)); },
    .child = [] { must_succeed(pthread_mutex_unlock(&code_loading_mutex)); },
};

// The object's own start runs inside dlopen, and its end inside dlclose: neither is cut short by a cancellation, which
// would leave the loader half done.
class CodeLoadingLock {
    const CancelState uninterrupted_{PTHREAD_CANCEL_DISABLE};
    const ForkHeldLock<code_loading_fork_handlers> held_{code_loading_mutex};
};

// dlopen with immediate binding. Where it fails, a LoaderFailure made next says why.
inline void* open_object(const char* path, int flags) {
    const CodeLoadingLock held;
    return dlopen(path, RTLD_NOW | flags);
}

inline void close_object(void* object) {
    const CodeLoadingLock held;
    dlclose(object);
}

}  // namespace qz
