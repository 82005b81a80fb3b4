// A stand-in for the identity-mapping interface: a user's groups, from the system's databases.

#include "common/guards.h"
#include "platform/identity_map/accounts.h"
#include "security/common/buffer.h"

using namespace qz;

namespace {

// Looks up a user by name and returns the names of that user's groups, one buffer each, handing
// the memory to the caller only when everything has succeeded.
[[nodiscard]] bool list_group_ids(const accounts::User& user, Vector<gid_t>& ids) {
    for (int count = 1; ids.resize(count);) {
        // On failure count holds the number needed, so the next try has room for that many; if it
        // has not grown, the loop gives up.
        if (getgrouplist(user->pw_name, user->pw_gid, ids.data(), &count) >= 0) return ids.resize(count);
        if (static_cast<size_t>(count) <= ids.size()) break;
    }
    return false;
}

}  // namespace

// A group without a name is left out.
extern "C" qz_int32_t sec_idm_get_groups(sec_buffer_t name, qz_int32_t* count, sec_buffer_t* groups) {
    if (!has_bytes(name) || !count || !groups) return SEC_S_ARGS_ERR;
    const accounts::User user{getpwnam_r, static_cast<const char*>(name->value)};
    if (!user) return SEC_S_IDENTITY_ERR;
    Vector<gid_t> ids;
    if (!list_group_ids(user, ids)) return SEC_S_MEMORY_ERR;
    auto list = allocate<sec_buffer_s>(ids.size());
    if (!list) return SEC_S_MEMORY_ERR;

    qz_int32_t found = 0;
    // An early return frees the names copied so far; found counts them, so entries not yet filled
    // are left alone.
    OnExit undo{[&] { std::for_each_n(list.get(), found, free_buffer); }};
    for (const gid_t id : ids) {
        const accounts::Group group{getgrgid_r, id};
        if (!group) continue;
        auto copy = copy_text(group->gr_name);
        if (!copy) return SEC_S_MEMORY_ERR;
        list.get()[found++] = {static_cast<qz_int32_t>(strlen(group->gr_name) + 1), copy.release()};
    }
    undo.dismiss();
    *count = found;
    *groups = list.release();
    return SEC_S_SUCCESS;
}
