// A trusted host list, and a host key file, of any bytes.

#include <unistd.h>

#include "fuzz/fuzz.h"
#include "qz_zuv.h"
#include "security/common/buffer.h"
#include "tests/support/node.h"

namespace qz::fuzz {
namespace {

// The list's format, read here apart from the library: whether a whole record that the searches would take begins
// at that offset. Its words are big-endian.
bool begins_whole_record(const std::string& list, size_t at) {
    constexpr size_t header = 28, largest = 4092;
    constexpr uint32_t magic = 0xc5ec0001, deactivated = 1;
    if (list.size() < at + header) return false;
    const auto word = [&](size_t field) {
        uint32_t value = 0;
        for (size_t byte = 0; byte < 4; ++byte) value = value << 8 | uint8_t(list[at + field + byte]);
        return value;
    };
    const uint32_t size = word(0), length = word(4), active = word(12), id_length = word(20), name_length = word(24);
    if (size < header || size > largest || list.size() < at + size || word(8) != magic) return false;
    if (uint64_t{header} + name_length + 1 + id_length > size) return false;
    return length == 0 || active == deactivated || list.find('\0', at + header) == at + header + name_length;
}

// No change shortens the list past the start of a whole record that the searches would take.
void require_no_record_cut_off(const std::string& before) {
    const std::string after = test::read_file(test::host_list);
    for (size_t at = after.size(); at < before.size(); ++at) require(!begins_whole_record(before, at));
}

void use_key_of(const char* host) {
    sec_key_s key{};
    if (sec_read_host_keys(host, nullptr, &key) != 0) return require(!key.value);
    uint8_t bytes[128] = {1};
    const sec_buffer_s data = borrow(bytes);
    sec_verify_message(&key, &data, &data);
    sec_release_typed_key(&key);
}

// A delete that fails changes nothing, and one that succeeds leaves the host unknown. Says whether it succeeded.
bool delete_host(const char* host) {
    const std::string before = test::read_file(test::host_list);
    if (sec_delete_host_token(host) != 0) {
        require(test::read_file(test::host_list) == before);
        return false;
    }
    require_no_record_cut_off(before);
    sec_buffer_t found = nullptr;
    require(sec_get_host_token(host, &found) == SEC_S_HOST_ERR);
    return true;
}

// A store that fails changes nothing, and one that succeeds is what the next lookup finds.
void store_and_delete(const char* host, const char* digits) {
    const std::string before = test::read_file(test::host_list);
    sec_buffer_t token = nullptr, found = nullptr;
    require(sec_set_host_token(digits, SEC_C_HOSTID_RSA512, &token) == 0);
    if (sec_store_host_token(host, token) != 0) {
        require(test::read_file(test::host_list) == before);
    } else {
        require_no_record_cut_off(before);
        // Every earlier record of the name has been retired.
        require(sec_get_host_token(host, &found) == 0);
        require(equal_in_constant_time(contents(*found), contents(*token)));
        require(delete_host(host));
    }
    sec_release_host_token(&token);
    sec_release_host_token(&found);
}

// A command's write, at the offset that a search of the host leaves, and then at one that the input gives.
void write_by_hand(const char* host, size_t offset) {
    int fd = -1;
    require(sec__open_file(test::host_list, true, &fd) == 0);
    sec_thl_entry_t found = nullptr, made = nullptr;
    const int search = sec__find_host_in_thl(host, fd, &found);
    const uint8_t key[] = {1, 2, 3};
    sec_buffer_t token = nullptr;
    require(sec__create_hostid_token(key, sizeof key, SEC_C_HOSTID_RSA512, &token) == 0);
    require(sec__create_thl_entry(host, token, &made) == 0);
    for (const off_t at : {lseek(fd, 0, SEEK_CUR), off_t(offset)}) {
        if (search != 0 && search != SEC_S_HOST_ERR) break;
        const std::string before = test::read_file(test::host_list);
        lseek(fd, at, SEEK_SET);
        sec__write_host_to_thl(made, test::host_list, fd);
        require_no_record_cut_off(before);
    }
    sec__safe_free(made, made->thl_recsize);
    if (found) sec__safe_free(found, found->thl_recsize);
    sec_release_host_token(&token);
    sec__close_file(&fd);
}

}  // namespace

void one_input(Bytes input) {
    test::write_file(test::host_list, text_of(input));
    test::write_file(test::public_key_file, text_of(input));
    use_key_of(nullptr);
    use_key_of("a");
    store_and_delete("a", "01");
    store_and_delete("b", "0123456789abcdef");
    test::write_file(test::host_list, text_of(input));
    delete_host("a");
    test::write_file(test::host_list, text_of(input));
    write_by_hand("c", input.empty() ? 0 : input[0] * input.size() / 256);
}

}  // namespace qz::fuzz
