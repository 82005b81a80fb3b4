// Reading, appending and deleting keys in a locked typed key file.

#include "common/file.h"
#include "security/WYN/lib/errors.h"
#include "security/WYN/lib/state.h"
#include "security/hostauth/journal.h"
#include "security/hostauth/key_file.h"

namespace qz::wyn {
namespace {

constexpr const char* record_reader = "sec__typedkf_read_v1key";

// A record as it lies among the bytes read.
struct Record {
    sec_key_s key;  // the type, the version and the length
    Bytes value;
};

// The records of a file, in order, read with one call. Every failure to read one is reported under the name of the
// scan, and as sec__typedkf_read_v1key would fail.
class Scan {
public:
    Scan(const char* filename, int fd, const sec_tkfhdr_s& header, const char* name)
        : filename_{filename}, fd_{fd}, header_{header}, name_{name} {}

    Status corrupt() const { return fail(SEC_S_CONFIG_ERR, Message::key_file_corrupt, name_, filename_); }

    // The offsets around the record read last.
    off_t start() const { return start_; }
    off_t end() const { return end_; }
    // Fails unless the file is long enough for the header's count of records, so that no room is made for more.
    Status check_count() const {
        off_t size = 0;
        if (const Status status = zuv::size_of(fd_, name_, size)) return status;
        const off_t room = size - off_t{header_.sth_first};
        return room >= 0 && header_.sth_count <= room / off_t{key_header_size} ? SEC_S_SUCCESS : corrupt();
    }
    // Once every record is read: fails unless the header gives the same end.
    Status check_end() const {
        return end_ == off_t{header_.sth_first} + header_.sth_fsize ? SEC_S_SUCCESS : corrupt();
    }
    // The bytes read from that offset to the end of the last record read.
    Bytes read_from(off_t offset) const {
        return Bytes{contents(area_)}.subspan(offset - header_.sth_first, end_ - offset);
    }

    // Hands each record to visit(const Record&) until that fails or, if there is a `done`, that has become true.
    template <class Visit>
    Status run(Visit visit, const bool* done = nullptr) {
        if (const Status status = load()) return status;
        ByteReader in{contents(area_)};
        for (qz_int32_t left = header_.sth_count; left > 0 && !(done && *done); --left) {
            Record record;
            if (const Status status = next(in, record)) return status;
            start_ = std::exchange(end_, end_ + off_t(key_header_size + record.value.size()));
            if (const Status status = visit(record)) return status;
        }
        return SEC_S_SUCCESS;
    }

private:
    // The record area, as far as the file holds it.
    Status load() {
        off_t size = 0;
        if (const Status status = zuv::size_of(fd_, name_, size)) return status;
        const off_t end = std::min(off_t{header_.sth_first} + header_.sth_fsize, size);
        if (end <= end_) return SEC_S_SUCCESS;
        if (const Status status = zuv::reserve(area_, end - end_, record_reader)) return status;
        if (const Status status = zuv::seek(fd_, end_, SEEK_SET, name_)) return status;
        // The file holds them all, so a short read is a failure like any other.
        return zuv::read_exactly(fd_, contents(area_)) ? SEC_S_SUCCESS : zuv::internal_failure("read", errno, name_);
    }

    Status next(ByteReader& in, Record& record) const {
        record.key = read_key_header(in);
        // A length of 2^31 or more reads as negative.
        if (!in.ok() || !sec__typedkf_check_type(record.key.type) || record.key.length < 0) return corrupt();
        record.value = in.take(record.key.length);
        return in.ok() ? SEC_S_SUCCESS : corrupt();
    }

