// Generates resource identifiers. A time stamp is unique on the node because it is taken under a node-wide lock that
// is kept until the clock has passed it.

#include <sys/stat.h>

#include <cstring>
#include <optional>
#include <span>

#include "common/thread_error.h"
#include "utils/fork_locks.h"
#include "utils/node/cluster.h"
#include "utils/node/record_lock.h"
#include "utils/resources/halves.h"
#include "utils/time/units.h"
#include "zelkit.h"

namespace qz::resources {

// Never held together.
pthread_mutex_t module_init_mutex = PTHREAD_MUTEX_INITIALIZER;
pthread_mutex_t UUID_mutex = PTHREAD_MUTEX_INITIALIZER;

namespace {

const char* const lock_path = "/var/qz/lck/ids.lock";

const char* const cannot_create = "Error creating the global lock file for UUIDs. errno=%d\n";
const char* const cannot_open = "Error accessing the global lock file for UUIDs. errno=%d\n";
const char* const cannot_lock = "Error acquiring the lock for the UUID lock file. errno=%d\n";
const char* const cannot_unlock = "Error releasing the lock for the UUID lock file. errno=%d\n";

// Set under module_init_mutex. Once set, they never change.
bool module_initialized;
qz_uint64_t UUID_nodeid;
qz_uint64_t UUID_pseudo_node_id;  // 0 for none

qz_int32_t fail(const char* text) {
    record_plain_error(OB_RSRC_ID_LOCK_FAILED, text, errno);
    return OB_RSRC_ID_LOCK_FAILED;
}

// Refused unless it is a regular file, as the node identifier's lock file is.
File open_lock_file(int flags) { return open_regular_file(lock_path, flags | O_RDWR, S_IRWXU); }

qz_uint64_t pseudo_node_of(const ob_cluster_info_t& cluster, qz_uint64_t node_id) {
    if (strcmp(cluster.ob_cluster_name, node::default_cluster) == 0) return 0;
    qz_resource_id_t cluster_id;
    ob_rsrc_id_from_string_1(&cluster_id, cluster.ob_cluster_ID);
    return cluster_id.id3 & OB_RSRC_ID_PSEUDO_NODE ? join(cluster_id.id1, lower_word(node_id)) : 0;
}

// A set-up that failed is tried again by the next call.
qz_int32_t ob_gen_rsrc_ids_module_init() {
    const ObForkHeldLock held{module_init_mutex};
    if (module_initialized) return 0;
    if (!open_lock_file(O_CREAT)) return fail(cannot_create);
    if (const qz_int32_t error = ob_get_node_id_1(&UUID_nodeid)) return error;
    ob_cluster_info_t cluster;
    if (const qz_int32_t error = ob_get_cluster_info_1(&cluster)) return error;
    UUID_pseudo_node_id = pseudo_node_of(cluster, UUID_nodeid);
    module_initialized = true;
    return 0;
}

// In nanoseconds, to the microsecond.
qz_uint64_t time_stamp() {
    timeval now;
    gettimeofday(&now, nullptr);
    return (static_cast<qz_uint64_t>(now.tv_sec) * microseconds_per_second + now.tv_usec) * nanoseconds_per_microsecond;
}

// The shortest sleep lasts some fifty microseconds, so it is kept for a clock that really stands still.
qz_uint64_t time_stamp_other_than(qz_uint64_t stamp) {
    constexpr int reads_per_sleep = 1'000;
    constexpr timespec microsecond{.tv_nsec = nanoseconds_per_microsecond};
    for (;; nanosleep(&microsecond, nullptr))
        for (int i = 0; i < reads_per_sleep; ++i)
            if (const qz_uint64_t now = time_stamp(); now != stamp) return now;
}

qz_int32_t ob_gen_rsrc_ids_common(bool is_pseudo_node, qz_uint64_t node_id, std::span<qz_resource_id_t> ids) {
    const ObForkHeldLock held{UUID_mutex};
    const File lock_file = open_lock_file(0);  // closed before the mutex is left
    if (!lock_file) return fail(cannot_open);
    if (!node::set_record_lock(lock_file, F_WRLCK)) return fail(cannot_lock);
    node::RecordLockHeld locked{lock_file};

    qz_uint64_t stamp = time_stamp();
    for (qz_resource_id_t& id : ids) {
        id = from_halves(node_id, std::exchange(stamp, time_stamp_other_than(stamp)));
        if (is_pseudo_node) id.id3 |= OB_RSRC_ID_PSEUDO_NODE;
        pthread_testcancel();
    }
    return locked.release() ? ob_set_no_error_1() : fail(cannot_unlock);
}

qz_uint32_t random_pseudo_node() {
    qz_uint32_t icid = 0;
    while (icid == 0 || icid == UINT32_MAX) sec_generate_trn(sizeof icid, &icid);
    return icid;
}

// On a random pseudo node when none is given.
qz_int32_t make_pseudo_node_handle(qz_resource_class_id_t class_id, std::optional<qz_uint32_t> icid,
                                   qz_resource_handle_t& handle) {
    qz_resource_id_t id;
    if (const qz_int32_t error = ob_gen_rsrc_ids_1(&id, 1)) return error;
    id.id1 = icid ? *icid : random_pseudo_node();
    id.id3 |= OB_RSRC_ID_PSEUDO_NODE;
    handle = ob_mk_resource_handle_1(id, class_id, false);
    return 0;
}

}  // namespace
}  // namespace qz::resources

using namespace qz::resources;

extern "C" qz_int32_t ob_gen_rsrc_ids_init_1(void) { return ob_set_no_error_1(); }

extern "C" qz_int32_t ob_gen_rsrc_ids_1(qz_resource_id_t* uuids, qz_uint32_t numOfUUIDs) {
    if (const qz_int32_t error = ob_gen_rsrc_ids_module_init()) return error;
    return ob_gen_rsrc_ids_common(false, UUID_nodeid, {uuids, numOfUUIDs});
}

extern "C" qz_int32_t ob_gen_rsrc_ids_for_specified_node_1(qz_uint64_t specified_nodeid, qz_resource_id_t* uuids,
                                                           qz_uint32_t numOfUUIDs) {
    if (const qz_int32_t error = ob_gen_rsrc_ids_module_init()) return error;
    return ob_gen_rsrc_ids_common(false, specified_nodeid, {uuids, numOfUUIDs});
}

extern "C" qz_int32_t ob_gen_rsrc_ids_with_icid_1(qz_resource_id_t* uuids, qz_uint32_t numOfUUIDs) {
    if (const qz_int32_t error = ob_gen_rsrc_ids_module_init()) return error;
    const bool is_pseudo_node = UUID_pseudo_node_id != 0;
    return ob_gen_rsrc_ids_common(is_pseudo_node, is_pseudo_node ? UUID_pseudo_node_id : UUID_nodeid,
                                  {uuids, numOfUUIDs});
}

extern "C" qz_int32_t ob_mk_resource_handle_pd_1(qz_resource_class_id_t class_id, qz_uint32_t* icidp,
                                                 qz_resource_handle_t* rhp) {
    const qz_int32_t error = make_pseudo_node_handle(class_id, std::nullopt, *rhp);
    if (error == 0) *icidp = rhp->id.id1;
    return error;
}

extern "C" qz_int32_t ob_mk_resource_handle_icid_1(qz_resource_class_id_t class_id, qz_uint32_t icid,
                                                   qz_resource_handle_t* rhp) {
    return make_pseudo_node_handle(class_id, icid, *rhp);
}
