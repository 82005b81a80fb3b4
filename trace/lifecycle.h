// The facility within its process: first use, fork and exit.
#pragma once

#include "trace/anchor.h"

namespace qz::tr {

// Reads the environment and, once in a process, installs the exit handler. Needs the mutex.
void init(trace_anchor_t* pAnchor);

}  // namespace qz::tr
