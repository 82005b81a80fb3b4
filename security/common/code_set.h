// The code set between which and UTF-8 both security libraries convert names.
#pragma once

#include <langinfo.h>

#include <cstdio>

namespace qz {

// That of the current locale, copied so that it stays whatever becomes of the locale.
struct CodeSet {
    static constexpr size_t longest_name = 255;

    CodeSet() { snprintf(name, sizeof name, "%s", nl_langinfo(CODESET)); }

    char name[longest_name + 1];
};

}  // namespace qz
