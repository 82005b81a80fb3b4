// Starting and stopping. Every call needs the mutex.
#pragma once

#include "trace/anchor.h"

namespace qz::tr {

// Maps the named file, unless one is mapped, and opens a run in it. Returns 0, or a code that it has recorded.
int start_trace(trace_anchor_t* pAnchor);

// In a forked child the file is its parent's, and is only unmapped.
enum class Process { writer, forked_child };
void stop_trace(trace_anchor_t* pAnchor, Process process = Process::writer);

// Writes the mapping to disk; false with errno.
bool synchronise(const trace_anchor_t* pAnchor);

}  // namespace qz::tr

// Undoes an unfinished start_trace, given the address of its descriptor.
extern "C" void cancel_start_trace(void* pArg);
