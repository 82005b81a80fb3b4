// Changing one entry of a stored list.
#pragma once

#include "security/MAL/lib/acl/format.h"

namespace qz::sec::acl {

enum class Edit { add, remove };

// A failure changes no entry, but a head or an empty sub-list made on the way stays.
Code sec__modify_acles_in_acl(Edit edit, Entry entry, sec_buffer_s& acl);

}  // namespace qz::sec::acl
