// Changing the trusted host list, and the calls that get, store and delete a host.

#include <algorithm>
#include <limits>

#include "common/file.h"
#include "common/guards.h"
#include "security/hostauth/host_records.h"
#include "security/hostauth/locked_file.h"

using namespace qz;
using namespace qz::zuv;

namespace {

constexpr const char* list_path = "/var/qz/cfg/qz_zuv.thl";
constexpr const char* modify = "sec__modify_thl";
constexpr const char* replacing = "sec__replace_host_in_thl";
constexpr const char* writing = "sec__write_host_to_thl";

// A slot of the list, at the offset that the descriptor had.
struct Slot {
    const char* filename;
    int fd;
    const char* routine;
    off_t start = 0;

    Status locate() { return tell(fd, routine, start); }
    Status go_to(size_t field, const char* step) const { return seek(fd, start + field, SEEK_SET, step); }

    // Writes over a field and comes back, also from a failed write. A failed seek is reported as its step.
    Status overwrite(size_t field, Bytes bytes, const char* step_there, const char* step_back) const {
        if (const Status status = go_to(field, step_there)) return status;
        const Status written = write_bytes(filename, fd, bytes, routine);
        const Status back = go_to(0, step_back);
        return written ? written : back;
    }

    Status overwrite(size_t field, Bytes bytes) const { return overwrite(field, bytes, routine, routine); }
};

// Sets the activity word of the record at the descriptor's offset, and comes back.
Status set_activity(const char* filename, int fd, qz_uint32_t activity, const char* routine) {
    Slot slot{filename, fd, routine};
    if (const Status status = slot.locate()) return status;
    const auto word = big_endian<qz_uint32_t>(activity);
    return slot.overwrite(offsetof(sec_thl_entry_s, thl_active), bytes_at(&word, sizeof word));
}

// A record as the file holds it.
union FileRecord {
    sec_thl_entry_s entry;
    uint8_t bytes[largest_record];
};

Bytes in_file_order(const sec_thl_entry_s& entry, qz_uint32_t activity, FileRecord& record) {
    memcpy(record.bytes, &entry, entry.thl_recsize);
    record.entry.thl_active = activity;
    convert_record_words(record.bytes);
    return {record.bytes, entry.thl_recsize};
}

// Appends at the slot, the end of the file. The record is written deactivated and, once that is on disk, given its
// own activity by one word, which a torn write leaves as either value: however a crash or a power cut leaves the
// append's sectors and the file's size, the readers find the record whole and in force, whole and deactivated, or an
// append that did not finish. A failed write is taken back, so that the list ends where it did.
Status append(const Slot& slot, const sec_thl_entry_s& entry) {
    FileRecord record;
    if (const Status status = slot.overwrite(0, in_file_order(entry, SEC_C_THL_DEACTIVATED, record))) {
        cut_back(slot.fd, slot.start);
        return status;
    }
    if (entry.thl_active == SEC_C_THL_DEACTIVATED) return SEC_S_SUCCESS;
    if (const Status status = flush(slot.fd, slot.routine)) return status;
    return set_activity(slot.filename, slot.fd, entry.thl_active, slot.routine);
}

// What follows the list's whole records: an append that did not finish, of which the readers take the sectors that
// hold a byte other than zero, and zeros for the others. Zeros over those sectors clear it, and the list reads as
// before at every step; since the file holds their blocks, the zeros need no new ones.
class Leftover {
public:
    Leftover(const Slot& slot, off_t end)
        : slot_{slot}, size_{static_cast<size_t>(std::max<off_t>(end - slot.start, 0))} {}

    bool empty() const { return size_ == 0; }

    // The searches read no more than a record's largest size past the list's whole records.
    Status read() {
        if (size_ > sizeof bytes_ ||
            despite_signals([&] { return pread(slot_.fd, bytes_, size_, slot_.start); }) != ssize_t(size_))
            return internal_failure("read", errno, slot_.routine);
        return SEC_S_SUCCESS;
    }

