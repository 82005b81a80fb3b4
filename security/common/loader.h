// Opening the shared objects of both security libraries: mechanism plug-ins and encryption modules.
#pragma once

#include <dlfcn.h>
#include <sys/stat.h>

#include <cerrno>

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

}  // namespace qz
