// Typed key files of version 1.
#pragma once

#include "security/hostauth/locked_file.h"

namespace qz::zuv {

constexpr size_t key_file_header_size = sizeof(sec_tkfhdr_s);

// write_bytes, with a full file system reported as the failure to record a key.
Status write_key_bytes(const char* filename, int fd, Bytes bytes);

}  // namespace qz::zuv

// The operations on a file that is locked and whose header has been read. They report as message security does.
namespace qz::wyn {

Status sec__read_v1_typed_key(const char* filename, int fd, const sec_tkfhdr_s& header, qz_int32_t version,
                              sec_key_s& key);

// `count` is the size of the array in bytes and becomes the number of keys, or the size needed.
// `placed` follows the work, so that a cancellation can release the keys.
Status sec__read_v1_typed_keyfile(const char* filename, int fd, const sec_tkfhdr_s& header, qz_int32_t& count,
                                  char* array, sec__kli_s& placed);

Status sec__write_v1_typed_key(const char* filename, int fd, sec_key_s& key, sec_tkfhdr_s& header);
Status sec__delete_v1_typed_key(const char* filename, int fd, sec_tkfhdr_s& header, qz_int32_t version);

}  // namespace qz::wyn
