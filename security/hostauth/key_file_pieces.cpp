// The header and the records of a typed key file.

#include <fcntl.h>

#include <algorithm>

#include "common/file.h"
#include "security/hostauth/key_file.h"

using namespace qz;
using namespace qz::zuv;

namespace {

// Turns the header and the key records of a typed key file into bytes and back, one piece per
// call, and creates the file itself. The header routines go to offset 0 by themselves, while the
// record routines work where the descriptor stands, so their caller must seek first. A record's
// write computes its end, makes room up to it and then writes. Neither write routine flushes or
// updates the header's count: the caller flushes the record before it writes the header that
// counts it.
constexpr mode_t key_file_mode = 0600;
// The same, as messages show it with a decimal conversion.
constexpr int key_file_mode_digits = 600;
constexpr const char* key_writer = "sec__typedkf_write_v1key";

Status check_arguments(const char* routine, const char* filename, int fd, const void* piece) {
    if (!has_text(filename)) return public_call(routine).bad_argument(1, filename);
    if (fd < 0) return public_call(routine).bad_argument(2, fd);
    return piece ? SEC_S_SUCCESS : public_call(routine).bad_argument(3, piece);
}

Status corrupt(const char* filename, const char* step, int error) {
    return fail(SEC_S_CONFIG_ERR, Message::key_file_corrupt, filename, key_file_mode_digits, step, error);
}

Status no_space_for_key(const char* filename) {
    return fail(SEC_S_CONFIG_ERR, Message::no_space_for_key, key_writer, filename);
}

// Reads errno, so nothing may come between the failed open and this call. With O_CREAT a file that
// does not exist is no error, so ENOENT speaks of the path to it.
Status creation_failure(const char* routine, const char* filename) {
    switch (errno) {
        case ENOENT:
        case ENOTDIR:
        case ELOOP: return fail(SEC_S_FILEIO_ERR, Message::key_folder_missing, routine, filename, errno);
        case EACCES: return fail(SEC_S_ACCESS_ERR, Message::key_folder_denied, routine, filename, errno);
        case ENOMEM: return no_memory("creat", 0);
        default: return internal_failure("creat", errno, routine);
    }
}

}  // namespace

Status qz::zuv::write_key_bytes(const char* filename, int fd, Bytes bytes) {
    const Status status = write_bytes(filename, fd, bytes, key_writer);
    return status == SEC_S_CONFIG_ERR ? no_space_for_key(filename) : status;
}

Status qz::zuv::make_room_for_keys(const char* filename, int fd, off_t from, off_t end) {
    Status status = test_growth_to(filename, fd, end, key_writer, Reserve::none);
    // Runs only once the test has passed, so that a refusal known beforehand changes nothing in
    // the file.
    if (status == SEC_S_SUCCESS) status = set_aside(filename, fd, from, end, key_writer);
    return status == SEC_S_CONFIG_ERR ? no_space_for_key(filename) : status;
}

// `end` is set even when the call fails. An end of exactly UINT32_MAX still passes, so the
// callers' casts of it to 32 bits lose nothing.
Status qz::zuv::make_room_for_record(const char* filename, int fd, const sec_key_s& key, off_t start, off_t& end) {
    end = start + off_t(wyn::key_header_size + wyn::key_bytes(key).size());
    // The header could not describe a longer file.
    if (uint64_t(end) > UINT32_MAX) return no_space_for_key(filename);
    return make_room_for_keys(filename, fd, start, end);
}

// With `start` 100, `size` 120 and a failure after 30 bytes, the file has grown to 130 and is cut
// back to 120. The bytes from 100 to 119 keep what was written over them, so `start` must not lie
// on a record that the header counts.
Status qz::zuv::write_key_record(const char* filename, int fd, const sec_key_s& key, off_t start, off_t size) {
    uint8_t header[wyn::key_header_size];
    ByteWriter out{header};
    wyn::write_key_header(out, key);
    for (const Bytes part : {Bytes{header}, Bytes{wyn::key_bytes(key)}}) {
        if (const Status status = write_key_bytes(filename, fd, part)) {
            // Only what the write added past the file's end is taken back: a record written inside the file leaves
            // the records after it.
            cut_back(fd, size);
            lseek(fd, start, SEEK_SET);
            return status;
        }
    }
    return SEC_S_SUCCESS;
}

