// The key-file exercise program: a self-test that the library exports as `main`, with its routines beside it.
// Everything here prints to standard output.
#pragma once

#include "qz_zuv.h"

extern "C" {

// Each makes the call, prints its outcome and returns its status.
qz_int32_t sec_write_typed_key_test(const char* keyfile, sec_key_t key);
qz_int32_t sec_read_typed_key_test(const char* keyfile, qz_int32_t version, sec_key_t key);
qz_int32_t sec_delete_typed_key_test(const char* keyfile, qz_uint32_t flags, qz_uint32_t type, qz_int32_t version);
qz_int32_t sec_read_typed_keyfile_test(const char* keyfile, char* buffer, qz_int32_t* count, sec_key_t* keys);
qz_int32_t sec_read_host_keys_test(const char* hostname, sec_key_t prv_key, sec_key_t pub_key);

void display_hex_data(const void* bytes, qz_int32_t count);
void display_typed_key(const sec_key_desc* key);
// The record as it lies in memory, and then the value.
void display_typed_key_nbo(const sec_key_desc* key);
void display_typed_keylist(const sec_key_desc* list, qz_int32_t count);
void display_keyfile_header(const sec_tkfhdr_desc* header);
sec_boolean_t keys_are_equal(const sec_key_desc* a, const sec_key_desc* b);
void free_keylist(sec_key_t list, qz_int32_t count);

// These return SEC_S_FILEIO_ERR for a file that cannot be opened and SEC_S_CONFIG_ERR for a damaged one.
qz_int32_t display_typed_keyfile(const char* keyfile);
// Gives a verdict on every field, without the help of the library's readers.
qz_int32_t display_typed_keyfile_hex(const char* keyfile);
qz_int32_t get_keyfile_length(const char* keyfile, qz_uint32_t* length);
qz_int32_t read_file_uint(int fd, const char* label, qz_uint32_t* value);
qz_int32_t read_file_int(int fd, const char* label, qz_int32_t* value);
qz_int32_t read_file_off(int fd, const char* label, qz_uint32_t* value);
qz_int32_t read_file_key(int fd, void* key, qz_int32_t length);

// The steps. Each returns 0, or 1 when it fails.
int test_initial_write(const char* keyfile);
int test_specific_write(const char* keyfile, qz_int32_t version);
int test_subsequent_writes(const char* keyfile, qz_int32_t* first_version);
int test_specific_read(const char* keyfile, qz_int32_t version, const sec_key_desc* expected);
int test_keyfile_read(const char* keyfile);
int test_key_delete(const char* keyfile, qz_int32_t version);
int test_bad_reads(const char* keyfile);
int test_bad_readfiles(const char* keyfile);
int test_bad_writes(const char* keyfile);
int test_bad_deletes(const char* keyfile);
int remove_current_key(const char* keyfile);
int test_host_keys();
int test_bad_hosts();
// Not part of the run: it ruins the file.
int corruption_tests(const char* keyfile);
}

namespace qz::exercise {

constexpr const char* end_of_file_rule = "\t===========================\n";

// The constant's name, or null for an unknown type.
const char* type_name(qz_uint32_t type);

// display_typed_key without the value.
void display_secret_key(const sec_key_s& key);

// Reads the header field by field. Returns as get_keyfile_length does.
qz_int32_t read_header_fields(const char* keyfile, sec_tkfhdr_s& header);

}  // namespace qz::exercise
