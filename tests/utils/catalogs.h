// Message catalogs of a test's own.
#pragma once

#include <stdexcept>

#include "tests/support/scratch.h"

namespace qz::test {

// Compiles lines of "number text" into set 1 of a catalog.
inline void make_catalog(const std::string& path, const std::string& messages) {
    write_file(path + ".msg", "$set 1\n" + messages);
    const Outcome made = run_command("LC_ALL=C.UTF-8 gencat --new " + path + " " + path + ".msg");
    if (made.status != 0) throw std::runtime_error{"gencat: " + made.output};
}

// Keeps the machine's own aliases and catalogs out of a test.
inline void empty_system_locale_folder() { mount_small_file_system("/usr/share/locale", 1 << 20); }

}  // namespace qz::test