// Fills the words in the order in which sec__typedkf_read_hdr takes them. The magic comes from the
// constant, not from `header`; since the reader accepts no other, a header that was read gives
// back the bytes the file begins with, as a journal's "before" head must.
HeaderBytes qz::zuv::header_bytes(const sec_tkfhdr_s& header) {
    HeaderBytes bytes{};
    ByteWriter out{bytes};
    out.be32(SEC__C_TYPEDKEYFILE_MAGIC_V1);
    out.be32(header.sth_ktype);
    out.be32(header.sth_count);
    out.be32(header.sth_lastv);
    out.be32(header.sth_first);
    out.be32(header.sth_fsize);
    return bytes;
}

Status qz::zuv::holds_no_header(int fd, const char* caller, bool& none) {
    none = false;
    off_t size = 0;
    if (const Status status = size_of(fd, caller, size)) return status;
    if (size > off_t{key_file_header_size}) return SEC_S_SUCCESS;
    // Starts as zeros, so the bytes that a shorter file does not fill pass the test below: an
    // empty file and one of 10 zeros both count as having no header.
    HeaderBytes bytes{};
    if (size > 0 && despite_signals([&] { return pread(fd, bytes.data(), size, 0); }) < 0)
        return internal_failure("read", errno, caller);
    none = std::ranges::all_of(bytes, [](uint8_t byte) { return byte == 0; });
    return SEC_S_SUCCESS;
}

Status qz::zuv::complete_creation(const char* routine, const char* filename, int fd, qz_uint32_t type) {
    bool unwritten = false;
    if (const Status status = holds_no_header(fd, routine, unwritten)) return status;
    if (!unwritten) return SEC_S_SUCCESS;
    const auto uninterrupted = without_cancellation();
    const sec_tkfhdr_s header = first_header(type);
    qz_uint32_t end;
    Status status = sec__typedkf_write_v1hdr(filename, fd, &header, &end);
    if (status == SEC_S_SUCCESS) status = flush(fd, routine);
    if (status == SEC_S_SUCCESS) return status;
    // A torn header, say its first 10 bytes, would be neither absent nor readable, and later calls
    // would report a corrupt file. At size 0 the file is again one that the next writer completes.
    cut_back(fd, 0);
    return status == SEC_S_CONFIG_ERR ? fail(SEC_S_FILEIO_ERR, Message::no_space_for_key, routine, filename) : status;
}

extern "C" sec_boolean_t sec__typedkf_check_type(qz_uint32_t type) { return wyn__key_type_valid(type); }

extern "C" qz_int32_t sec__typedkf_v1create(const char* filename, qz_uint32_t type) {
    const Routine routine = public_call(__func__);
    if (!has_text(filename)) return routine.bad_argument(1, filename);
    if (!sec__typedkf_check_type(type)) return routine.bad_argument(2, type);
    // This test alone could not keep two creators apart. O_EXCL below does: the one that comes
    // second gets EEXIST, which creation_failure reports as an internal failure.
    if (sec__test_file(filename) == SEC_S_SUCCESS) return SEC_S_INTERNAL_ERR;

    // The descriptor is not to be lost. Another writer that comes first under the lock writes the header itself.
    // Once made, the file stays whatever fails: a file without a header is one being created, which another writer
    // may by then have filled with its keys.
    const auto uninterrupted = without_cancellation();
    const int created = open(filename, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, key_file_mode);
    if (created < 0) return creation_failure(routine.name, filename);
    LockedFile file{filename, routine.name};
    if (const Status status = file.adopt(created)) return status;
    if (const Status status = file.lock()) return status;
    if (const Status status = complete_creation(routine.name, filename, file.fd(), type)) return status;
    // Flushing the file does not put its name on disk; that takes a flush of the folder.
    return flush_folder(filename, routine.name);
}

extern "C" qz_int32_t sec__typedkf_read_hdr(const char* filename, int fd, sec_tkfhdr_t header) {
    if (const Status status = check_arguments(__func__, filename, fd, header)) return status;
    if (const Status status = seek(fd, 0, SEEK_SET, __func__)) return status;
    uint8_t bytes[key_file_header_size];
    const ssize_t got = read_fully(fd, bytes, sizeof bytes);
    if (got < ssize_t{sizeof header->sth_magic})
        return corrupt(filename, "sec__typedkf_read_hdr(1)", got < 0 ? errno : 0);

    // Covers only the bytes that came. A file of 10 bytes with the right magic runs out in the
    // third word, which ok() reports below, after the magic has been judged.
    ByteReader in{bytes_at(bytes, got)};
    const auto signed_word = [&] { return static_cast<qz_int32_t>(in.be32()); };
    *header = {in.be32(), in.be32(), signed_word(), signed_word(), in.be32(), in.be32()};
    if (header->sth_magic != SEC__C_TYPEDKEYFILE_MAGIC_V1) return corrupt(filename, "sec__typedkf_read_hdr(2)", 0);
    // The records may begin later than right after the header, but not inside it. `sth_fsize` is
    // not judged here; a scan of the records confirms it.
    if (!in.ok() || !sec__typedkf_check_type(header->sth_ktype) || header->sth_count < 0 ||
        header->sth_first < key_file_header_size)
        return corrupt(filename, "sec__typedkf_read_hdr(3)", 0);
    return SEC_S_SUCCESS;
}

