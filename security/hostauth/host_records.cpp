// Making, reading and finding records of the trusted host list.

#include "security/hostauth/host_records.h"

#include <algorithm>
#include <string_view>

#include "common/file.h"
#include "security/hostauth/files.h"
#include "security/hostauth/tokens.h"

using namespace qz;
using namespace qz::zuv;

namespace {

// A record in memory, its words in the host's order.
union RecordSpace {
    sec_thl_entry_s entry;
    uint8_t bytes[largest_record + record_word_size];
};

// The message gives the mode in decimal.
Status corrupt_list() { return fail(SEC_S_CONFIG_ERR, Message::host_list_corrupt, mode_at_rest); }

bool sizes_fit(const sec_thl_entry_s& entry) {
    return uint64_t{record_header_size} + entry.thl_namelen + 1 + entry.thl_idlen <= entry.thl_recsize;
}

// A record's name is its thl_namelen bytes, and a NUL follows them. Matching, the search for a host's later records
// and making a token all read it so; a name that holds a NUL, or that another byte follows, is damage. The sizes
// must fit.
bool name_ends_at_its_length(const sec_thl_entry_s& entry) {
    return memchr(entry.thl_nameid, 0, entry.thl_namelen + 1) == entry.thl_nameid + entry.thl_namelen;
}

std::string_view name_of(const sec_thl_entry_s& entry) { return {entry.thl_nameid, entry.thl_namelen}; }

bool is_in_force(const sec_thl_entry_s& entry) {
    return entry.thl_length != 0 && entry.thl_active != SEC_C_THL_DEACTIVATED;
}

// Whether a record read from the list can be taken. Every slot keeps its magic number, a struck-out one too, so a
// slot without it is what a power cut left of an append's sectors. Only the name of a record in force is ever read:
// a strike-out that a power cut tore can leave a retired record's length without its name.
bool fields_fit(const sec_thl_entry_s& entry) {
    return entry.thl_magic == SEC_C_HOSTID_MAGIC && sizes_fit(entry) &&
           (!is_in_force(entry) || name_ends_at_its_length(entry));
}

// Whether the file ends within a record's largest size from the start of the record whose first `consumed` bytes
// were read, and if so how far from it. The bytes that follow those are left at the start of the record's space.
template <class Read>
bool ends_within_a_record(Read& read, RecordSpace& record, size_t consumed, size_t& rest) {
    const size_t more = largest_record + 1 - consumed;
    const ssize_t got = read(record.bytes, more);
    rest = consumed + static_cast<size_t>(std::max<ssize_t>(got, 0));
    return got >= 0 && static_cast<size_t>(got) < more;
}

// Whether a power cut could have kept part of the size word of a record that starts there: it crosses a sector's end.
bool size_word_may_tear(off_t start) { return start % disk_sector_size > disk_sector_size - off_t{record_word_size}; }

// What a slot of the list turned out to be.
enum class SlotKind { record, end_of_list, unfinished_append, damaged, too_large };

// `read` behaves as read_fully does, from `start`.
// An append that did not finish leaves, after the last whole record, any part of its record, with zeros where the
// file's new size reached the disk before the data. So a record that cannot be read is taken for one when it lies
// within a record's largest size from the end of the file, and reaches that end, or may have lost its size word: the
// word may be torn, or it reads 0 and so does the rest of its sector, as a lost sector does.
template <class Read>
SlotKind read_slot(Read&& read, off_t start, RecordSpace& record) {
    store(record.bytes, qz_uint32_t{0});
    const ssize_t got = read(record.bytes, record_word_size);
    if (got <= 0) return got == 0 ? SlotKind::end_of_list : SlotKind::damaged;
    const bool whole_word = got == ssize_t{record_word_size};
    const size_t size = whole_word ? load_be<qz_uint32_t>(record.bytes) : 0;
    if (size > largest_record) return SlotKind::too_large;
    ssize_t rest_got = 0;
    if (size >= record_header_size) {
        rest_got = read(record.bytes + record_word_size, size - record_word_size);
        if (rest_got < 0) return SlotKind::damaged;
        if (static_cast<size_t>(rest_got) == size - record_word_size) {
            store(record.bytes + size, qz_uint32_t{0});
            convert_record_words(record.bytes);
            if (fields_fit(record.entry)) return SlotKind::record;
        }
    }
    size_t rest = 0;
    if (!ends_within_a_record(read, record, got + rest_got, rest)) return SlotKind::damaged;
    const auto lost_sector = [&] {
        // The bytes after the size word, to the end of its sector or of the file.
        const size_t to_sector_end = disk_sector_size - start % disk_sector_size;
        const Bytes sector_rest{record.bytes, std::min(to_sector_end, rest) - record_word_size};
        return size == 0 && std::ranges::all_of(sector_rest, [](uint8_t byte) { return byte == 0; });
    };
    const bool reaches_end = !whole_word || size >= rest;
    if (!(reaches_end || size_word_may_tear(start) || lost_sector())) return SlotKind::damaged;
    store(record.bytes, qz_uint32_t{0});
    return SlotKind::unfinished_append;
}

// read_slot as the list's readers take it: at the end of the list the record's size is 0, and the list ends before
// an unfinished append, which the next append cuts off.
template <class Read>
Status read_record(Read&& read, off_t start, RecordSpace& record) {
    switch (read_slot(read, start, record)) {
        case SlotKind::record:
        case SlotKind::end_of_list:
        case SlotKind::unfinished_append: return SEC_S_SUCCESS;
        case SlotKind::too_large: return fail(SEC_S_CONFIG_ERR, Message::host_list_misconfigured, "[unknown]");
        case SlotKind::damaged: break;
    }
    return corrupt_list();
}

Status copy_record(const RecordSpace& record, Entry& entry) {
    sec_buffer_s copy;
    const size_t size = record.entry.thl_recsize + record_word_size;
    if (const Status status = reserve(copy, size, "sec__read_entry_from_thl(2)")) return status;
    entry.reset(static_cast<sec_thl_entry_s*>(memcpy(copy.value, record.bytes, size)));
    return SEC_S_SUCCESS;
}

// Spares a search two system calls for each record.
class ReadAhead {
public:
    explicit ReadAhead(int fd) : fd_{fd} {}

