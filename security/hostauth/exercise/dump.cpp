// Showing and checking a key file.

#include <cstdio>

#include "common/file.h"
#include "security/hostauth/exercise/exercise.h"
#include "security/hostauth/journal.h"
#include "security/hostauth/key_file.h"

using namespace qz;
using namespace qz::exercise;

namespace {

// Shows or checks a key file in three ways: through the library's own readers, through Dump, which
// judges each field as it comes in, or by its header fields alone. with_file gives each of them a
// descriptor at byte 0, of the file or of a settled view of it. The read_file functions take
// big-endian words from the current position, so fields must be read in file order. Dump notes a
// bad value and goes on; it stops early only where the file cannot be read.
constexpr qz_int32_t longest_dumped_key = 1024;

// Runs work(descriptor) under the file's read lock, on the file as the read calls see it: one that a deletion
// left part-way is shown as that deletion will leave it. A header that cannot be read is left to the work to show.
template <class Work>
qz_int32_t with_file(const char* routine, const char* keyfile, Work work) {
    zuv::LockedFile file{keyfile, routine};
    if (const qz_int32_t status = file.open_and_lock(zuv::Access::read)) {
        printf("\tCANNOT OPEN FILE %s - ERROR CODE %d\n", or_empty(keyfile), status);
        // An open or lock failure gives this one status whatever its cause; the printed line keeps
        // the real code.
        return SEC_S_FILEIO_ERR;
    }
    // Declared out here because the work may read through its descriptor after the block below has
    // ended.
    File view;
    sec_tkfhdr_s header;
    if (sec__typedkf_read_hdr(keyfile, file.fd(), &header) == SEC_S_SUCCESS) {
        // Widened before the sum, so that with a 64-bit off_t two 32-bit fields cannot wrap:
        // 0xffffff00 + 0x200 gives 0x100000100, not 0x100.
        const off_t end = off_t{header.sth_first} + header.sth_fsize;
        if (const qz_int32_t status =
                zuv::settle_for_reading(file.fd(), zuv::header_bytes(header), end, view, routine)) {
            printf("\tCANNOT READ THE UNFINISHED CHANGE OF FILE %s - ERROR CODE %d\n", or_empty(keyfile), status);
            return status;
        }
    }
    const int fd = view ? view.fd() : file.fd();
    // The header may already have been read through this descriptor, and the work counts on
    // starting at byte 0.
    lseek(fd, 0, SEEK_SET);
    return work(fd);
}

// Turns a reader's failure into SEC_S_CONFIG_ERR; its own status survives in the printed line.
qz_int32_t unreadable(const char* piece, const char* keyfile, qz_int32_t status) {
    printf("\tCANNOT READ %s FROM %s (%d) - ASSUMING CORRUPED FILE\n", piece, keyfile, status);
    return SEC_S_CONFIG_ERR;
}

qz_int32_t display_contents(const char* keyfile, int fd) {
    sec_tkfhdr_s header;
    if (const qz_int32_t status = sec__typedkf_read_hdr(keyfile, fd, &header))
        return unreadable("HEADER", keyfile, status);
    printf("\t===== Key file contents ===\n\tFile name: %s\n", keyfile);
    // The one seek before the keys. They are read one after another, so each read has to leave the
    // descriptor at the start of the next key.
    lseek(fd, header.sth_first, SEEK_SET);
    for (qz_int32_t i = 0; i < header.sth_count; ++i) {
        wyn::OwnedKey key;
        if (const qz_int32_t status = sec__typedkf_read_v1key(keyfile, fd, &key))
            return unreadable("KEY", keyfile, status);
        display_typed_key(&key);
    }
    fputs(end_of_file_rule, stdout);
    return SEC_S_SUCCESS;
}

// after(n) is told when the header's field n, counted from 0, is in.
template <class After>
bool read_header(int fd, sec_tkfhdr_s& header, After after) {
    int field = 0;
    const auto read = [&](auto reader, const char* label, auto& value) {
        if (reader(fd, label, &value) != SEC_S_SUCCESS) return false;
        after(field++);
        return true;
    };
    // The order is that of the file. The chain stops at the first field that cannot be read; later
    // fields keep what they held, and after is not told of them.
    return read(read_file_uint, "File version code", header.sth_magic) &&
           read(read_file_uint, "File key type code", header.sth_ktype) &&
           read(read_file_int, "File key count", header.sth_count) &&
           read(read_file_int, "Active key version", header.sth_lastv) &&
           read(read_file_off, "Active key offset", header.sth_first) &&
           read(read_file_off, "Remaining file size", header.sth_fsize);
}

// The checking dump of one file.
class Dump {
public:
    explicit Dump(int fd) : fd_{fd} {}

