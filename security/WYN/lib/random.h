// The threads' pseudo-random generators.
#pragma once

namespace qz::wyn {

// Creates, once for the process, the key to the threads' generators. Returns 0 or the error number.
int create_generator_key();

}  // namespace qz::wyn