    Status clear() const {
        static constexpr uint8_t zeros[largest_record] = {};
        return each_kept_run([&](size_t at, size_t count) { return write_at(at, {zeros, count}); });
    }

    // Puts back what clear() wrote over, and has it on disk, as far as the file system lets it: zeros that stay read
    // as before. The error of the refusal stays the thread's.
    void put_back() const {
        each_kept_run([&](size_t at, size_t count) {
            static_cast<void>(write_fully_at(slot_.fd, bytes_ + at, count, slot_.start + off_t(at)));
            return SEC_S_SUCCESS;
        });
        despite_signals([&] { return fdatasync(slot_.fd); });
    }

private:
    Status write_at(size_t at, Bytes bytes) const {
        return write_bytes_at(slot_.filename, slot_.fd, slot_.start + off_t(at), bytes, slot_.routine);
    }

    // The end of the sector that holds the byte at `at`, as an offset into the bytes.
    size_t sector_end(size_t at) const {
        const off_t next = (slot_.start + off_t(at)) / disk_sector_size * disk_sector_size + disk_sector_size;
        return std::min(size_, size_t(next - slot_.start));
    }

    bool is_kept(size_t at) const {
        return std::any_of(bytes_ + at, bytes_ + sector_end(at), [](uint8_t byte) { return byte != 0; });
    }

    // Calls write(at, count) for each run of sectors with a byte other than zero, as offsets into the bytes.
    template <class Write>
    Status each_kept_run(Write write) const {
        for (size_t at = 0; at < size_;) {
            size_t end = sector_end(at);
            if (is_kept(at)) {
                while (end < size_ && is_kept(end)) end = sector_end(end);
                if (const Status status = write(at, end - at)) return status;
            }
            at = end;
        }
        return SEC_S_SUCCESS;
    }