extern "C" qz_int32_t sec__typedkf_write_v1hdr(const char* filename, int fd, const sec_tkfhdr_desc* header,
                                               qz_uint32_t* offset) {
    if (const Status status = check_arguments(__func__, filename, fd, header)) return status;
    if (!offset) return public_call(__func__).bad_argument(4, offset);
    const HeaderBytes bytes = header_bytes(*header);
    if (const Status status = seek(fd, 0, SEEK_SET, __func__)) return status;
    // Not write_key_bytes: a full file system keeps the status and the routine name of a plain
    // write, and complete_creation looks for that status.
    if (const Status status = write_bytes(filename, fd, bytes, __func__)) return status;
    *offset = bytes.size();
    return SEC_S_SUCCESS;
}

// Reads the record at the descriptor's offset. `key` changes only on success: it keeps its
// schedule, and a value it held before is overwritten without being released, so it must come in
// without one.
extern "C" qz_int32_t sec__typedkf_read_v1key(const char* filename, int fd, sec_key_t key) {
    if (const Status status = check_arguments(__func__, filename, fd, key)) return status;
    uint8_t header[wyn::key_header_size];
    if (!read_exactly(fd, header)) return SEC_S_CONFIG_ERR;
    ByteReader in{header};
    const sec_key_s found = wyn::read_key_header(in);
    if (!sec__typedkf_check_type(found.type)) return SEC_S_CONFIG_ERR;

    // A length of 2^31 or more reads as negative.
    if (found.length < 0 || !bytes_follow(fd, found.length)) return corrupt(filename, __func__, 0);
    Secret value;
    // An empty key gets no value, since releasing it would not free one.
    if (found.length != 0) {
        if (const Status status = reserve(value, found.length, __func__)) return status;
    }
    if (!read_exactly(fd, contents(value))) return corrupt(filename, __func__, 0);
    *key = {found.type, found.version, found.length, value.release().value, key->schedule};
    return SEC_S_SUCCESS;
}

extern "C" qz_int32_t sec__typedkf_write_v1key(const char* filename, int fd, const sec_key_desc* key,
                                               qz_uint32_t* offset) {
    if (const Status status = check_arguments(key_writer, filename, fd, key)) return status;
    const Bytes value = wyn::key_bytes(*key);
    // The record's header states key->length, but the bytes written are those of `value`. If the
    // two differed, the next record would be sought at the wrong offset.
    if (std::ssize(value) != key->length) return public_call(key_writer).bad_argument(3, key);
    if (!offset) return public_call(key_writer).bad_argument(4, offset);
    off_t start = 0, size = 0, end = 0;
    if (const Status status = tell(fd, key_writer, start)) return status;
    if (const Status status = size_of(fd, key_writer, size)) return status;
    if (const Status status = make_room_for_record(filename, fd, *key, start, end)) return status;
    if (const Status status = write_key_record(filename, fd, *key, start, size)) return status;
    *offset = static_cast<qz_uint32_t>(end);
    return SEC_S_SUCCESS;
}

extern "C" void sec__typedkf_free_key(sec_key_t key) {
    if (!key) return;
    sec__safe_free(key->value, key->length);
    *key = {.schedule = key->schedule};
}

// `bytes` is the size of the array, not a number of keys; a remainder too short for a key is wiped
// but not released as one. The final wipe also clears the schedules that sec__typedkf_free_key
// keeps. The array itself stays with the caller.
extern "C" void sec__typedkf_free_list(sec_key_t list, qz_int32_t bytes) {
    if (!list || bytes <= 0) return;
    for (sec_key_s& key : std::span{list, bytes / sizeof *list}) sec__typedkf_free_key(&key);
    wipe(list, bytes);
}
