// A trusted host list, and a host key file, of any bytes.

#include "fuzz/fuzz.h"
#include "qz_zuv.h"
#include "security/common/buffer.h"
#include "tests/support/node.h"

namespace qz::fuzz {
namespace {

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
        // Every earlier record of the name has been retired.
        require(sec_get_host_token(host, &found) == 0);
        require(equal_in_constant_time(contents(*found), contents(*token)));
        require(delete_host(host));
    }
    sec_release_host_token(&token);
    sec_release_host_token(&found);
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
}

}  // namespace qz::fuzz