    const Slot& slot_;
    size_t size_;
    uint8_t bytes_[largest_record];
};

// Makes ready the end of the list for a record over [slot.start, end): its blocks are the file's, and what followed
// the list's whole records is gone. A cut would give back blocks that the record is to fill, so remains are cleared and
// only what lies past `end` is cut off. What would refuse the write, the file system's own refusal included, comes
// before anything changes, and a refusal puts back what it changed.
Status make_room(const Slot& slot, off_t end) {
    off_t size = 0;
    if (const Status status = size_of(slot.fd, slot.routine, size)) return status;
    bool held = false;
    if (const Status status = hold_blocks(slot.filename, slot.fd, slot.start, end, slot.routine, held)) return status;
    Leftover left{slot, size};
    if (left.empty())
        return held ? SEC_S_SUCCESS : hold_with_zeros(slot.filename, slot.fd, slot.start, end, slot.routine);
    if (const Status status = left.read()) return status;
    const auto refused = [&](Status status) {
        left.put_back();
        return status;
    };
    if (const Status status = left.clear()) return refused(status);
    if (!held) {
        // Zeros past the remains are what an append leaves only once the remains are zeros on the disk too.
        if (const Status status = flush(slot.fd, slot.routine)) return refused(status);
        if (const Status status = hold_with_zeros(slot.filename, slot.fd, slot.start, end, slot.routine))
            return refused(status);
    }
    if (size > end && despite_signals([&] { return ftruncate(slot.fd, end); }) != 0)
        return internal_failure("ftruncate", errno, slot.routine);
    // No sector of the remains may stand beside the record's on the disk.
    return flush(slot.fd, slot.routine);
}

// Appends at the slot, the end of the list's whole records, once what follows them, an append that did not finish, is
// gone: written over, a shorter record would leave the rest of it to be read as the next record.
Status append_at_end(const Slot& slot, const sec_thl_entry_s& entry) {
    const off_t end = slot.start + entry.thl_recsize;
    if (const Status status = test_growth_to(slot.filename, slot.fd, end, slot.routine)) return status;
    if (const Status status = make_room(slot, end)) return status;
    return append(slot, entry);
}

// As the in-place writer does it, without reading the list again.
Status add_at_end(const sec_thl_entry_s& entry, const char* filename, int fd, off_t list_end) {
    return append_at_end({filename, fd, writing, list_end}, entry);
}

// Takes the descriptor's offset for the slot's, reads the whole list from its start and comes back. Fails as a search
// would on the way: where a search would meet damage no place is sure to be a slot. `slot_size` is 0 where no slot
// begins at the offset.
Status walk_to_slot(Slot& slot, off_t& list_end, qz_uint32_t& slot_size) {
    if (const Status status = slot.locate()) return status;
    const Status walked = find_slot(slot.fd, slot.start, slot.routine, list_end, slot_size);
    const Status back = slot.go_to(0, slot.routine);
    return walked ? walked : back;
}

// The deactivation is on disk before the slot is emptied: a power cut that kept part of the emptying alone would
// leave an active record with a garbled identifier.
Status retire(const sec_thl_entry_s& entry, const char* filename, int fd) {
    if (const Status status = sec__deactivate_thl_entry(filename, fd)) return status;
    if (const Status status = flush(fd, replacing)) return status;
    return sec__strikeout_thl_entry(entry.thl_recsize, filename, fd);
}

// A replacement that did not finish can leave a later active record of the host, which searches do not reach while
// the first one stands. Those between `after` and `before` are deactivated before the first one changes, the last
// of them first, and that is on disk before the first changes: a search finds at every moment what it found before
// the call or what the call makes.
Status deactivate_later_records(const sec_thl_entry_s& first, const char* filename, int fd, off_t after, off_t before,
                                const char* routine) {
    bool deactivated = false;
    for (off_t later = -1;; before = later) {
        if (const Status status = find_last_host(first, fd, after, before, later)) return status;
        if (later < 0) break;
        if (const Status status = seek(fd, later, SEEK_SET, routine)) return status;
        if (const Status status = sec__deactivate_thl_entry(filename, fd)) return status;
        deactivated = true;
    }
    return deactivated ? flush(fd, routine) : SEC_S_SUCCESS;
}

// Adds first and retires after. Until the old record is deactivated it is the first of the host's records and a
// search finds it; after that one word, which a torn write leaves as either value, the new one, which is on disk
// before, and which the host's other records between the two no longer hide. Appending whatever the size also means
// that neither a full file system nor damage further on costs the host its key. The old slot's blocks are set aside
// first, holes and all: the zeros that strike it out come once the new record is in force, when a refusal for room
// could no longer leave the host as it was.
Status replace(const sec_thl_entry_s& old_entry, const sec_thl_entry_s& new_entry, const char* filename, int fd) {
    off_t old_start = 0, new_start = 0;
    if (const Status status = tell(fd, replacing, old_start)) return status;
    if (const Status status = set_aside(filename, fd, old_start, old_start + old_entry.thl_recsize, replacing))
        return status;
    if (const Status status = read_to_end(fd, replacing, new_start)) return status;
    if (const Status status = add_at_end(new_entry, filename, fd, new_start)) return status;
    if (const Status status = flush(fd, replacing)) return status;
    const off_t after_old = old_start + old_entry.thl_recsize;
    if (const Status status = deactivate_later_records(old_entry, filename, fd, after_old, new_start, replacing))
        return status;
    if (const Status status = seek(fd, old_start, SEEK_SET, replacing)) return status;
    if (const Status status = retire(old_entry, filename, fd)) return status;
    return seek(fd, new_start, SEEK_SET, replacing);
}

// The mode is changed only through a descriptor of the list, which has been opened and found a regular file. A writer
// makes the list writable and opens it again for writing under the read lock, and makes it read-only again under the
// write lock, so that none does that between another's change and its open. Only a writer that fails before it has
// the write lock sets the mode back without it; the open is then tried again.
Status open_to_change(LockedFile& list, bool& writable) {
    for (const LockTime time;; pause_for_lock()) {
        if (const Status status = change_mode(list.fd(), list.path(), mode_while_changing)) return status;
        writable = true;
        const Status status = list.reopen(Access::write);
        if (status != SEC_S_AUTH_ERR || time.is_up()) return status;
    }
}

// Stores `entry` or, without one, deactivates the host.
Status change_list(const LockedFile& list, const char* hostname, const sec_thl_entry_s* entry, bool then_flush) {
    Entry found;
    off_t list_end = 0;
    const Status search = find_host(hostname, list.fd(), found, &list_end);
    if (search != SEC_S_SUCCESS && !(entry && search == SEC_S_HOST_ERR)) return search;

    const auto uninterrupted = without_cancellation();
    const auto change = [&]() -> Status {
        if (!found) return add_at_end(*entry, list.path(), list.fd(), list_end);
        if (entry) return replace(*found, *entry, list.path(), list.fd());
        off_t first = 0;
        if (const Status status = tell(list.fd(), modify, first)) return status;
        if (const Status status = deactivate_later_records(*found, list.path(), list.fd(), first + found->thl_recsize,
                                                           std::numeric_limits<off_t>::max(), modify))
            return status;
        if (const Status status = seek(list.fd(), first, SEEK_SET, modify)) return status;
        return sec__deactivate_thl_entry(list.path(), list.fd());
    };
    const Status status = change();
    return status == SEC_S_SUCCESS && then_flush ? flush(list.fd(), modify) : status;
}

}  // namespace

