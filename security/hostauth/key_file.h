// Typed key files of version 1.
#pragma once

#include <array>

#include "common/file.h"
#include "security/hostauth/locked_file.h"

namespace qz::zuv {

constexpr size_t key_file_header_size = sizeof(sec_tkfhdr_s);
using HeaderBytes = std::array<uint8_t, key_file_header_size>;

// write_bytes, with a full file system reported as the failure to record a key.
Status write_key_bytes(const char* filename, int fd, Bytes bytes);

// Tests, before the file is touched, what would refuse writes over [from, end), and reports it as write_key_bytes
// would: the room on its file system, of which a write may take every free block and to which what the file holds
// past `end` gives its blocks back, and the limit on the size of files. Then sets their blocks aside, which the file
// system may still refuse. No byte that a reader reads changes: only zeros past the keys' end, where the file system
// cannot set blocks aside, which a refusal takes back.
Status make_room_for_keys(const char* filename, int fd, off_t from, off_t end);

// The same for a record of `key` at `start`, which also fails for an end that the header could not describe.
// `end` is where the record would end.
Status make_room_for_record(const char* filename, int fd, const sec_key_s& key, off_t start, off_t& end);

// Writes the record of `key` at the descriptor's offset, `start`, once room is made for it. A failed write takes back
// what it added past `size`, the file's size before, and comes back to `start`. Room is not tested again: blocks that
// are set aside past the file's end are no longer free, and the test would count them against the record.
Status write_key_record(const char* filename, int fd, const sec_key_s& key, off_t start, off_t size);

// As the file holds it.
HeaderBytes header_bytes(const sec_tkfhdr_s& header);

// The header of a file that has never held a key.
constexpr sec_tkfhdr_s first_header(qz_uint32_t type) {
    return {SEC__C_TYPEDKEYFILE_MAGIC_V1, type, 0, SEC_C_KEYVERSION_NONE, key_file_header_size, 0};
}

// Whether the file holds no header yet: it has no bytes, or no more than a header's worth of zeros, which is what a
// file system that saved the new size before the data leaves of the header's first write.
Status holds_no_header(int fd, const char* caller, bool& none);

// A file without a header is one whose creator has not yet written it: whoever comes first under the write lock
// writes and flushes it. Leaves a file with a header alone.
Status complete_creation(const char* routine, const char* filename, int fd, qz_uint32_t type);

}  // namespace qz::zuv

// The operations on a file that is locked and whose header has been read. They report as message security does.
namespace qz::wyn {

// What a call does with a file without a header and with what an interrupted update left past the records.
enum class Settle {
    read,    // reads a file without a header as one without keys, and the file as an interrupted deletion will leave it
    write,   // the same, except that it completes an interrupted deletion
    append,  // the same, and gives a file without a header its header
};

// Reads the header of a locked file once it is settled. A reader may be handed a `view` to read in place of the
// file. A file without a header has the first header of `type`.
Status sec__read_settled_v1hdr(const char* filename, int fd, Settle settle, qz_uint32_t type, sec_tkfhdr_s& header,
                               File& view, const char* caller);

Status sec__read_v1_typed_key(const char* filename, int fd, const sec_tkfhdr_s& header, qz_int32_t version,
                              sec_key_s& key);

// `count` is the size of the array in bytes and becomes the number of keys, or the size needed.
// `placed` follows the work, so that a cancellation can release the keys.
Status sec__read_v1_typed_keyfile(const char* filename, int fd, const sec_tkfhdr_s& header, qz_int32_t& count,
                                  char* array, sec__kli_s& placed);

Status sec__write_v1_typed_key(const char* filename, int fd, sec_key_s& key, sec_tkfhdr_s& header);
Status sec__delete_v1_typed_key(const char* filename, int fd, sec_tkfhdr_s& header, qz_int32_t version);

}  // namespace qz::wyn
