// The steps of the exercise program, and the run.

#include <unistd.h>

#include <cstdio>

#include "common/guards.h"
#include "common/memory.h"
#include "security/hostauth/exercise/exercise.h"
#include "security/hostauth/key_file.h"

using namespace qz;
using namespace qz::exercise;
using wyn::OwnedKey;

namespace {

constexpr int passed = 0;
constexpr int failed = 1;

constexpr size_t longest_path = 255;
constexpr const char* default_file = "typedkftest.key";
constexpr const char* missing_file = "/tmp/bogus/nata/zippo/un-uh";
// The node's trusted host list must hold the one and not the other.
constexpr const char* trusted_host = "peer.example.com";
constexpr const char* unknown_host = "nobody.invalid";

constexpr qz_uint32_t key_type = SEC_C_KEYTYPE_RSA1024_SHA;
constexpr qz_uint32_t unknown_type = 99;
constexpr qz_int32_t active = SEC_C_KEYVERSION_ACTIVE;
constexpr qz_int32_t chosen_version = 25;
constexpr qz_int32_t unrecorded_version = 42;
constexpr qz_uint32_t usual_flags = 1;
constexpr qz_uint32_t unknown_flags = 42;
constexpr qz_uint32_t garbage = 0xfeeb1eaa;

// Mere bytes to store and find again: nothing is ever signed with them.
constexpr std::string_view first_value = "first value.";
constexpr std::string_view second_value = "second value";
constexpr std::string_view third_value = "third value.";

sec_key_s test_key(std::string_view value, qz_int32_t version = SEC_C_KEYVERSION_NONE) {
    const sec_buffer_s bytes = borrow(bytes_of(value));
    return {key_type, version, bytes.length, bytes.value};
}

int result(bool success) { return success ? passed : failed; }

struct Expectation {
    qz_int32_t status;
    const char* complaint;
};

constexpr Expectation success{SEC_S_SUCCESS, "\tEXPECTED SEC_S_SUCCESS"};
constexpr Expectation args_error{SEC_S_ARGS_ERR, "\tEXPECTED SEC_S_ARGS_ERR"};
constexpr Expectation version_error{SEC_S_VERSION_ERR, "\tEXPECTED SEC_S_VERSION_ERR"};
constexpr Expectation host_error{SEC_S_HOST_ERR, "\tEXPECTED SEC_S_HOST_ERR"};
constexpr Expectation file_error{SEC_S_FILEIO_ERR, "\tEXPECTED SEC_S_FILEIO_ERR"};
constexpr Expectation config_error{SEC_S_CONFIG_ERR, "EXPECTED SEC_S_CONFIG_ERR"};

bool expect(const Expectation& expected, qz_int32_t status) {
    if (status != expected.status) puts(expected.complaint);
    return status == expected.status;
}

// Prints a line of the report, within a chain of checks.
[[gnu::format(printf, 1, 2)]] bool say(const char* format, ...) {
    va_list inserts;
    va_start(inserts, format);
    vprintf(format, inserts);
    va_end(inserts);
    return true;
}

bool show(const sec_key_s& key) {
    display_typed_key(&key);
    return true;
}

// The calls, for when only their status matters.
qz_int32_t try_read(const char* keyfile, qz_int32_t version) {
    OwnedKey key;
    return sec_read_typed_key_test(keyfile, version, &key);
}

qz_int32_t try_write(const char* keyfile) {
    sec_key_s key = test_key(first_value, chosen_version);
    return sec_write_typed_key_test(keyfile, &key);
}

qz_int32_t try_delete(const char* keyfile, qz_int32_t version) {
    return sec_delete_typed_key_test(keyfile, usual_flags, key_type, version);
}

qz_int32_t ask_for_size(const char* keyfile, qz_int32_t& size) {
    sec_key_t list;
    size = 0;
    return sec_read_typed_keyfile_test(keyfile, nullptr, &size, &list);
}

bool write_and_verify(const char* keyfile, sec_key_s& key) {
    puts("Typed key used in this test:");
    show(key);
    if (!expect(success, sec_write_typed_key_test(keyfile, &key))) return false;
    printf("Key assigned version %d\nVerifying contents of key file %s\n", key.version, keyfile);
    if (display_typed_keyfile_hex(keyfile) != SEC_S_CONFIG_ERR) return true;
    puts("VERIFICATION FAILED");
    return false;
}

bool read_back(const char* keyfile, const char* which, const sec_key_s& written) {
    printf("Test of sec_read_typed_key() - reading %s key\n\tfrom typed key file %s\n", which, keyfile);
    OwnedKey read;
    return expect(success, sec_read_typed_key_test(keyfile, active, &read)) && say("Typed key read from file:\n") &&
           show(read) && keys_are_equal(&written, &read);
}

int test_first_key(const char* keyfile, const char* which, qz_int32_t version) {
    printf("Test of sec_write_typed_key() - recording %s key\n\tto typed key file %s\n", which, keyfile);
    sec_key_s key = test_key(first_value, version);
    return result(write_and_verify(keyfile, key) && read_back(keyfile, which, key));
}

bool test_next_key(const char* keyfile, sec_key_s& key) {
    printf("Test of sec_write_typed_key() - recording subsequent\n\tkeys to typed key file %s\n", keyfile);
    return write_and_verify(keyfile, key) && read_back(keyfile, "new current", key);
}

bool size_of_list_is_right(const char* keyfile, qz_int32_t& size) {
    printf("Determining how big a buffer is needed to store all\n\tkeys from %s\n", keyfile);
    sec_tkfhdr_s header;
    if (read_header_fields(keyfile, header) != SEC_S_SUCCESS || !expect(success, ask_for_size(keyfile, size)))
        return false;
    const int64_t expected = header.sth_count * int64_t{sizeof(sec_key_s)};
    printf("%d bytes needed... ", size);
    if (size == expected) return say("OK\n");
    printf("EXPECTED %d\n", shown_size(expected));
    return false;
}

bool heads_the_list(const char* keyfile, const sec_key_s& first) {
    printf("Obtaining most recent key from %s\n", keyfile);
    OwnedKey current;
    if (!expect(success, sec_read_typed_key_test(keyfile, active, &current))) return false;
    if (keys_are_equal(&current, &first)) return say("Most recent key is at head of list\n");
    puts("EXPECTED TO SEE THE FOLLOWING KEY AT HEAD OF LIST:");
    show(current);
    return false;
}

bool read_own_keys(const char* which, bool with_private, bool with_public) {
    printf("Attempting to read %s for local host\n", which);
    OwnedKey prv, pub;
    if (!expect(success, sec_read_host_keys_test(nullptr, with_private ? &prv : nullptr, with_public ? &pub : nullptr)))
        return false;
    if (with_public) {
        puts("\tPublic key obtained for local host:");
        show(pub);
    }
    if (with_private) {
        puts("\tPrivate key obtained for local host:");
        display_secret_key(prv);
    }
    return true;
}

bool ruin_header(const char* keyfile) {
    constexpr const char* routine = "corruption_tests";
    constexpr qz_uint32_t words[] = {big_endian(garbage), big_endian(garbage), big_endian(garbage)};
    zuv::LockedFile file{keyfile, routine};
    return expect(success, file.open_and_lock(zuv::Access::write)) &&
           expect(success, sec__write_to_file(keyfile, file.fd(), words, sizeof words, routine));
}

// False when the path does not fit: a shortened one would name another file, which the run would destroy.
bool choose_path(const char* given, char (&path)[longest_path + 1]) {
    if (given) return snprintf(path, sizeof path, "%s", given) < std::ssize(path);
    const Owned<char> folder{getcwd(nullptr, 0)};
    return folder && snprintf(path, sizeof path, "%s/%s", folder.get(), default_file) < std::ssize(path);
}

bool starts_without_file(const char* keyfile) {
    printf("File \"%s\" will be used as the keyfile for this test\nRemoving %s if it exists... ", keyfile, keyfile);
    unlink(keyfile);
    return say("OK\nAttempting to read a key from the removed file\n") &&
           expect(file_error, try_read(keyfile, active)) && say("Attempting to delete a key from the removed file\n") &&
           expect(file_error, try_delete(keyfile, chosen_version));
}

bool run(const char* keyfile) {
    sec_key_s second = test_key(second_value);
    if (!starts_without_file(keyfile) || test_initial_write(keyfile) == failed ||
        test_subsequent_writes(keyfile, &second.version) == failed)
        return false;
    printf("Current contents of key file %s:\n", keyfile);
    if (display_typed_keyfile(keyfile) != SEC_S_SUCCESS) return false;
    printf("Attempting to read back key version %d... ", second.version);
    return test_specific_read(keyfile, second.version, &second) == passed && test_keyfile_read(keyfile) == passed &&
           test_key_delete(keyfile, second.version) == passed &&
           test_specific_write(keyfile, chosen_version) == passed && test_bad_reads(keyfile) == passed &&
           test_bad_readfiles(keyfile) == passed && test_bad_writes(keyfile) == passed &&
           test_bad_deletes(keyfile) == passed && remove_current_key(keyfile) == passed && test_host_keys() == passed &&
           test_bad_hosts() == passed;
}

}  // namespace

