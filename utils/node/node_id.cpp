// The node identifier: two files, either of which can restore the other, under one lock.

#include <sys/stat.h>

#include <cinttypes>
#include <optional>
#include <string_view>

#include "utils/messages/ob_messages.h"
#include "utils/node/record_lock.h"
#include "zelkit.h"

const char* ob_node_id_file_primary = "/etc/qz_node_id";
const char* ob_node_id_file_scndary = "/var/qz/cfg/qz_node_id";
const char* ob_node_id_lock_file = "/var/qz/lck/node_id.lock";

namespace qz::node {
namespace {

constexpr qz_uint64_t invalid_node_id = UINT64_MAX;
constexpr int digit_count = 16;
constexpr ssize_t line_size = digit_count + 1;
constexpr mode_t file_mode = 0660;
constexpr std::string_view file_comment =
    "\n# This first line of this file contains the MIVO node id of this\n"
    "# machine.  Please do not delete or modify it.\n";

// Empty where there is no file. That is not yet an error, since the other copy may be there.
using NodeId = std::optional<qz_uint64_t>;

qz_int32_t call_failed(const char* call, const char* path, int code = errno) {
    return record_error(ob_messages, OB_NODE_ID_FILE_ERROR, ObMessage::node_id_call_failed, call, path, code);
}

// ---- The lock ----

enum ob_node_id_lock_type_t { OB_NODE_ID_LOCK_SHARED, OB_NODE_ID_LOCK_EXCLUSIVE };

pthread_mutex_t ob_node_id_lock_mutex = PTHREAD_MUTEX_INITIALIZER;

// The lock is held until `lock_file` is closed.
qz_int32_t ob_lock_node_id(ob_node_id_lock_type_t lock_type, int cancel_state_in_wait, File& lock_file) {
    const bool is_shared = lock_type == OB_NODE_ID_LOCK_SHARED;
    const char* const path = ob_node_id_lock_file;
    lock_file.reset(open(path, (is_shared ? O_RDONLY : O_WRONLY) | O_CREAT | O_CLOEXEC, file_mode));
    if (!lock_file) return call_failed("open()", path);
    const CancelState in_wait{cancel_state_in_wait};
    return set_record_lock(lock_file, is_shared ? F_RDLCK : F_WRLCK) ? 0 : call_failed("fcntl()", path);
}

// Only the wait can be cancelled, so that no file is left half written.
template <class Work>
qz_int32_t with_node_id_lock(ob_node_id_lock_type_t lock_type, Work work) {
    const auto uninterrupted = without_cancellation();
    const Lock held{ob_node_id_lock_mutex};
    File lock_file;  // closed before the mutex is left
    if (const qz_int32_t error = ob_lock_node_id(lock_type, uninterrupted.former(), lock_file)) return error;
    const RecordLockHeld locked{lock_file};
    return work();
}

// ---- One file ----

// Existing files may use all that scanf accepts: upper case, blanks, a sign, "0x".
NodeId parse_line(const char* line) {
    qz_uint64_t id = 0;
    int length = 0;
    const bool is_number = sscanf(line, "%" SCNx64 "%n", &id, &length) == 1 && length == digit_count;
    return is_number && line[digit_count] == '\n' && id != invalid_node_id ? NodeId{id} : std::nullopt;
}

qz_int32_t ob_read_node_id_file(const char* path, NodeId& id) {
    const File file{open(path, O_RDONLY | O_CLOEXEC)};
    if (!file) return errno == ENOENT ? 0 : call_failed("open()", path);
    char line[line_size + 1] = {};
    if (read_fully(file.fd(), line, line_size) < 0) return call_failed("read()", path);
    id = parse_line(line);
    return id ? 0 : record_error(ob_messages, OB_NODE_ID_FILE_ERROR, ObMessage::node_id_file_corrupt, path, line);
}

qz_int32_t write_contents(const File& file, const char* path, qz_uint64_t id) {
    char line[line_size + 1];
    snprintf(line, sizeof line, "%0*" PRIx64 "\n", digit_count, id);
    const ssize_t written = despite_signals([&] { return write(file.fd(), line, line_size); });
    if (written != line_size) return call_failed("write()", path, written < 0 ? errno : 0);
    // No reader needs the comment.
    static_cast<void>(write_fully(file.fd(), file_comment.data(), file_comment.size()));
    return fsync(file.fd()) == 0 ? 0 : call_failed("fsync()", path);
}

qz_int32_t ob_write_node_id_file(const char* path, qz_uint64_t id) {
    const File file{open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, file_mode)};
    if (!file) return call_failed("open()", path);
    const qz_int32_t error = write_contents(file, path, id);
    if (error != 0) unlink(path);
    return error;
}

qz_int32_t ob_check_node_id_file(const char* path, bool& exists) {
    struct stat status;
    exists = stat(path, &status) == 0;
    return exists || errno == ENOENT ? 0 : call_failed("stat()", path);
}

qz_int32_t ob_remove_node_id_file(const char* path) {
    return unlink(path) == 0 || errno == ENOENT ? 0 : call_failed("unlink()", path);
}

qz_int32_t make_way(const char* path, bool force) {
    bool exists = false;
    if (const qz_int32_t error = ob_check_node_id_file(path, exists)) return error;
    if (!exists) return 0;
    return force ? ob_remove_node_id_file(path)
                 : record_error(ob_messages, OB_NODE_ID_EXISTS, ObMessage::node_id_exists);
}

// ---- Both files ----

// A shared lock gives the identifier only when both copies are there; an exclusive one restores a missing copy.
qz_int32_t ob_get_node_id_specifying_lock_type(ob_node_id_lock_type_t lock_type, NodeId& id) {
    const bool may_repair = lock_type == OB_NODE_ID_LOCK_EXCLUSIVE;
    return with_node_id_lock(lock_type, [&]() -> qz_int32_t {
        NodeId secondary, primary;
        if (const qz_int32_t error = ob_read_node_id_file(ob_node_id_file_scndary, secondary)) return error;
        if (!secondary && !may_repair) return 0;
        if (const qz_int32_t error = ob_read_node_id_file(ob_node_id_file_primary, primary)) return error;

        if (primary == secondary) {
            id = primary;
        } else if (primary && secondary) {
            return record_error(ob_messages, OB_NODE_ID_MISMATCH, ObMessage::node_id_mismatch);
        } else if (may_repair) {
            id = primary ? primary : secondary;
            // The identifier is good even if this fails.
            ob_write_node_id_file(primary ? ob_node_id_file_scndary : ob_node_id_file_primary, *id);
        }
        return 0;
    });
}

qz_int32_t write_both_files(qz_uint64_t id, bool force) {
    for (const char* path : {ob_node_id_file_primary, ob_node_id_file_scndary})
        if (const qz_int32_t error = make_way(path, force)) return error;
    if (const qz_int32_t error = ob_write_node_id_file(ob_node_id_file_primary, id)) return error;
    const qz_int32_t error = ob_write_node_id_file(ob_node_id_file_scndary, id);
    if (error != 0) unlink(ob_node_id_file_primary);
    return error;
}

NodeId draw_node_id() {
    constexpr int max_draws = 3;
    qz_uint64_t id = 0;
    for (int i = 0; i < max_draws && sec_generate_trn(sizeof id, &id) == 0; ++i)
        if (id != invalid_node_id) return id;
    return std::nullopt;
}

}  // namespace
}  // namespace qz::node

