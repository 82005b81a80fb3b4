// Loading a plug-in and finding its routines.
#pragma once

#include "security/MAL/lib/core/messages.h"
#include "security/MAL/lib/core/state.h"

namespace qz::sec {

// Loads the plug-in if need be and looks the routine up. Success leaves the slot's read lock held.
// Returns 0 or SEC_S_MODULE_ERR.
Code sec__mpm_start_routine(Slot& slot, const char* name, void*& routine);

// Releases that lock after the call.
void sec__mpm_end_routine(Slot& slot);

}  // namespace qz::sec
