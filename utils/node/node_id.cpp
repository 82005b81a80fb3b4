// The node identifier: two files, either of which can restore the other, under one lock.

#include <sys/stat.h>

#include <algorithm>
#include <cinttypes>
#include <optional>
#include <string_view>

#include "utils/fork_locks.h"
#include "utils/messages/ob_messages.h"
#include "utils/node/record_lock.h"
#include "zelkit.h"

const char* ob_node_id_file_primary = "/etc/qz_node_id";
const char* ob_node_id_file_scndary = "/var/qz/cfg/qz_node_id";
const char* ob_node_id_lock_file = "/var/qz/lck/node_id.lock";

namespace qz::node {

pthread_mutex_t ob_node_id_lock_mutex = PTHREAD_MUTEX_INITIALIZER;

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

// The lock is held until `lock_file` is closed.
qz_int32_t ob_lock_node_id(ob_node_id_lock_type_t lock_type, int cancel_state_in_wait, File& lock_file) {
    const bool is_shared = lock_type == OB_NODE_ID_LOCK_SHARED;
    const char* const path = ob_node_id_lock_file;
    lock_file = open_regular_file(path, (is_shared ? O_RDONLY : O_WRONLY) | O_CREAT, file_mode);
    if (!lock_file) return call_failed("open()", path);
    const CancelState in_wait{cancel_state_in_wait};
    return set_record_lock(lock_file, is_shared ? F_RDLCK : F_WRLCK) ? 0 : call_failed("fcntl()", path);
}

// Only the wait can be cancelled, so that no file is left half written.
template <class Work>
qz_int32_t with_node_id_lock(ob_node_id_lock_type_t lock_type, Work work) {
    const auto uninterrupted = without_cancellation();
    const ObForkHeldLock held{ob_node_id_lock_mutex};
    File lock_file;  // closed before the mutex is left
    if (const qz_int32_t error = ob_lock_node_id(lock_type, uninterrupted.former(), lock_file)) return error;
    const RecordLockHeld locked{lock_file};
    return work();
}

// ---- One file ----

// A copy is absent where there is no file, an empty one, or one whose line is zeros, which is what a creation or a
// rewrite that did not finish leaves: a file system may keep a file's new size and not the bytes written. It is
// corrupt when its line is not an identifier's. Neither is an error yet, since the other copy may hold
// the identifier.
struct Copy {
    enum State { absent, corrupt, valid };

    const char* path;
    State state = absent;
    qz_uint64_t id = 0;
    char line[line_size + 1] = {};  // what was read, for the message

