// The configuration file.
#pragma once

#include "security/MAL/lib/core/messages.h"
#include "security/MAL/lib/core/state.h"

namespace qz::sec {

// Brings the records of SEC_STATE up to date with the file; a failure keeps the former ones. Every slot is marked as
// dropped until it is reserved again. Needs the global mutex.
Code sec__read_config();

}  // namespace qz::sec