    // Succeeds if the file could be read to its last key and no complaint was made. A wrong type
    // or offset in the header does not stop the keys from being shown.
    qz_int32_t run() {
        if (!read_header(fd_, header_, [&](int field) { judge_header_field(field); })) return SEC_S_CONFIG_ERR;
        // An offset within or right at the end of the header causes no seek: the keys are then
        // read from just behind the header, where the descriptor already stands.
        if (header_.sth_first > zuv::key_file_header_size) lseek(fd_, header_.sth_first, SEEK_SET);
        for (qz_int32_t i = 0; i < header_.sth_count; ++i) {
            if (!judge_key()) return SEC_S_CONFIG_ERR;
        }
        // Also reached with a count of 0 or less, where no key was read and this complaint follows
        // the one about the count.
        if (!active_seen_) complain("\tACTIVE VERSION NOT FOUND IN FILE");
        fputs(end_of_file_rule, stdout);
        return sound_ ? SEC_S_SUCCESS : SEC_S_CONFIG_ERR;
    }

private:
    // Nothing sets sound_ back to true, so a single complaint decides the result of the run.
    void complain(const char* line) {
        puts(line);
        sound_ = false;
    }

    void verdict(const char* label, qz_uint32_t value, bool good, const char* complaint) {
        // Signed values arrive here converted to unsigned, so a key count of -1 shows as
        // 0xffffffff.
        printf("\t%s 0x%x - ", label, value);
        if (!good) return complain(complaint);
        puts("OK");
    }

    void verdict(const char* label, qz_uint32_t value, bool good, const char* complaint, qz_uint32_t expected) {
        // Room for the longest text the callers build: 22 characters and the closing NUL. A longer
        // complaint would be cut short by snprintf.
        char text[sizeof "expected >= 0xffffffff"];
        snprintf(text, sizeof text, "%s 0x%x", complaint, expected);
        verdict(label, value, good, text);
    }

    void judge_key_type() {
        printf("\tFile key type code 0x%x - ", header_.sth_ktype);
        const char* name = type_name(header_.sth_ktype);
        if (!name) return complain("UNSUPPORTED TYPE");
        printf("%s OK\n", name);
    }

    void judge_header_field(int field) {
        const sec_tkfhdr_s& h = header_;
        const bool no_keys = h.sth_count == 0;
        // Turns the field's number into its offset in the record: field 2 gives 8, which is
        // sth_count. This holds while the record is made of four-byte fields in file order, so a
        // field moved or widened there must be matched here.
        switch (field * sizeof(qz_uint32_t)) {
            case offsetof(sec_tkfhdr_s, sth_magic):
                return verdict("File magic number", h.sth_magic, h.sth_magic == SEC__C_TYPEDKEYFILE_MAGIC_V1,
                               "expected", SEC__C_TYPEDKEYFILE_MAGIC_V1);
            case offsetof(sec_tkfhdr_s, sth_ktype): return judge_key_type();
            case offsetof(sec_tkfhdr_s, sth_count):
                return verdict("File key count", h.sth_count, h.sth_count > 0, "expected > 0");
            case offsetof(sec_tkfhdr_s, sth_lastv):
                return verdict("Active key version", h.sth_lastv, h.sth_lastv >= 0, "expected >= 0");
            case offsetof(sec_tkfhdr_s, sth_first):
                return verdict("Active key offset", h.sth_first, h.sth_first >= zuv::key_file_header_size,
                               "expected >=", zuv::key_file_header_size);
            default:
                // The size must be 0 exactly when the count is: 0 keys with 40 bytes is wrong, and
                // so is 3 keys with 0 bytes. The count is known by now because it comes earlier in
                // the file.
                return verdict("Remaining file size", h.sth_fsize, no_keys == (h.sth_fsize == 0),
                               no_keys ? "expected 0" : "expected > 0");
        }
    }

