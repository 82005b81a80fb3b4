// Records of the trusted host list.
#pragma once

#include <cstddef>
#include <memory>

#include "security/hostauth/errors.h"

namespace qz::zuv {

// The list's permissions.
constexpr mode_t mode_while_changing = 0644;
constexpr mode_t mode_at_rest = 0444;

constexpr size_t record_word_size = sizeof(qz_uint32_t);
// The unit that a disk writes whole, and that a power cut keeps or loses apart from the others of a write.
constexpr off_t disk_sector_size = 512;
constexpr size_t record_header_size = offsetof(sec_thl_entry_s, thl_nameid);
// A record is read into its own size and a word more, which ends even a damaged name; 4096 bytes at most.
constexpr size_t largest_record = 4096 - record_word_size;

struct ReleaseEntry {
    void operator()(sec_thl_entry_s* entry) const { sec__safe_free(entry, entry->thl_recsize); }
};
using Entry = std::unique_ptr<sec_thl_entry_s, ReleaseEntry>;

inline bool is_slot_size(size_t size) { return size >= record_header_size && size <= largest_record; }

// Converts the words that begin a record between the file's byte order and the host's, in either direction.
inline void convert_record_words(uint8_t* record) {
    for (size_t at = 0; at < record_header_size; at += record_word_size)
        store(record + at, load_be<qz_uint32_t>(record + at));
}

inline Status set_up_conversion() { return sec__setup_utf8_hdls(&hto_utf8_hdl, &hfrom_utf8_hdl); }

// sec__create_thl_entry, with bad arguments reported as the routine's first and second.
Status create_entry(const Routine& routine, const char* hostname, const sec_buffer_s* token, Entry& entry);

// sec__find_host_in_thl without its checks. Without the host, the offset and *list_end are left where the list's
// whole records end; at damage, where the slot that cannot be read begins.
Status find_host(const char* hostname, int fd, Entry& entry, off_t* list_end = nullptr);

// Whether the readers take the record, which holds thl_recsize bytes: the one check of the readers and the writers.
bool is_sound(const sec_thl_entry_s& entry);

// Whether the searches take the record for its host's: neither struck out nor deactivated.
bool is_in_force(const sec_thl_entry_s& entry);

// Whether the record is sound and its name can be read, and compared with the names in the list, also where it is
// not in force.
bool names_host(const sec_thl_entry_s& entry);

// Whether the record, which passes names_host, holds the host's name as a search compares names. Fails as a search
// does where the name cannot be converted.
Status holds_name(const sec_thl_entry_s& entry, const char* hostname, const char* routine, bool& holds);

// Whether both records, which pass names_host, hold one host's name as a search compares names.
bool same_host(const sec_thl_entry_s& a, const sec_thl_entry_s& b);

// The start of the last active record of the host that `named` holds, from `after`, a record's start, to before
// `before`; -1 for none. `named` must pass names_host.
Status find_last_host(const sec_thl_entry_s& named, int fd, off_t after, off_t before, off_t& found);

// Reads the list from its start to its end, and fails as a search would on the way. `list_end` is where its whole
// records end, and `slot_size` the size of the one that begins at `start`, or 0 where none of them begins there. Moves
// the offset.
Status find_slot(int fd, off_t start, const char* routine, off_t& list_end, qz_uint32_t& slot_size);

// Reads from the current offset, a record's start, to the end of the list, and fails as a search would on the way.
// `list_end` is where the whole records end.
Status read_to_end(int fd, const char* routine, off_t& list_end);

}  // namespace qz::zuv
