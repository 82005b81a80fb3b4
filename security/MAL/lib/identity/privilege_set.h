// A client's names and groups, in the code set of the process.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <span>
#include <utility>

#include "qz_sec.h"

namespace qz::sec {

struct sec_privset_info_s {
    char* name;   // on the network
    char* mname;  // the local user, or null
    int gcount;
    sec_buffer_s* groups;  // one without a value is skipped wherever groups are passed on
};

inline std::span<sec_buffer_s> groups_of(const sec_privset_info_s& ps) {
    return {ps.groups, ps.groups && ps.gcount > 0 ? static_cast<size_t>(ps.gcount) : 0};
}

inline const char* name_of(const sec_buffer_s& group) { return static_cast<const char*>(group.value); }

inline qz_uint32_t named_group_count(const sec_privset_info_s& ps) {
    const auto groups = groups_of(ps);
    return static_cast<qz_uint32_t>(std::count_if(groups.begin(), groups.end(), name_of));
}

// Leaves the fields as they are.
inline void sec__free_privset_info(const sec_privset_info_s& ps) {
    free(ps.name);
    free(ps.mname);
    for (const sec_buffer_s& group : groups_of(ps)) free(group.value);
    free(ps.groups);
}

// One that a scope owns.
struct PrivilegeSet {
    PrivilegeSet() = default;
    PrivilegeSet(const PrivilegeSet&) = delete;
    ~PrivilegeSet() { sec__free_privset_info(record); }

    sec_privset_info_s release() { return std::exchange(record, {}); }

    sec_privset_info_s record{};
};

}  // namespace qz::sec
