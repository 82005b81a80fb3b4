// The threads' pseudo-random generators.
#pragma once

#include "common/fork_handlers.h"

namespace qz::wyn {

// Those of the mutex under which the key is made and of the process-wide generator's, registered when the library is
// loaded.
extern ForkHandlers prng_fork_handlers;

// Creates, once for the process, the key to the threads' generators. Returns 0 or the error number.
int create_generator_key();

}  // namespace qz::wyn
