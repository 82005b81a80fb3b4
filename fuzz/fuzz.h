// What a fuzz target is made of. It runs on a scratch node.
#pragma once

#include <cstdio>
#include <cstdlib>

#include "common/bytes.h"

namespace qz::fuzz {

// Each target defines this.
void one_input(Bytes input);

// Reports a broken promise as a finding.
inline void require(bool holds, const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
    if (holds) return;
    fprintf(stderr, "%s:%d: does not hold\n", file, line);
    abort();
}

}  // namespace qz::fuzz
