// Making, reading and finding records of the trusted host list.

#include "security/hostauth/host_records.h"

#include <algorithm>
#include <climits>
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

bool has_name(const sec_thl_entry_s& entry) { return entry.thl_namelen != 0 && name_ends_at_its_length(entry); }

std::string_view name_of(const sec_thl_entry_s& entry) { return {entry.thl_nameid, entry.thl_namelen}; }

// Whether the bytes begin with a whole record that the readers take.
bool begins_with_record(Bytes bytes) {
    ByteReader in{bytes};
    const size_t size = in.be32();
    in.skip(record_word_size);
    const qz_uint32_t magic = in.be32();
    if (!in.ok() || magic != SEC_C_HOSTID_MAGIC || !is_slot_size(size) || size > bytes.size()) return false;
    RecordSpace record;
    memcpy(record.bytes, bytes.data(), size);
    store(record.bytes + size, qz_uint32_t{0});
    convert_record_words(record.bytes);
    return is_sound(record.entry);
}

// Of the record that an append was writing, a crash leaves the first part, and a power cut any of its sectors, with
// zeros for the others where the file's size reached the disk before them. So only the bytes in a sector of the
// append that holds any other byte than zero are surely the record's own.
class Remains {
public:
    // A word of the record as far as it is known: `known` has the bits that were kept.
    struct Word {
        qz_uint32_t value = 0, known = 0;
        bool may_be(qz_uint32_t full) const { return (full & known) == value; }
    };

    // `bytes` begin at `start` in the file and end where it ends, no more than a record's largest size on.
    Remains(Bytes bytes, off_t start) : bytes_{bytes}, start_in_sector_{static_cast<size_t>(start % disk_sector_size)} {
        for (size_t at = 0; at < bytes_.size(); ++at)
            if (bytes_[at] != 0) kept_[sector_of(at)] = true;
    }

    size_t size() const { return bytes_.size(); }
    bool is_kept(size_t at) const { return at < bytes_.size() && kept_[sector_of(at)]; }

    Word word_at(size_t at) const {
        Word word;
        for (size_t byte = 0; byte < record_word_size; ++byte) {
            if (!is_kept(at + byte)) continue;
            const size_t shift = CHAR_BIT * (record_word_size - 1 - byte);
            word.value |= qz_uint32_t{bytes_[at + byte]} << shift;
            word.known |= qz_uint32_t{UINT8_MAX} << shift;
        }
        return word;
    }

private:
    size_t sector_of(size_t at) const { return (start_in_sector_ + at) / disk_sector_size; }

    Bytes bytes_;
    size_t start_in_sector_;
    // A record's largest size, begun anywhere in a sector, reaches into no more sectors than these.
    bool kept_[largest_record / disk_sector_size + 2] = {};
};

// Whether an append of some record that the readers take could leave the bytes so, no fewer than a size word: what it
// kept of its size lets it be as long as the bytes and fit its name and identifier, what it kept of its magic number is
// the list's, and what it kept of its activity shows it deactivated, as every append writes it until it is on disk.
bool could_be_left_of_an_append(const Remains& left) {
    const auto field = [&](size_t offset) { return left.word_at(offset); };
    const Remains::Word size = field(0), magic = field(offsetof(sec_thl_entry_s, thl_magic)),
                        activity = field(offsetof(sec_thl_entry_s, thl_active)),
                        id_length = field(offsetof(sec_thl_entry_s, thl_idlen)),
                        name_length = field(offsetof(sec_thl_entry_s, thl_namelen));
    const size_t least = std::max(record_header_size, left.size());
    size_t most = largest_record;
    while (most >= least && !size.may_be(static_cast<qz_uint32_t>(most))) --most;
    // The lengths are at least what was kept of them.
    const uint64_t least_used = uint64_t{record_header_size} + name_length.value + 1 + id_length.value;
    return most >= least && magic.may_be(SEC_C_HOSTID_MAGIC) && activity.may_be(SEC_C_THL_DEACTIVATED) &&
           least_used <= most;
}

// The bytes from `start`, a slot that cannot be read, to the end of the file, which is no more than a record's
// largest size on. An append that did not finish is the last thing in the file, since the next writer clears it
// before it writes: so what a whole record that the readers take follows is damage, and so is what no append could
// leave. Bytes too few for a size word hold nothing to judge, and no record.
bool is_unfinished_append(Bytes bytes, off_t start) {
    for (size_t at = 1; at + record_header_size <= bytes.size(); ++at)
        if (begins_with_record(bytes.subspan(at))) return false;
    return bytes.size() < record_word_size || could_be_left_of_an_append(Remains{bytes, start});
}