    // False when the rest of the file cannot be read.
    bool judge_key() {
        puts("\t----- Key value from file -----");
        sec_key_s key;
        if (read_file_uint(fd_, "Key type", &key.type) != SEC_S_SUCCESS) return false;
        verdict("Key type code", key.type, key.type == header_.sth_ktype, "EXPECTED", header_.sth_ktype);

        if (read_file_int(fd_, "Key version", &key.version) != SEC_S_SUCCESS) return false;
        verdict("Key version code", key.version, key.version >= 0, "EXPECTED >= 0");
        if (key.version == header_.sth_lastv) {
            puts("\t--> ACTIVE VERSION <--");
            // The exchange marks the version as seen and gives the earlier mark, so the first
            // match passes and each further one draws a complaint.
            if (std::exchange(active_seen_, true)) complain("\tMULTIPLE ACTIVE VERSIONS DETECTED");
        }

        if (read_file_int(fd_, "Key length", &key.length) != SEC_S_SUCCESS) return false;
        // A length of 1024 is still dumped. One of 2000 draws a complaint and its bytes are passed
        // over; 0 or -5 draws a complaint and moves nothing, so the next key is read from right
        // behind the length.
        const bool too_long = key.length > longest_dumped_key;
        verdict("Key length", key.length, key.length > 0 && !too_long,
                too_long ? "TOO LONG TO DUMP - SKIPPING" : "EXPECTED > 0 - SKIPPING");
        // On a regular file, lseek can move past the end without failing, so success here does not
        // show that the value is complete.
        if (too_long) return lseek(fd_, key.length, SEEK_CUR) >= 0;
        return key.length <= 0 || dump_value(key.length);
    }

    // The length must lie between 1 and longest_dumped_key, which judge_key has checked; the array
    // has no room for more.
    bool dump_value(qz_int32_t length) const {
        uint8_t value[longest_dumped_key];
        // Declared after the array, so it is destroyed first and wipes the key on either return
        // while the array still exists.
        const Wipe wiped{value};
        if (read_file_key(fd_, value, length) != SEC_S_SUCCESS) return false;
        display_hex_data(value, length);
        return true;
    }

    // Borrowed from with_file; Dump does not close it.
    int fd_;
    // Filled field by field while the judging is under way, so a judgement may use just the fields
    // read so far.
    sec_tkfhdr_s header_{};
    bool active_seen_ = false;
    bool sound_ = true;
};

}  // namespace

extern "C" qz_int32_t read_file_uint(int fd, const char* label, qz_uint32_t* value) {
    uint8_t word[sizeof *value];
    const ssize_t got = read_fully(fd, word, sizeof word);
    if (got == std::ssize(word)) {
        *value = load_be<qz_uint32_t>(word);
        return SEC_S_SUCCESS;
    }
    // errno has a meaning only after a failed read. A short read shows 0 instead of a number left
    // by some earlier call. The caller's value is untouched in both cases.
    printf("\tFAILED READING %s FIELD\n\t\tAttempted to read %zu bytes, read %zd - errno %d\n", label, sizeof word, got,
           got < 0 ? errno : 0);
    return SEC_S_CONFIG_ERR;
}

extern "C" qz_int32_t read_file_int(int fd, const char* label, qz_int32_t* value) {
    // The bits are kept as they are, so the bytes ff ff ff ff give -1.
    return read_file_uint(fd, label, reinterpret_cast<qz_uint32_t*>(value));
}

extern "C" qz_int32_t read_file_off(int fd, const char* label, qz_uint32_t* value) {
    return read_file_uint(fd, label, value);
}

extern "C" qz_int32_t read_file_key(int fd, void* key, qz_int32_t length) {
    // A negative length asks for no bytes and then fails below, because 0 read differs from it. A
    // length of 0 succeeds.
    const ssize_t got = read_fully(fd, key, std::max(length, 0));
    if (got == length) return SEC_S_SUCCESS;
    if (got < 0) {
        printf("\tFAILED READING KEY - errno %d\n", errno);
    } else if (got == 0) {
        puts("\tEND OF FILE REACHED");
    } else {
        printf("\tEXPECTED %d BYTES, READ %zd\n", length, got);
    }
    return SEC_S_CONFIG_ERR;
}

extern "C" qz_int32_t display_typed_keyfile(const char* keyfile) {
    return with_file(__func__, keyfile, [&](int fd) { return display_contents(keyfile, fd); });
}

extern "C" qz_int32_t display_typed_keyfile_hex(const char* keyfile) {
    return with_file(__func__, keyfile, [](int fd) { return Dump{fd}.run(); });
}

// On failure, the header may hold the fields that were read before the one that failed.
qz_int32_t qz::exercise::read_header_fields(const char* keyfile, sec_tkfhdr_s& header) {
    return with_file("get_keyfile_length", keyfile,
                     [&](int fd) { return read_header(fd, header, [](int) {}) ? SEC_S_SUCCESS : SEC_S_CONFIG_ERR; });
}

// Gives the size that the header records in sth_fsize, not the size of the file on disk, and
// writes it only on success.
extern "C" qz_int32_t get_keyfile_length(const char* keyfile, qz_uint32_t* length) {
    sec_tkfhdr_s header;
    if (const qz_int32_t status = read_header_fields(keyfile, header)) return status;
    *length = header.sth_fsize;
    return SEC_S_SUCCESS;
}