    bool is_valid() const { return state == valid; }
    qz_int32_t corruption() const {
        return record_error(ob_messages, OB_NODE_ID_FILE_ERROR, ObMessage::node_id_file_corrupt, path, line);
    }
};

// Existing files may use all that scanf accepts: upper case, blanks, a sign, "0x".
NodeId parse_line(const char* line) {
    qz_uint64_t id = 0;
    int length = 0;
    const bool is_number = sscanf(line, "%" SCNx64 "%n", &id, &length) == 1 && length == digit_count;
    return is_number && line[digit_count] == '\n' && id != invalid_node_id ? NodeId{id} : std::nullopt;
}

qz_int32_t ob_read_node_id_file(Copy& copy) {
    const File file = open_to_read(copy.path);
    if (!file) return errno == ENOENT ? 0 : call_failed("open()", copy.path);
    const ssize_t got = read_fully(file.fd(), copy.line, line_size);
    if (got < 0) return call_failed("read()", copy.path);
    if (std::all_of(copy.line, copy.line + got, [](char byte) { return byte == '\0'; })) return 0;
    const NodeId id = parse_line(copy.line);
    copy.state = id ? Copy::valid : Copy::corrupt;
    copy.id = id.value_or(0);
    return 0;
}

qz_int32_t write_contents(const File& file, const char* path, qz_uint64_t id) {
    char contents[line_size + file_comment.size()];
    snprintf(contents, line_size + 1, "%0*" PRIx64 "\n", digit_count, id);
    file_comment.copy(contents + line_size, file_comment.size());
    const size_t size = line_size + file_comment.size();
    const ssize_t written = despite_signals([&] { return write(file.fd(), contents, size); });
    if (written < line_size) return call_failed("write()", path, written < 0 ? errno : 0);
    // No reader needs the comment, nor what a longer file held after it.
    static_cast<void>(write_fully(file.fd(), contents + written, size - static_cast<size_t>(written)));
    // Only a longer file is cut: the new length could reach the disk before the line, and lengthen an empty copy
    // into zero bytes that read as corrupt.
    const off_t end = lseek(file.fd(), 0, SEEK_CUR);
    struct stat status;
    if (end >= 0 && fstat(file.fd(), &status) == 0 && status.st_size > end)
        static_cast<void>(despite_signals([&] { return ftruncate(file.fd(), end); }));
    return fsync(file.fd()) == 0 ? 0 : call_failed("fsync()", path);
}

// Rewrites the copy in place, so that there is no moment without the file. Its line lies in the first sector, where
// a write torn at a sector's end cannot split it: a crash leaves the line as it was or as it is to be. A copy that
// held nothing is removed again when the write fails, since it held no identifier either way.
qz_int32_t ob_write_node_id_file(const char* path, qz_uint64_t id) {
    const File file = open_regular_file(path, O_WRONLY | O_CREAT, file_mode);
    if (!file) return call_failed("open()", path);
    struct stat before;
    const bool held_nothing = fstat(file.fd(), &before) == 0 && before.st_size == 0;
    qz_int32_t error = write_contents(file, path, id);
    // The copy may be new, or made by a call that was stopped before it flushed the copy's name.
    if (error == 0 && !flush_folder_of(path)) error = call_failed("fsync()", path);
    if (error != 0 && held_nothing) unlink(path);
    return error;
}

// Leaves the copy empty, which reads as absent, and has that on disk. The message knows no call for cutting a file,
// so a failed cut is reported as a failed write.
qz_int32_t empty_node_id_file(const char* path) {
    const File file = open_regular_file(path, O_WRONLY);
    if (!file) return call_failed("open()", path);
    if (despite_signals([&] { return ftruncate(file.fd(), 0); }) != 0) return call_failed("write()", path);
    return fsync(file.fd()) == 0 ? 0 : call_failed("fsync()", path);
}

// An absent copy holds no identifier, so it does not stand in the way of a first one.
qz_int32_t ob_check_node_id_file(const char* path, bool& exists) {
    struct stat status;
    exists = false;
    if (stat(path, &status) != 0) return errno == ENOENT ? 0 : call_failed("stat()", path);
    exists = status.st_size > 0;
    if (!exists || !S_ISREG(status.st_mode)) return 0;
    Copy copy{path};
    if (const qz_int32_t error = ob_read_node_id_file(copy)) return error;
    exists = copy.state != Copy::absent;
    return 0;
}

// ---- Both files ----

// A shared lock gives the identifier only when both copies are valid and agree; an exclusive one rewrites a copy
// that is absent or corrupt from the other, valid one.
qz_int32_t ob_get_node_id_specifying_lock_type(ob_node_id_lock_type_t lock_type, NodeId& id) {
    const bool may_repair = lock_type == OB_NODE_ID_LOCK_EXCLUSIVE;
    return with_node_id_lock(lock_type, [&]() -> qz_int32_t {
        Copy secondary{ob_node_id_file_scndary}, primary{ob_node_id_file_primary};
        for (Copy* copy : {&secondary, &primary}) {
            if (const qz_int32_t error = ob_read_node_id_file(*copy)) return error;
            if (!copy->is_valid() && !may_repair) return 0;
        }
        if (primary.is_valid() && secondary.is_valid()) {
            if (primary.id != secondary.id)
                return record_error(ob_messages, OB_NODE_ID_MISMATCH, ObMessage::node_id_mismatch);
            id = primary.id;
            return 0;
        }
        const Copy& good = primary.is_valid() ? primary : secondary;
        const Copy& bad = primary.is_valid() ? secondary : primary;
        if (!good.is_valid()) {
            for (const Copy* copy : {&secondary, &primary})
                if (copy->state == Copy::corrupt) return copy->corruption();
            return 0;
        }
        id = good.id;
        // The identifier is good even if this fails.
        ob_write_node_id_file(bad.path, good.id);
        return 0;
    });
}

// The copy that holds the only valid identifier is written first, and a second copy that holds the same identifier
// is emptied before, so that a crash between any two steps leaves the old or the new identifier in one valid copy,
// and two copies disagree only where they did before. A failure leaves what a crash at that point would; the next
// read completes it from the valid copy.
qz_int32_t write_both_files(qz_uint64_t id, bool force) {
    Copy secondary{ob_node_id_file_scndary}, primary{ob_node_id_file_primary};
    if (force) {
        for (Copy* copy : {&primary, &secondary})
            if (const qz_int32_t error = ob_read_node_id_file(*copy)) return error;
    } else {
        for (const Copy* copy : {&primary, &secondary}) {
            bool exists = false;
            if (const qz_int32_t error = ob_check_node_id_file(copy->path, exists)) return error;
            if (exists) return record_error(ob_messages, OB_NODE_ID_EXISTS, ObMessage::node_id_exists);
        }
    }
    const bool secondary_alone = secondary.is_valid() && !primary.is_valid();
    const Copy& first = secondary_alone ? secondary : primary;
    const Copy& second = secondary_alone ? primary : secondary;
    if (first.is_valid() && second.is_valid() && first.id == second.id) {
        if (const qz_int32_t error = empty_node_id_file(second.path)) return error;
    }
    if (const qz_int32_t error = ob_write_node_id_file(first.path, id)) return error;
    return ob_write_node_id_file(second.path, id);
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