    ssize_t operator()(uint8_t* into, size_t size) {
        if (end_ - start_ < size && !refill()) return -1;
        size = std::min(size, end_ - start_);
        memcpy(into, held_ + start_, size);
        start_ += size;
        return static_cast<ssize_t>(size);
    }

private:
    bool refill() {
        memmove(held_, held_ + start_, end_ - start_);
        end_ -= std::exchange(start_, 0);
        const ssize_t got = read_fully(fd_, held_ + end_, sizeof held_ - end_);
        end_ += std::max<ssize_t>(got, 0);
        return got >= 0;
    }

    int fd_;
    size_t start_ = 0, end_ = 0;
    uint8_t held_[2 * sizeof(RecordSpace)];
};

// The name with its NUL. An escape in the host name can put a NUL inside, which would make it another host's.
Status utf8_name(const char* routine, const char* hostname, Secret& name) {
    qz_int32_t length = shown_size(strlen(hostname) + 1);
    char* converted = nullptr;
    if (const Status status = sec__conv_str_to_utf8(hostname, &length, &converted, &name.length)) return status;
    name.value = converted;
    if (strlen(converted) + 1 == contents(name).size()) return SEC_S_SUCCESS;
    return fail(SEC_S_CODESET_ERR, Message::not_convertible, routine);
}

bool same_name(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) { return to_lower_case(x) == to_lower_case(y); });
}

bool holds_host(const RecordSpace& record, std::string_view name) {
    return is_in_force(record.entry) && same_name(name_of(record.entry), name);
}

// Reads records from the current offset, `start`, until `found` holds for one. `start` is then that record's offset
// or, at the end of the list, the end of its whole records.
template <class Found>
Status walk(int fd, off_t& start, RecordSpace& record, Found&& found) {
    ReadAhead list{fd};
    for (;; start += record.entry.thl_recsize) {
        if (const Status status = read_record(list, start, record)) return status;
        if (record.entry.thl_recsize == 0 || found(record)) return SEC_S_SUCCESS;
    }
}

}  // namespace

