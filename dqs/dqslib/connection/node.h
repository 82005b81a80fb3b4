// What the daemon tells about the node and its domain.
#pragma once

#include "common/bytes.h"
#include "pe_gs.h"

namespace qz::groups {

// False, with nothing changed, for a body that falls short.
[[nodiscard]] bool process_initial_setup_notification(Bytes body);

void process_mivo_active_version(const pe_gs_mivo_version_t& version, const pe_gs_limits& limits);

// The limits and the active version stay.
void forget_initial_setup();

bool got_initial_setup();
bool i_am_domain_master();
pe_gs_limits dqsd_limits();

}  // namespace qz::groups