    const char* filename_;
    int fd_;
    const sec_tkfhdr_s& header_;
    const char* name_;
    Secret area_;  // the keys
    off_t start_ = 0;
    off_t end_ = header_.sth_first;
};

// Copies the record into `key` and makes it usable.
Status complete_into(const Record& record, sec_key_s& key) {
    OwnedKey copy;
    static_cast<sec_key_s&>(copy) = record.key;
    // An empty key gets no value, since releasing it would not free one.
    if (!record.value.empty()) {
        Secret value;
        if (const Status status = zuv::reserve(value, std::ssize(record.value), record_reader)) return status;
        memcpy(value.data(), record.value.data(), record.value.size());
        copy.value = value.release().value;
    }
    if (const Status status = cipher_of(copy.type).compute_schedule(&copy)) return status;
    key = copy.release();
    return SEC_S_SUCCESS;
}

// Fills the zeroed array with the active key and then the others.
Status place_keys(Scan& scan, qz_int32_t active_version, std::span<sec_key_s> keys, sec__kli_s& placed) {
    size_t next_other = 1;
    return scan.run([&](const Record& record) {
        const size_t index = record.key.version == active_version ? 0 : next_other++;
        // Without an active key the others are one too many; a second active key finds its place taken.
        if (index == keys.size() || keys[index].type != 0) return scan.corrupt();
        if (const Status status = complete_into(record, keys[index])) return status;
        ++placed.kli_count;
        return SEC_S_SUCCESS;
    });
}

Status write_header(const char* filename, int fd, const sec_tkfhdr_s& header) {
    qz_uint32_t end;
    return sec__typedkf_write_v1hdr(filename, fd, &header, &end);
}

}  // namespace

Status sec__read_settled_v1hdr(const char* filename, int fd, Settle settle, qz_uint32_t type, sec_tkfhdr_s& header,
                               File& view, const char* caller) {
    bool unwritten = false;
    if (const Status status = zuv::holds_no_header(fd, caller, unwritten)) return status;
    if (unwritten && settle != Settle::append) {
        header = zuv::first_header(type);
        return SEC_S_SUCCESS;
    }
    if (unwritten) {
        if (const Status status = zuv::complete_creation(caller, filename, fd, type)) return status;
    }
    if (const Status status = sec__typedkf_read_hdr(filename, fd, &header)) return status;

    const zuv::HeaderBytes head = zuv::header_bytes(header);
    const off_t end = off_t{header.sth_first} + header.sth_fsize;
    if (settle == Settle::read) {
        if (const Status status = zuv::settle_for_reading(fd, head, end, view, caller)) return status;
        return view ? sec__typedkf_read_hdr(filename, view.fd(), &header) : SEC_S_SUCCESS;
    }
    // A completed deletion has changed the header.
    if (const Status status = zuv::settle_for_writing(filename, fd, head, end, zuv::write_key_bytes, caller))
        return status;
    return sec__typedkf_read_hdr(filename, fd, &header);
}

Status sec__read_v1_typed_key(const char* filename, int fd, const sec_tkfhdr_s& header, qz_int32_t version,
                              sec_key_s& key) {
    constexpr const char* call = "sec_read_typed_key";
    if (header.sth_count == 0) return fail(SEC_S_FILEIO_ERR, Message::key_file_empty, call, filename);
    const qz_int32_t wanted = version == SEC_C_KEYVERSION_ACTIVE ? header.sth_lastv : version;
    bool found = false;
    const auto take_if_wanted = [&](const Record& record) {
        found = record.key.version == wanted;
        return found ? complete_into(record, key) : SEC_S_SUCCESS;
    };
    const Status status = Scan{filename, fd, header, "sec__read_typed_key(1)"}.run(take_if_wanted, &found);
    if (found || status != SEC_S_SUCCESS) return status;
    if (version == SEC_C_KEYVERSION_ACTIVE)
        return fail(SEC_S_CONFIG_ERR, Message::key_file_corrupt, "sec__read_typed_key(2)", filename);
    return fail(SEC_S_VERSION_ERR, Message::version_missing, call, filename, version);
}

Status sec__read_v1_typed_keyfile(const char* filename, int fd, const sec_tkfhdr_s& header, qz_int32_t& count,
                                  char* array, sec__kli_s& placed) {
    if (header.sth_count == 0)
        return fail(SEC_S_FILEIO_ERR, Message::key_file_empty, "sec_read_typed_keyfile", filename);
    Scan scan{filename, fd, header, "sec__read_typed_keyfile(1)"};
    if (const Status status = scan.check_count()) return status;
    const int64_t needed = header.sth_count * int64_t{sizeof(sec_key_s)};
    if (needed > INT32_MAX) return scan.corrupt();
    if (count < needed) {
        const bool asked_for_size = count == 0;
        count = static_cast<qz_int32_t>(needed);
        return asked_for_size ? SEC_S_SUCCESS : SEC_S_MEMORY_ERR;
    }

    const std::span keys{static_cast<sec_key_s*>(memset(array, 0, needed)), static_cast<size_t>(header.sth_count)};
    placed = {0, count, keys.data()};
    if (const Status status = place_keys(scan, header.sth_lastv, keys, placed)) {
        sec__thread_cleanup_keylist(&placed);
        return status;
    }
    count = header.sth_count;
    return SEC_S_SUCCESS;
}

Status sec__write_v1_typed_key(const char* filename, int fd, sec_key_s& key, sec_tkfhdr_s& header) {
    constexpr const char* routine = "sec__write_typed_key";
    if (key.type != header.sth_ktype)
        return fail(SEC_S_KEY_ERR, Message::other_type_to_write, routine, filename, key.type);
    sec_key_s numbered = key;
    const auto taken = [&] {
        return fail(SEC_S_VERSION_ERR, Message::version_taken, "sec__read_write_key", filename, numbered.version);
    };
    // No key can hold the version after INT_MAX, nor "none".
    if (key.version == SEC_C_KEYVERSION_NONE) {
        const bool overflows = __builtin_add_overflow(header.sth_lastv, 1, &numbered.version);
        if (overflows || numbered.version == SEC_C_KEYVERSION_NONE)
            return fail(SEC_S_VERSION_ERR, Message::no_version_after_active, routine, filename, header.sth_lastv);
    }

    Scan scan{filename, fd, header, routine};
    const auto check = [&](const Record& record) {
        return record.key.version == numbered.version ? taken() : SEC_S_SUCCESS;
    };
    if (const Status status = scan.run(check)) return status;
    if (const Status status = scan.check_end()) return status;

    // A torn record is past the end that the header gives, where nobody reads it, and the new record is written over
    // it. What would refuse the write is tested, and the record's blocks set aside, before anything is cut, so that a
    // refused call leaves every byte as it was. The cut then takes only what lies past the new record, whose blocks it
    // does not need.
    // Zeros that hold the blocks past the end are not left to a cancellation either.
    const auto uninterrupted = without_cancellation();
    off_t record_end = 0;
    if (const Status status = zuv::make_room_for_record(filename, fd, numbered, scan.end(), record_end)) return status;
    if (const Status status = zuv::cut_off_past(fd, record_end, routine)) return status;
    off_t size = 0;
    if (const Status status = zuv::size_of(fd, routine, size)) return status;
    if (const Status status = zuv::seek(fd, scan.end(), SEEK_SET, routine)) return status;
    if (const Status status = zuv::write_key_record(filename, fd, numbered, scan.end(), size)) return status;
    if (const Status status = zuv::flush(fd, routine)) return status;
    ++header.sth_count;
    header.sth_lastv = numbered.version;
    header.sth_fsize = static_cast<qz_uint32_t>(record_end - header.sth_first);
    if (const Status status = write_header(filename, fd, header)) return status;
    // The header is on disk when the call returns, and so is the file's name, which a creator that was stopped
    // before it flushed it would leave to a power cut.
    if (const Status status = zuv::flush(fd, routine)) return status;
    if (const Status status = zuv::flush_folder(filename, routine)) return status;
    if (key.version == SEC_C_KEYVERSION_NONE) key.version = numbered.version;
    return SEC_S_SUCCESS;
}

Status sec__delete_v1_typed_key(const char* filename, int fd, sec_tkfhdr_s& header, qz_int32_t version) {
    constexpr const char* call = "sec_delete_typed_key";
    // Nothing is moved before every record has proved readable.
    Scan scan{filename, fd, header, call};
    off_t gap_start = 0, gap_end = 0;
    const Status scanned = scan.run([&](const Record& record) {
        if (gap_end == 0 && record.key.version == version) {
            gap_start = scan.start();
            gap_end = scan.end();
        }
        return SEC_S_SUCCESS;
    });
    if (scanned != SEC_S_SUCCESS) return scanned;
    if (gap_end == 0) return fail(SEC_S_VERSION_ERR, Message::version_to_delete_missing, call, filename, version);
    if (const Status status = scan.check_end()) return status;
    const Bytes later = scan.read_from(gap_end);

    // Moving the later records down cannot be made safe in place.
    const auto uninterrupted = without_cancellation();
    const zuv::HeaderBytes before = zuv::header_bytes(header);
    --header.sth_count;
    header.sth_fsize = static_cast<qz_uint32_t>(gap_start + off_t(later.size()) - header.sth_first);
    const zuv::HeaderBytes after = zuv::header_bytes(header);
    const zuv::Move move{before, after, gap_start, later};
    return zuv::make_move(filename, fd, scan.end(), move, zuv::write_key_bytes, zuv::make_room_for_keys, call);
}

}  // namespace qz::wyn
