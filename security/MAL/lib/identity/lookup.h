// Who an authenticated context's client is, according to its plug-in and to the identity-mapping interface.
#pragma once

#include "common/memory.h"
#include "security/MAL/lib/context/token.h"

namespace qz::sec {

// A question about a context, on behalf of the exported call that messages name.
struct Inquiry {
    const char* routine;
    sec_status_s& st;
    const Context& context;
};

// A copy for the caller to free.
Code copy_name(const char* routine, const char* name, char*& copy);

// The names are the caller's to free. A client need not have a mapped name, which is then left null.
Code read_client_name(const Inquiry& inquiry, char*& name);
Code read_mapped_name(const Inquiry& inquiry, char*& mname);

Code read_typed_id(const Inquiry& inquiry, sec_buffer_s& id);

// Fills in the mapped name, if there is one, and its groups.
Code read_mapping(const Inquiry& inquiry, sec_privset_info_s& ps);

}  // namespace qz::sec