extern "C" int test_initial_write(const char* keyfile) {
    return test_first_key(keyfile, "initial", SEC_C_KEYVERSION_NONE);
}

extern "C" int test_specific_write(const char* keyfile, qz_int32_t version) {
    return test_first_key(keyfile, "specific", version);
}

extern "C" int test_subsequent_writes(const char* keyfile, qz_int32_t* first_version) {
    sec_key_s second = test_key(second_value);
    sec_key_s third = test_key(third_value);
    if (!test_next_key(keyfile, second)) return failed;
    *first_version = second.version;
    return result(test_next_key(keyfile, third));
}

extern "C" int test_specific_read(const char* keyfile, qz_int32_t version, const sec_key_desc* expected) {
    printf("Test of sec_read_typed_key() - attempt to get version\n\t%d from file %s\n", version, keyfile);
    puts("Expecting to obtain the following key:");
    show(*expected);
    OwnedKey read;
    if (!expect(success, sec_read_typed_key_test(keyfile, version, &read))) return failed;
    if (keys_are_equal(expected, &read)) return passed;
    printf("Received a different key for version %d:\n", version);
    show(read);
    printf("Dumping contents of key file %s:\n", keyfile);
    display_typed_keyfile_hex(keyfile);
    return failed;
}

extern "C" int test_keyfile_read(const char* keyfile) {
    qz_int32_t count;
    if (!size_of_list_is_right(keyfile, count)) return failed;
    auto buffer = allocate<char>(count);
    if (!buffer) {
        puts("MEMORY ALLOCATION FAILURE IN TEST PROGRAM");
        return failed;
    }
    printf("Obtaining entire list of keys from %s\n", keyfile);
    sec_key_t list;
    if (!expect(success, sec_read_typed_keyfile_test(keyfile, buffer.get(), &count, &list))) return failed;
    const OnExit released{[&] { free_keylist(reinterpret_cast<sec_key_t>(buffer.release()), count); }};
    printf("Key list obtained from %s\n", keyfile);
    display_typed_keylist(list, count);
    return result(heads_the_list(keyfile, list[0]));
}