extern "C" qz_int32_t sec__get_thl_filename(char** filename) {
    if (!is_vacant(filename)) return internal_routine(__func__).bad_argument(1, filename);
    return hand_out_path(list_path, __func__, *filename);
}

extern "C" qz_int32_t sec__deactivate_thl_entry(const char* filename, int fd) {
    return set_activity(filename, fd, SEC_C_THL_DEACTIVATED, __func__);
}

extern "C" qz_int32_t sec__strikeout_thl_entry(qz_uint32_t recsize, const char* filename, int fd) {
    const Routine routine = internal_routine(__func__);
    if (!is_slot_size(recsize)) return routine.bad_argument(1, recsize);
    if (fd < 0) return routine.bad_argument(3, fd);
    Slot slot{filename, fd, routine.name};
    if (const Status status = slot.locate()) return status;
    static constexpr uint8_t zeros[largest_record] = {};
    if (const Status status = slot.overwrite(offsetof(sec_thl_entry_s, thl_length), {zeros, record_word_size},
                                             "sec__strikeout_thl_entry(1)", "sec__strikeout_thl_entry(2)"))
        return status;
    constexpr size_t kept = offsetof(sec_thl_entry_s, thl_idtype);
    return slot.overwrite(kept, {zeros, recsize - kept}, "sec__strikeout_thl_entry(3)", routine.name);
}

extern "C" qz_int32_t sec__write_host_to_thl(const sec_thl_entry_desc* entry, const char* filename, int fd) {
    constexpr Routine routine = internal_routine(writing);
    if (!entry || !is_sound(*entry)) return routine.bad_argument(1, entry);
    if (fd < 0) return routine.bad_argument(3, fd);
    Slot slot{filename, fd, routine.name};
    off_t list_end = 0;
    qz_uint32_t slot_size = 0;
    if (const Status status = walk_to_slot(slot, list_end, slot_size)) return status;
    // A record anywhere else would land inside another or after what the searches end the list before.
    if (slot.start == list_end) return append_at_end(slot, *entry);
    if (slot_size == 0) return routine.bad_argument(3, fd);
    // A larger record would run into the next slot and leave a size that disagrees with what follows.
    if (entry->thl_recsize > slot_size) return routine.bad_argument(1, entry);
    // A write cut short would leave the host a record in force that is neither the old nor the new one.
    const off_t end = slot.start + entry->thl_recsize;
    if (const Status status = test_size_limit(end, routine.name)) return status;
    if (const Status status = set_aside(filename, fd, slot.start, end, routine.name)) return status;
    FileRecord record;
    return slot.overwrite(record_word_size, in_file_order(*entry, entry->thl_active, record).subspan(record_word_size));
}

