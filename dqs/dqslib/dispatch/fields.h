// The tagged fields of protocol and subscription notifications, decoded into a group's cache under its write lock.
//
// A field that is unknown or does not fit into the message ends the decoding; those before it stand.
// The result is false when memory ran out, and what was decoded must then not be shown.
#pragma once

#include "dqs/dqslib/groups/record.h"

namespace qz::groups {

[[nodiscard]] bool extract_fields(Bytes fields, pe_gs_proposal_t& proposal, grp_info& group);
[[nodiscard]] bool extract_sub_fields(Bytes fields, pe_gs_subscription_notification_t& shown, grp_info& group);

// Shows the fields that the daemon left out because they have not changed.
void add_cached(pe_gs_proposal_t& proposal, const FieldCache& cache, uint32_t use_cached_fields);

}  // namespace qz::groups