extern "C" int test_key_delete(const char* keyfile, qz_int32_t version) {
    return result(say("Attempting to remove version %d key from file\n\t%s\n", version, keyfile) &&
                  expect(success, try_delete(keyfile, version)) &&
                  say("Verifying that key was removed from %s\n", keyfile) &&
                  expect(version_error, try_read(keyfile, version)) &&
                  say("Verified key version %d was removed\nDiagnostic dump of key file:\n", version) &&
                  display_typed_keyfile(keyfile) == SEC_S_SUCCESS);
}

extern "C" int test_bad_reads(const char* keyfile) {
    return result(say("Invoking sec_read_typed_key() with NULL filename\n") &&
                  expect(args_error, try_read(nullptr, active)) &&
                  say("Invoking sec_read_typed_key() with no-existant\n\tfilename of %s\n", missing_file) &&
                  expect(file_error, try_read(missing_file, active)) &&
                  say("Invoking sec_read_typed_key() with NULL key pointer\n") &&
                  expect(args_error, sec_read_typed_key_test(keyfile, active, nullptr)) &&
                  say("Attempting to read unrecorded key version %d from \n\tfile %s\n", unrecorded_version, keyfile) &&
                  expect(version_error, try_read(keyfile, unrecorded_version)));
}

extern "C" int test_bad_readfiles(const char* keyfile) {
    qz_int32_t size = 0;
    sec_key_t list;
    return result(say("Invoking sec_read_typed_keyfile() with NULL filename\n") &&
                  expect(args_error, ask_for_size(nullptr, size)) &&
                  say("Invoking sec_read_typed_keyfile() with NULL count\n\tpointer\n") &&
                  expect(args_error, sec_read_typed_keyfile_test(keyfile, nullptr, nullptr, &list)) &&
                  say("Invoking sec_read_typed_keyfile() with NULL key list\n\tpointer\n") &&
                  expect(args_error, sec_read_typed_keyfile_test(keyfile, nullptr, &size, nullptr)) &&
                  say("Invoking sec_read_typed_keyfile() with no-existant\n\tfilename of %s\n", missing_file) &&
                  expect(file_error, ask_for_size(missing_file, size)));
}