extern "C" qz_int32_t sec__replace_host_in_thl(const sec_thl_entry_desc* old_entry, const sec_thl_entry_desc* new_entry,
                                               const char* filename, int fd) {
    const Routine routine = internal_routine(__func__);
    if (!old_entry || !names_host(*old_entry)) return routine.bad_argument(1, old_entry);
    // A new record that the searches skip, or one under another name, would leave the host nothing once the old one
    // is retired.
    if (!new_entry || !is_sound(*new_entry) || !is_in_force(*new_entry) || !same_host(*old_entry, *new_entry))
        return routine.bad_argument(2, new_entry);
    if (fd < 0) return routine.bad_argument(4, fd);
    Slot slot{filename, fd, routine.name};
    off_t list_end = 0;
    qz_uint32_t slot_size = 0;
    if (const Status status = walk_to_slot(slot, list_end, slot_size)) return status;
    // The old slot is struck out over the old record's size, which anywhere else would reach into another record.
    if (slot_size == 0) return routine.bad_argument(4, fd);
    if (slot_size != old_entry->thl_recsize) return routine.bad_argument(1, old_entry);
    return replace(*old_entry, *new_entry, filename, fd);
}

extern "C" qz_int32_t sec__modify_thl(const char* hostname, const sec_thl_entry_desc* entry, qz_uint32_t flags) {
    constexpr Routine routine = internal_routine(modify);
    const bool storing = flags & SEC_C_THL_STORE;
    const bool deleting = flags & SEC_C_THL_DELETE;
    if (!has_text(hostname)) return routine.bad_argument(1, hostname);
    if (storing == deleting) return routine.bad_argument(3, flags);
    // A record that the searches skip would retire the host's and leave nothing in its place.
    if (storing && (!entry || !names_host(*entry) || !is_in_force(*entry))) return routine.bad_argument(2, entry);
    if (const Status status = set_up_conversion()) return status;
    if (storing) {
        // A record under another name would retire the host's and be found by nobody who asks for it.
        bool holds = false;
        if (const Status status = holds_name(*entry, hostname, routine.name, holds)) return status;
        if (!holds) return routine.bad_argument(2, entry);
    }

    LockedFile list{list_path, routine.name};
    if (const Status status = list.open_and_lock(Access::read)) return status;
    bool writable = false;
    const OnExit at_rest{[&] {
        if (writable) change_mode(list.fd(), list_path, mode_at_rest);
    }};
    if (const Status status = open_to_change(list, writable)) return status;
    if (const Status status = list.lock()) return status;
    return change_list(list, hostname, storing ? entry : nullptr, flags & SEC_C_THL_FLUSH);
}

extern "C" qz_int32_t sec_get_host_token(const char* hostname, sec_buffer_t* token) {
    const Routine call = public_call(__func__);
    if (!has_text(hostname)) return call.bad_argument(1, hostname);
    if (!is_vacant(token)) return call.bad_argument(2, token);
    if (const Status status = set_up_conversion()) return status;
    LockedFile list{list_path, call.name};
    if (const Status status = list.open_and_lock(Access::read)) return status;
    Entry entry;
    if (const Status status = find_host(hostname, list.fd(), entry)) return status;
    return sec__create_token_from_entry(entry.get(), token);
}

extern "C" qz_int32_t sec_store_host_token(const char* hostname, const sec_buffer_desc* token) {
    Entry entry;
    if (const Status status = create_entry(public_call(__func__), hostname, token, entry)) return status;
    return sec__modify_thl(hostname, entry.get(), SEC_C_THL_STORE | SEC_C_THL_FLUSH);
}

extern "C" qz_int32_t sec_delete_host_token(const char* hostname) {
    if (!has_text(hostname)) return public_call(__func__).bad_argument(1, hostname);
    return sec__modify_thl(hostname, nullptr, SEC_C_THL_DELETE | SEC_C_THL_FLUSH);
}
