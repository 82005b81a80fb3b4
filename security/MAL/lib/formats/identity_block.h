// The client identity block, big-endian:
//
//     type 1, version 1, node 8, mechanism 4, flags 4        all there is for an unauthenticated client
//     reserved 4, name                                       a name is a 16-bit length and UTF-8 with its NUL
//     mapped name, group count 4, a name for each group      with carries_mapping; an empty mapped name ends it
#pragma once

#include "security/MAL/lib/core/messages.h"
#include "security/MAL/lib/identity/privilege_set.h"

namespace qz::sec {

// Among the flags, beside SEC_F_AUTHENTICATED and SEC_F_HOST_LOCAL.
constexpr qz_uint32_t carries_mapping = 0x00400000;

struct IdentityBlock {
    uint8_t version = 0;  // not judged
    qz_uint64_t nodeid = 0;
    qz_uint32_t mech = SEC_MECH_NONE;
    qz_uint32_t flags = 0;
    PrivilegeSet ps;
};

// On failure `out` is empty.
Code sec__wrap_cid_buff(qz_uint32_t mech, uint8_t version, qz_uint32_t flags, const sec_privset_info_s& ps,
                        sec_buffer_s& out);

Code sec__unwrap_cid_buff(const sec_buffer_s& in, IdentityBlock& block);

}  // namespace qz::sec