extern "C" int test_bad_writes(const char* keyfile) {
    return result(
        say("Invoking sec_write_typed_key() with NULL filename\n") && expect(args_error, try_write(nullptr)) &&
        say("Invoking sec_write_typed_key() with no-existant\n\tfilename of %s\n", missing_file) &&
        expect(file_error, try_write(missing_file)) && say("Invoking sec_write_typed_key() with NULL key pointer\n") &&
        expect(args_error, sec_write_typed_key_test(keyfile, nullptr)) &&
        say("Attempting to write previously recorded key version \n\t%d to file %s\n", chosen_version, keyfile) &&
        expect(version_error, try_write(keyfile)));
}

extern "C" int test_bad_deletes(const char* keyfile) {
    return result(
        say("Invoking sec_delete_typed_key() with NULL filename\n") &&
        expect(args_error, try_delete(nullptr, chosen_version)) &&
        say("Invoking sec_delete_typed_key() with unknown flags, which it ignores\n") &&
        expect(version_error, sec_delete_typed_key_test(keyfile, unknown_flags, key_type, unrecorded_version)) &&
        say("Invoking sec_delete_typed_key() with an unknown key type\n") &&
        expect(args_error, sec_delete_typed_key_test(keyfile, usual_flags, unknown_type, chosen_version)) &&
        say("Invoking sec_delete_typed_key() with a negative version\n") &&
        expect(args_error, try_delete(keyfile, SEC_C_KEYVERSION_NONE)) &&
        say("Invoking sec_delete_typed_key() with no-existant\n\tfilename of %s\n", missing_file) &&
        expect(file_error, try_delete(missing_file, chosen_version)) &&
        say("Attempting to delete unrecorded key version %d \n\tfrom file %s\n", unrecorded_version, keyfile) &&
        expect(version_error, try_delete(keyfile, unrecorded_version)));
}

extern "C" int remove_current_key(const char* keyfile) {
    OwnedKey current;
    return result(say("Obtaining most recent key from file %s\n", keyfile) &&
                  expect(success, sec_read_typed_key_test(keyfile, active, &current)) &&
                  say("Attempting to remove active key (version %d) from\n\tfile %s\n", current.version, keyfile) &&
                  expect(version_error, try_delete(keyfile, current.version)));
}

extern "C" int test_host_keys() {
    puts(
        "NOTE - THIS TEST ASSUMES THAT A TRUSTED HOST LIST, \n"
        "PLUS LOCAL NODE PUBLIC AND PRIVATE KEY FILES HAVE\n"
        "BEEN CREATED BY ANOTHER PROGRAM ON THIS NODE.  IF\n"
        "NOT, THIS TEST WILL FAIL.");
    OwnedKey peer;
    return result(read_own_keys("public key", false, true) && read_own_keys("private key", true, false) &&
                  read_own_keys("both keys", true, true) &&
                  say("Attempting to read public key for \"%s\"\n", trusted_host) &&
                  expect(success, sec_read_host_keys_test(trusted_host, nullptr, &peer)) &&
                  say("\tPublic key obtained for %s:\n", trusted_host) && show(peer));
}

extern "C" int test_bad_hosts() {
    OwnedKey key;
    return result(say("Test bad parameters to sec_read_host_keys\n") &&
                  expect(args_error, sec_read_host_keys_test(nullptr, nullptr, nullptr)) &&
                  say("Test bad parameters to sec_read_host_keys again\n") &&
                  expect(args_error, sec_read_host_keys_test("", nullptr, nullptr)) &&
                  say("Attempt to get a public key for an unknown host\n") &&
                  expect(host_error, sec_read_host_keys_test(unknown_host, nullptr, &key)) &&
                  say("Attempt to get a private key for a named host\n") &&
                  expect(args_error, sec_read_host_keys_test(trusted_host, &key, nullptr)));
}

extern "C" int corruption_tests(const char* keyfile) {
    const auto checking = [](const char* call) {
        return say("Checking if %s() will detect the\n\tcorrupted keyfile\n", call);
    };
    qz_int32_t size;
    return result(say("Corrupting file %s\n", keyfile) && ruin_header(keyfile) && checking("sec_read_typed_key") &&
                  expect(config_error, try_read(keyfile, active)) && checking("sec_read_typed_keyfile") &&
                  expect(config_error, ask_for_size(keyfile, size)) && checking("sec_write_typed_key") &&
                  expect(config_error, try_write(keyfile)) && checking("sec_delete_typed_key") &&
                  expect(config_error, try_delete(keyfile, chosen_version)));
}

int main(int argc, char** argv) {
    char keyfile[longest_path + 1];
    const bool completed = choose_path(argc > 1 ? argv[1] : nullptr, keyfile) && run(keyfile);
    puts(completed ? "All tests completed successfully" : "Ending tests because of failures");
    return result(completed);
}
