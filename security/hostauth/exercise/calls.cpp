// The library's calls, each with a line that tells its outcome.

#include <cstdio>

#include "security/hostauth/exercise/exercise.h"

namespace {

// Makes the library's key file and host key calls and prints how each went. A wrapper announces
// the call without ending the line, makes it, and lets the outcome complete that line. A status
// goes from the particular to the general: first the codes with a special meaning for that call,
// then those of key files, then those of files, and last report, which takes whatever is left. The
// wrappers return the library's status unchanged, so callers can still act on it.
void announce(const char* call) { printf("Issuing %s()... ", call); }

qz_int32_t report(qz_int32_t status) {
    switch (status) {
        case SEC_S_SUCCESS: puts("OK"); break;
        case SEC_S_ARGS_ERR: puts("FAILED - ARGUMENT ERROR"); break;
        case SEC_S_MEMORY_ERR: puts("FAILED - MEMORY ALLOCATION FAILURE"); break;
        case SEC_S_INTERNAL_ERR: puts("FAILED - INTERNAL ERROR - STEP THROUGH"); break;
        default: printf("FAILED - ERROR CODE %d\n", status);
    }
    return status;
}

// Success also arrives here and goes on to report, which prints the OK. The text in file is merely
// inserted in the message, so it may be a description and not a path.
qz_int32_t report_on_file(qz_int32_t status, const char* file) {
    switch (status) {
        case SEC_S_LOCK_ERR: printf("FAILED - CANNOT LOCK %s\n", file); break;
        case SEC_S_ACCESS_ERR: printf("FAILED - CANNOT ACCESS %s\n", file); break;
        case SEC_S_FILEIO_ERR: printf("FAILED - CANNOT OPEN %s\n", file); break;
        default: report(status);
    }
    return status;
}

qz_int32_t report_on_key_file(qz_int32_t status, const char* keyfile) {
    if (status != SEC_S_CONFIG_ERR) return report_on_file(status, "FILE");
    puts("FAILED - KEY FILE CORRUPTED");
    // The dump opens and locks the file anew, after the library's call has returned. Its own
    // result is dropped, so that the caller gets the status of the call under test.
    display_typed_keyfile_hex(keyfile);
    return status;
}

}  // namespace

extern "C" qz_int32_t sec_write_typed_key_test(const char* keyfile, sec_key_t key) {
    announce("sec_write_typed_key");
    const qz_int32_t status = sec_write_typed_key(keyfile, key);
    // Must be tested before the shared reporters: report_on_file would print this same status as a
    // file that cannot be opened.
    if (status != SEC_S_FILEIO_ERR) return report_on_key_file(status, keyfile);
    puts("FAILED - INSUFFICIENT FILE SPACE");
    return status;
}

extern "C" qz_int32_t sec_read_typed_key_test(const char* keyfile, qz_int32_t version, sec_key_t key) {
    announce("sec_read_typed_key");
    const qz_int32_t status = sec_read_typed_key(keyfile, version, key);
    // The shared reporters have no text for this status and would print its bare number.
    if (status != SEC_S_VERSION_ERR) return report_on_key_file(status, keyfile);
    printf("FAILED - CANNOT READ VERSION %d\n", version);
    return status;
}

extern "C" qz_int32_t sec_delete_typed_key_test(const char* keyfile, qz_uint32_t flags, qz_uint32_t type,
                                                qz_int32_t version) {
    announce("sec_delete_typed_key");
    const qz_int32_t status = sec_delete_typed_key(keyfile, flags, type, version);
    if (status != SEC_S_VERSION_ERR) return report_on_key_file(status, keyfile);
    printf("FAILED - CANNOT LOCATE VERSION %d, OR IT IS ACTIVE KEY\n", version);
    return status;
}

extern "C" qz_int32_t sec_read_typed_keyfile_test(const char* keyfile, char* buffer, qz_int32_t* count,
                                                  sec_key_t* keys) {
    announce("sec_read_typed_keyfile");
    const qz_int32_t status = sec_read_typed_keyfile(keyfile, buffer, count, keys);
    if (status != SEC_S_SUCCESS) return report_on_key_file(status, keyfile);
    // The count is read after success alone. The text names both units because the number by
    // itself does not tell keys from bytes.
    printf("OK - %d keys/bytes returned\n", *count);
    return status;
}

extern "C" qz_int32_t sec_read_host_keys_test(const char* hostname, sec_key_t prv_key, sec_key_t pub_key) {
    announce("sec_read_host_keys");
    const qz_int32_t status = sec_read_host_keys(hostname, prv_key, pub_key);
    switch (status) {
        case SEC_S_HOST_ERR: printf("FAILED - CANNOT LOCATE HOST %s IN THL\n", hostname); break;
        // Unlike report_on_key_file, this shows no dump: the call is given a host name, so there
        // is no key file path here to open.
        case SEC_S_CONFIG_ERR: puts("FAILED - PUBLIC/PRIVATE KEY FILE CORRUPTED"); break;
        default: report_on_file(status, "PUBLIC/PRIVATE KEY FILE");
    }
    return status;
}
