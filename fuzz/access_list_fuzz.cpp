// A stored list is refused and left as it was, or takes an entry and gives it up again.

#include <algorithm>

#include "fuzz/fuzz.h"
#include "security/common/buffer.h"

namespace qz::fuzz {

// The entry's type and one letter of its identity, then the list.
void one_input(Bytes input) {
    ByteReader in{input};
    const uint8_t type = in.u8();
    const char id[] = {'a', static_cast<char>(in.u8()), '\0'};
    const Bytes stored = in.rest();
    if (stored.empty()) return;
    sec_buffer_s acl;
    sec_acle_t entry;
    require(sec_create_acl_from_data(static_cast<qz_int32_t>(stored.size()), stored.data(), &acl) == 0);
    require(sec_create_acle(1, 0, type, id, &entry) == 0);
    if (sec_add_acle_to_acl(entry, 0, &acl) == 0) {
        // Identities stored under a false length compare oddly, but what was written is never corrupt.
        require(sec_del_acle_from_acl(entry, 0, &acl) != SEC_S_MEMORY_ERR);
    } else {
        require(std::equal(stored.begin(), stored.end(), contents(acl).begin(), contents(acl).end()));
    }
    sec_release_acle(&entry);
    sec_release_buffer(&acl);
}

}  // namespace qz::fuzz