// What a slot of the list turned out to be.
enum class SlotKind { record, end_of_list, unfinished_append, damaged, too_large };

// `read` behaves as read_fully does, from `start`. A record that cannot be read is read on to the end of the file, to
// tell an append that did not finish from damage.
template <class Read>
SlotKind read_slot(Read&& read, off_t start, RecordSpace& record) {
    store(record.bytes, qz_uint32_t{0});
    const ssize_t got = read(record.bytes, record_word_size);
    if (got <= 0) return got == 0 ? SlotKind::end_of_list : SlotKind::damaged;
    const size_t size = got == ssize_t{record_word_size} ? load_be<qz_uint32_t>(record.bytes) : 0;
    if (size > largest_record) return SlotKind::too_large;
    size_t held = got;
    if (size >= record_header_size) {
        const ssize_t rest = read(record.bytes + held, size - held);
        if (rest < 0) return SlotKind::damaged;
        held += rest;
        if (held == size) {
            store(record.bytes + size, qz_uint32_t{0});
            convert_record_words(record.bytes);
            if (is_sound(record.entry)) return SlotKind::record;
            convert_record_words(record.bytes);  // back to the file's order, in which the rest is judged
        }
    }
    const ssize_t more = read(record.bytes + held, largest_record + 1 - held);
    if (more < 0) return SlotKind::damaged;
    held += more;
    if (held > largest_record || !is_unfinished_append({record.bytes, held}, start)) return SlotKind::damaged;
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

std::string_view without_nul(const Secret& name) { return text_of(contents(name).first(name.length - 1)); }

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
    const auto holds_name = [&](const RecordSpace& candidate) { return holds_host(candidate, without_nul(name)); };
    // Damage leaves the offset at the start of the slot that cannot be read, where a command can show it.
    if (const Status status = walk(fd, start, record, holds_name)) {
        const Status moved = seek(fd, start, SEEK_SET, routine);
        return moved ? moved : status;
    }
    // Without the host, the offset is left at the end of the whole records, where a command appends it.
    if (const Status status = seek(fd, start, SEEK_SET, routine)) return status;
    if (record.entry.thl_recsize != 0) return copy_record(record, entry);
    if (list_end) *list_end = start;
    // A store acts on this result, so it stands even if it cannot be recorded.
    fail(SEC_S_HOST_ERR, Message::unknown_host, hostname);
    return SEC_S_HOST_ERR;
}

// Every slot keeps its magic number, a struck-out one too. Every record is made with a name, so a record in force
// without one is damage. Only the name of a record in force is ever read: a strike-out that a power cut tore can leave
// a retired record's length without its name.
bool is_sound(const sec_thl_entry_s& entry) {
    return is_slot_size(entry.thl_recsize) && entry.thl_magic == SEC_C_HOSTID_MAGIC && sizes_fit(entry) &&
           (!is_in_force(entry) || has_name(entry));
}

bool is_in_force(const sec_thl_entry_s& entry) {
    return entry.thl_length != 0 && entry.thl_active != SEC_C_THL_DEACTIVATED;
}

bool names_host(const sec_thl_entry_s& entry) { return is_sound(entry) && has_name(entry); }

Status holds_name(const sec_thl_entry_s& entry, const char* hostname, const char* routine, bool& holds) {
    Secret name;
    if (const Status status = utf8_name(routine, hostname, name)) return status;
    holds = same_name(name_of(entry), without_nul(name));
    return SEC_S_SUCCESS;
}

bool same_host(const sec_thl_entry_s& a, const sec_thl_entry_s& b) { return same_name(name_of(a), name_of(b)); }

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

Status find_slot(int fd, off_t start, const char* routine, off_t& list_end, qz_uint32_t& slot_size) {
    slot_size = 0;
    list_end = 0;
    if (const Status status = seek(fd, 0, SEEK_SET, routine)) return status;
    RecordSpace record;
    return walk(fd, list_end, record, [&](const RecordSpace& slot) {
        if (list_end == start) slot_size = slot.entry.thl_recsize;
        return false;
    });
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
