// The table of group records. A token is an index into it.
#pragma once

#include "dqs/dqslib/groups/record.h"

namespace qz::groups {

// Gives the record a token and enters it. False, with nothing changed, when memory runs out.
[[nodiscard]] bool alloc_grp_info(grp_info& group);

// Takes the record out of the table, if it is still there, and frees its token at once.
void free_grp_info(grp_info& group);
void free_all_groups();

// Null for a token that is not in use.
Group get_grp_info(pe_gs_token_t token);

// The record with the lowest token above that one, or null.
Group next_grp_info(pe_gs_token_t token);
inline Group first_grp_info() { return next_grp_info(-1); }

void print_grp_info();

}  // namespace qz::groups
