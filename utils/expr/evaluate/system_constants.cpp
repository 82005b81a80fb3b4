/*
 * Supplies the values of named system constants to expressions and keeps them between evaluations.
 * A name is turned into a variable identifier, resolve_sys_const fetches the value on first use
 * into the caller's SysConstValues, and release_sys_consts gives back what was fetched. Each
 * cached value is guarded by its own mutex, and the cluster name also counts its holders, since
 * they point straight into the shared buffer.
 */
#include "utils/expr/evaluate/system_constants.h"

#include <cstring>
#include <optional>

#include "common/guards.h"
#include "utils/expr/types.h"
#include "utils/node/cluster.h"

namespace qz::expr {
namespace {

// The node identifier is kept from its first successful reading. The mutex is taken before the identifier's own locks.

pthread_mutex_t sysConstMutex = PTHREAD_MUTEX_INITIALIZER;
constinit std::optional<qz_uint64_t> node_id;

qz_int32_t getNodeId(qz_value_t& value) {
    const Lock held{sysConstMutex};
    if (!node_id) {
        qz_uint64_t id;
        // A failed reading leaves node_id empty, so the next call tries again.
        if (const auto rc = ob_get_node_id_1(&id)) return rc;
        node_id = id;
    }
    value.val_uint64 = *node_id;
    return 0;
}

// The cluster's name is kept until it has been flushed and no evaluation holds it.

pthread_mutex_t ClusterNameMutex = PTHREAD_MUTEX_INITIALIZER;

constinit struct {
    bool is_stale = true;
    int ref_count = 0;
    ob_cluster_name_t cluster_name = "";
} ClusterNameCtrl;

qz_int32_t getClusterName(qz_value_t& value) {
    const Lock held{ClusterNameMutex};
    auto& cache = ClusterNameCtrl;
    // A stale name that is still held is handed out again, because overwriting it would change the
    // text under its holders. The new name is read once the count is back to 0.
    if (cache.is_stale && cache.ref_count == 0) {
        ob_cluster_info_t info;
        const bool is_active =
            ob_get_cluster_info_1(&info) == 0 && strcmp(info.ob_cluster_name, node::default_cluster) != 0;
        strcpy(cache.cluster_name, is_active ? info.ob_cluster_name : "");
        // This also follows a failed query, so the fallback name stays until the next flush.
        cache.is_stale = false;
    }
    ++cache.ref_count;
    value.ptr_char = cache.cluster_name;
    return 0;
}

// Must be called once for each successful getClusterName; a missed call would keep the name from
// ever being refreshed.
void freeClusterName() {
    const Lock held{ClusterNameMutex};
    --ClusterNameCtrl.ref_count;
}

void flushClusterName() {
    const Lock held{ClusterNameMutex};
    ClusterNameCtrl.is_stale = true;
}

struct SysConst_t {
    std::string_view pName;
    qz_data_type_t data_type;
    qz_int32_t (*pGetFunc)(qz_value_t&);
    void (*pFreeFunc)();   // may be null
    void (*pFlushFunc)();  // may be null
};

// The position in this table determines the variable identifier and the bit in SysConstValues, so
// reordering entries changes both.
constexpr SysConst_t sysConsts[system_constant_count] = {
    {"__NodeID", QZ_UINT64, getNodeId, nullptr, nullptr},
    {"__ActivePeerDomain", QZ_CHAR_PTR, getClusterName, freeClusterName, flushClusterName},
};

}  // namespace

bool find_system_constant(std::string_view name, ob_validate_data_t& found) {
    for (qz_uint32_t i = 0; i < system_constant_count; ++i) {
        if (sysConsts[i].pName != name) continue;
        found = {sysConsts[i].data_type, first_system_constant + i};
        return true;
    }
    return false;
}

// The identifier must be one that find_system_constant has given out, since it is used as an index
// directly.
std::string_view system_constant_name(qz_uint32_t variable_id) {
    return sysConsts[variable_id - first_system_constant].pName;
}

qz_int32_t resolve_sys_const(SysConstValues& held, qz_uint32_t variable_id, const void** p_value) {
    const size_t index = variable_id - first_system_constant;
    qz_value_t& value = held.values[index];
    // Within one SysConstValues a constant is fetched once, so its value stays the same until
    // release. The bit is set only after success; for index 1 it is 2.
    if (!(held.fetched & 1U << index)) {
        if (const auto rc = sysConsts[index].pGetFunc(value)) return rc;
        held.fetched |= 1U << index;
    }
    *p_value = is_by_reference(sysConsts[index].data_type) ? static_cast<const void*>(value.ptr_char) : &value;
    return 0;
}

// Frees only what was really fetched, which keeps the holder count balanced. Clearing the bits
// makes a second call do nothing.
void release_sys_consts(SysConstValues& held) {
    for (size_t i = 0; i < system_constant_count; ++i)
        if (held.fetched & 1U << i && sysConsts[i].pFreeFunc) sysConsts[i].pFreeFunc();
    held.fetched = 0;
}

}  // namespace qz::expr

using namespace qz::expr;

// A null or unknown name, or a constant without a flush function, is ignored and still returns 0.
extern "C" qz_int32_t ob_flush_cached_constant_1(const qz_char_t* p_sys_constant) {
    if (!p_sys_constant) return 0;
    for (const SysConst_t& constant : sysConsts)
        if (constant.pFlushFunc && constant.pName == p_sys_constant) constant.pFlushFunc();
    return 0;
}
