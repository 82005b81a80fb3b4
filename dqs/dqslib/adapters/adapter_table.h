// The cluster's network adapters, as the daemon describes them package by package.
#pragma once

#include "common/bytes.h"
#include "pe_gs.h"

namespace qz::groups {

enum class Stored { yes, malformed, no_memory };

// A malformed package changes nothing.
Stored process_adapter_info_notification(Bytes body);

// Whether a whole table has come on this connection.
bool got_adapter_info();

// Returns PE_GS_OK or PE_GS_ADAPTER_INFO_NOT_FOUND. Unless it fills everything, it touches only the node and the
// interface, where an older caller's record ends.
pe_gs_rc_t search_all_adapter_info(bool fill_everything, uint32_t address, pe_gs_adapter_info& info);

// A copy that lasts as long as the process, the same one for equal names; the name itself when memory runs out.
const char* make_permant_interface_name(const char* name);

void dump_adapter_table();

// A table that is half assembled stays, for the next connection's packages to go on with.
void forget_adapters();

}  // namespace qz::groups