using namespace qz;
using namespace qz::node;

extern "C" qz_int32_t ob_get_node_id_1(qz_uint64_t* node_id_p) {
    for (const auto lock_type : {OB_NODE_ID_LOCK_SHARED, OB_NODE_ID_LOCK_EXCLUSIVE}) {
        NodeId id;
        if (const qz_int32_t error = ob_get_node_id_specifying_lock_type(lock_type, id)) return error;
        if (!id) continue;
        *node_id_p = *id;
        return ob_pset_error_1(nullptr);
    }
    return record_error(ob_messages, OB_NODE_ID_MISSING, ObMessage::node_id_missing);
}

extern "C" qz_int32_t ob_get_hwid_1(qz_uint64_t* id_p) { return ob_get_node_id_1(id_p); }

extern "C" qz_int32_t ob_set_node_id_1(int force, qz_uint64_t* node_id_p) {
    const NodeId id = draw_node_id();
    if (!id) return record_error(ob_messages, OB_NODE_ID_NOT_GENERATED, ObMessage::node_id_not_generated);
    const auto write_files = [&] { return write_both_files(*id, force != 0); };
    if (const qz_int32_t error = with_node_id_lock(OB_NODE_ID_LOCK_EXCLUSIVE, write_files)) return error;
    if (node_id_p) *node_id_p = *id;
    return ob_pset_error_1(nullptr);
}