namespace qz::zuv {

Status create_entry(const Routine& routine, const char* hostname, const sec_buffer_s* token, Entry& entry) {
    constexpr const char* creator = "sec__create_thl_entry";
    if (!has_text(hostname)) return routine.bad_argument(1, hostname);
    if (!is_token(token)) return routine.bad_argument(2, token);
    if (const Status status = set_up_conversion()) return status;
    Secret name;
    if (const Status status = utf8_name(creator, hostname, name)) return status;

    // A record that is too large to be read would end every search that reaches it.
    const TokenFields identifier = fields_of(*token);
    if (record_header_size + name.length > largest_record) return routine.bad_argument(1, hostname);
    const size_t size = record_header_size + name.length + identifier.key.size();
    if (size > largest_record) return routine.bad_argument(2, token);

    sec_buffer_s record;
    if (const Status status = reserve(record, size, creator)) return status;
    const sec_thl_entry_s header{
        .thl_recsize = static_cast<qz_uint32_t>(size),
        .thl_length = static_cast<qz_uint32_t>(size),
        .thl_magic = SEC_C_HOSTID_MAGIC,
        .thl_active = SEC_C_THL_ACTIVE,
        .thl_idtype = identifier.type,
        .thl_idlen = static_cast<qz_uint32_t>(identifier.key.size()),
        .thl_namelen = static_cast<qz_uint32_t>(name.length - 1),
    };
    ByteWriter out{contents(record)};
    out.bytes(bytes_at(&header, record_header_size));
    out.bytes(contents(name));
    out.bytes(identifier.key);
    entry.reset(static_cast<sec_thl_entry_s*>(record.value));
    return SEC_S_SUCCESS;
}

Status find_host(const char* hostname, int fd, Entry& entry, off_t* list_end) {
    constexpr const char* routine = "sec__find_host_in_thl";
    Secret name;
    if (const Status status = utf8_name(routine, hostname, name)) return status;
    if (const Status status = seek(fd, 0, SEEK_SET, routine)) return status;
    RecordSpace record;
    off_t start = 0;
    const std::string_view without_nul = text_of(contents(name).first(name.length - 1));
    const auto holds_name = [&](const RecordSpace& candidate) { return holds_host(candidate, without_nul); };
    if (const Status status = walk(fd, start, record, holds_name)) return status;
    if (record.entry.thl_recsize != 0) {
        if (const Status status = seek(fd, start, SEEK_SET, routine)) return status;
        return copy_record(record, entry);
    }
    if (list_end) *list_end = start;
    // A store acts on this result, so it stands even if it cannot be recorded.
    fail(SEC_S_HOST_ERR, Message::unknown_host, hostname);
    return SEC_S_HOST_ERR;
}

bool names_host(const sec_thl_entry_s& entry) {
    return is_slot_size(entry.thl_recsize) && sizes_fit(entry) && name_ends_at_its_length(entry);
}

Status find_last_host(const sec_thl_entry_s& named, int fd, off_t after, off_t before, off_t& found) {
    constexpr const char* routine = "sec__find_host_in_thl";
    found = -1;
    if (const Status status = seek(fd, after, SEEK_SET, routine)) return status;
    RecordSpace record;
    off_t start = after;
    return walk(fd, start, record, [&](const RecordSpace& candidate) {
        if (start >= before) return true;
        if (holds_host(candidate, name_of(named))) found = start;
        return false;
    });
}

bool begins_unfinished_append(int fd, off_t start) {
    if (lseek(fd, start, SEEK_SET) != start) return false;
    RecordSpace record;
    return read_slot([fd](uint8_t* into, size_t size) { return read_fully(fd, into, size); }, start, record) ==
           SlotKind::unfinished_append;
}

Status read_to_end(int fd, const char* routine, off_t& list_end) {
    if (const Status status = tell(fd, routine, list_end)) return status;
    RecordSpace record;
    return walk(fd, list_end, record, [](const RecordSpace&) { return false; });
}

}  // namespace qz::zuv

extern "C" qz_int32_t sec__create_thl_entry(const char* hostname, const sec_buffer_desc* token,
                                            sec_thl_entry_t* entry) {
    const Routine routine = internal_routine(__func__);
    if (has_text(hostname) && is_token(token) && !is_vacant(entry)) return routine.bad_argument(3, entry);
    Entry made;
    if (const Status status = create_entry(routine, hostname, token, made)) return status;
    *entry = made.release();
    return SEC_S_SUCCESS;
}

extern "C" qz_int32_t sec__create_token_from_entry(const sec_thl_entry_desc* entry, sec_buffer_t* token) {
    const Routine routine = internal_routine(__func__);
    if (!entry || !sizes_fit(*entry) || !name_ends_at_its_length(*entry)) return routine.bad_argument(1, entry);
    if (!token) return routine.bad_argument(2, token);
    ByteReader in{bytes_at(entry, entry->thl_recsize)};
    in.skip(record_header_size + entry->thl_namelen + 1);
    return make_token("sec_get_host_token", entry->thl_idtype, in.take(entry->thl_idlen), *token);
}

extern "C" qz_int32_t sec__read_entry_from_thl(int fd, sec_thl_entry_t* entry, qz_int32_t* count) {
    const Routine routine = internal_routine(__func__);
    if (fd < 0) return routine.bad_argument(1, fd);
    if (!entry) return routine.bad_argument(2, entry);
    if (!count) return routine.bad_argument(3, count);
    *entry = nullptr;
    *count = 0;
    RecordSpace record;
    off_t start = 0, consumed = 0;
    if (const Status status = tell(fd, routine.name, start)) return status;
    const auto read = [&](uint8_t* into, size_t size) {
        const ssize_t got = read_fully(fd, into, size);
        consumed += std::max<ssize_t>(got, 0);
        return got;
    };
    if (const Status status = read_record(read, start, record)) return status;
    // At the end of the list the offset is its end, also before what an append that did not finish left.
    if (record.entry.thl_recsize == 0) return consumed ? seek(fd, -consumed, SEEK_CUR, routine.name) : SEC_S_SUCCESS;
    Entry copy;
    if (const Status status = copy_record(record, copy)) return status;
    *count = static_cast<qz_int32_t>(copy->thl_recsize - record_word_size);
    *entry = copy.release();
    return SEC_S_SUCCESS;
}

extern "C" qz_int32_t sec__find_host_in_thl(const char* hostname, int fd, sec_thl_entry_t* entry) {
    const Routine routine = internal_routine(__func__);
    if (!has_text(hostname)) return routine.bad_argument(1, hostname);
    if (fd < 0) return routine.bad_argument(2, fd);
    if (!is_vacant(entry)) return routine.bad_argument(3, entry);
    Entry found;
    const Status status = find_host(hostname, fd, found);
    *entry = found.release();
    return status;
}
