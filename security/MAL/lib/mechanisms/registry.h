// The slots: one for each mechanism code that has ever been configured.
#pragma once

#include "common/memory.h"
#include "security/MAL/lib/core/messages.h"
#include "security/MAL/lib/core/state.h"

namespace qz::sec {

// The slots of the current configuration, in the order in which they were taken.
using Selection = Vector<Slot*, slot_count>;

// Brings the configuration up to date, gives each record its slot and, when asked, selects. Needs the global mutex.
Code sec__read_reserve_select(Selection* selection);

// The slot of a code, even one that has left the configuration, or null. Needs the global mutex.
Slot* find_slot(qz_uint32_t code);

// The same two, taking the global mutex themselves.
Code select_configured(Selection& selection);
Slot* sec__get_mpm_entry(qz_uint32_t code);

// The selected slot of a code, or null.
Slot* slot_among(const Selection& selection, qz_uint32_t code);

}  // namespace qz::sec
