// Where the daemon is, as the environment and the cluster's files say.
#pragma once

#include <sys/un.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>

#include "pe_gs.h"

namespace qz::groups {

// A path for a socket address, where it needs no NUL.
struct Path {
    char text[sizeof sockaddr_un::sun_path + 1];

    // A path is never cut: that would name some other socket.
    [[nodiscard, gnu::format(printf, 2, 3)]] bool print(const char* format, ...) {
        va_list arguments;
        va_start(arguments, format);
        const bool fits = static_cast<size_t>(vsnprintf(text, sizeof text, format, arguments)) < sizeof text;
        va_end(arguments);
        if (!fits) errno = ENAMETOOLONG;
        return fits;
    }
};

struct Places {
    Path daemon;   // its socket
    Path clients;  // the folder of theirs
};

pe_gs_rc_t find_places(Places& places);

}  // namespace qz::groups
