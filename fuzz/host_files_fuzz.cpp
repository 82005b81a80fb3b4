// A trusted host list, and a host key file, of any bytes.

#include <dlfcn.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

#include "fuzz/fuzz.h"
#include "qz_zuv.h"
#include "security/common/buffer.h"
#include "tests/support/node.h"

// The shortest length that a file has been cut to since the last change began.
static off_t shortest_cut = std::numeric_limits<off_t>::max();

// The library shortens a file only through this call, so a change's cuts are known here exactly.
extern "C" int ftruncate(int fd, off_t length) noexcept {
    static const auto next = reinterpret_cast<decltype(&ftruncate)>(dlsym(RTLD_NEXT, "ftruncate"));
    shortest_cut = std::min(shortest_cut, length);
    return next(fd, length);
}

namespace qz::fuzz {
namespace {

// The list's format, read here apart from the library. Its words are big-endian.
uint32_t word_at(const std::string& list, size_t at) {
    uint32_t value = 0;
    for (size_t byte = 0; byte < 4; ++byte) value = value << 8 | uint8_t(list[at + byte]);
    return value;
}

constexpr size_t header = 28, largest = 4092;

// Whether a whole record that the searches would take begins at that offset. Every record is made with a name, and
// a record in force without one is damage.
bool begins_whole_record(const std::string& list, size_t at) {
    constexpr uint32_t magic = 0xc5ec0001, deactivated = 1;
    if (list.size() < at + header) return false;
    const auto word = [&](size_t field) { return word_at(list, at + field); };
    const uint32_t size = word(0), length = word(4), active = word(12), id_length = word(20), name_length = word(24);
    if (size < header || size > largest || list.size() < at + size || word(8) != magic) return false;
    if (uint64_t{header} + name_length + 1 + id_length > size) return false;
    return length == 0 || active == deactivated ||
           (name_length != 0 && list.find('\0', at + header) == at + header + name_length);
}

// The starts of the whole records that the list begins with, one after the other, and then where they end.
std::vector<size_t> leading_records(const std::string& list) {
    std::vector<size_t> starts{0};
    while (begins_whole_record(list, starts.back())) starts.push_back(starts.back() + word_at(list, starts.back()));
    return starts;
}

// Whether the whole record at that offset bears the name, as the searches compare names.
bool bears_name(const std::string& list, size_t at, std::string_view name) {
    const std::string_view held = std::string_view{list}.substr(at + header, word_at(list, at + 24));
    return std::ranges::equal(held, name, [](char a, char b) { return tolower(uint8_t(a)) == tolower(uint8_t(b)); });
}

// The list as it is before a change, from which the change's cuts are counted.
std::string before_a_change() {
    shortest_cut = std::numeric_limits<off_t>::max();
    return test::read_file(test::host_list);
}

// No change cuts the list short of the whole records that it begins with, one after the other, nor past the start of
// any whole record that the searches would take, wherever it begins.
void require_no_record_cut_off(const std::string& before) {
    if (shortest_cut >= off_t(before.size())) return;
    require(size_t(shortest_cut) >= leading_records(before).back());
    for (size_t at = shortest_cut; at < before.size(); ++at) require(!begins_whole_record(before, at));
}

// A call that fails leaves the list byte for byte as it was. One that succeeds changes no byte of the whole records
// that the list began with but those of the host that it was given and the slot that it was told to write, and cuts
// none of them off.
void require_only_own_records_changed(const std::string& before, int status, std::string_view host,
                                      std::optional<size_t> slot = std::nullopt) {
    const std::string after = test::read_file(test::host_list);
    if (status != 0) return require(after == before);
    require_no_record_cut_off(before);
    const std::vector<size_t> starts = leading_records(before);
    for (size_t record = 0; record + 1 < starts.size(); ++record) {
        const size_t at = starts[record], size = starts[record + 1] - at;
        if (at == slot || bears_name(before, at, host)) continue;
        require(after.compare(at, size, before, at, size) == 0);
    }
}

void use_key_of(const char* host) {
    sec_key_s key{};
    if (sec_read_host_keys(host, nullptr, &key) != 0) return require(!key.value);
    uint8_t bytes[128] = {1};
    const sec_buffer_s data = borrow(bytes);
    sec_verify_message(&key, &data, &data);
    sec_release_typed_key(&key);
}

// One that succeeds leaves the host unknown. Says whether it succeeded.
bool delete_host(const char* host) {
    const std::string before = before_a_change();
    const int status = sec_delete_host_token(host);
    require_only_own_records_changed(before, status, host);
    if (status != 0) return false;
    sec_buffer_t found = nullptr;
    require(sec_get_host_token(host, &found) == SEC_S_HOST_ERR);
    return true;
}

// One that succeeds is what the next lookup finds.
void store_and_delete(const char* host, const char* digits) {
    const std::string before = before_a_change();
    sec_buffer_t token = nullptr, found = nullptr;
    require(sec_set_host_token(digits, SEC_C_HOSTID_RSA512, &token) == 0);
    const int status = sec_store_host_token(host, token);
    require_only_own_records_changed(before, status, host);
    if (status == 0) {
        // Every earlier record of the name has been retired.
        require(sec_get_host_token(host, &found) == 0);
        require(equal_in_constant_time(contents(*found), contents(*token)));
        require(delete_host(host));
    }
    sec_release_host_token(&token);
    sec_release_host_token(&found);
}

// Under a limit on the size of files that no append fits, a store fails before it cuts anything off, also the
// remains of an append that did not finish.
void store_under_a_limit(const char* host) {
    const std::string before = before_a_change();
    sec_buffer_t token = nullptr;
    require(sec_set_host_token("01", SEC_C_HOSTID_RSA512, &token) == 0);
    signal(SIGXFSZ, SIG_IGN);
    rlimit usual{};
    getrlimit(RLIMIT_FSIZE, &usual);
    const rlimit lowered{rlim_t(leading_records(before).back()) + 1, usual.rlim_max};
    setrlimit(RLIMIT_FSIZE, &lowered);
    const int status = sec_store_host_token(host, token);
    setrlimit(RLIMIT_FSIZE, &usual);
    sec_release_host_token(&token);
    require_only_own_records_changed(before, status, host);
}

// What a command does before it changes the list by hand: it opens the list, searches for the host and makes a new
// record for it.
struct ByHand {
    int fd = -1, search = 0;
    sec_thl_entry_t found = nullptr, made = nullptr;
    sec_buffer_t token = nullptr;

    explicit ByHand(const char* host) {
        require(sec__open_file(test::host_list, true, &fd) == 0);
        search = sec__find_host_in_thl(host, fd, &found);
        const uint8_t key[] = {1, 2, 3};
        require(sec__create_hostid_token(key, sizeof key, SEC_C_HOSTID_RSA512, &token) == 0);
        require(sec__create_thl_entry(host, token, &made) == 0);
    }
    ~ByHand() {
        sec__safe_free(made, made->thl_recsize);
        if (found) sec__safe_free(found, found->thl_recsize);
        sec_release_host_token(&token);
        sec__close_file(&fd);
    }
};

// A command's write of a new record for the host, at the offset that a search for it leaves or at the one given.
// Where the search meets damage, so does the write, wherever it is told to write.
void write_by_hand(const char* host, std::optional<off_t> offset = std::nullopt) {
    const ByHand command{host};
    if (offset) lseek(command.fd, *offset, SEEK_SET);
    const off_t start = lseek(command.fd, 0, SEEK_CUR);
    const std::string before = before_a_change();
    const int status = sec__write_host_to_thl(command.made, test::host_list, command.fd);
    require(command.search != SEC_S_CONFIG_ERR || status == SEC_S_CONFIG_ERR);
    require_only_own_records_changed(before, status, host, size_t(start));
}

// A command's replacement of the host's record that a search finds, told to act at the offset given.
void replace_by_hand(const char* host, off_t offset) {
    const ByHand command{host};
    if (!command.found) return;
    lseek(command.fd, offset, SEEK_SET);
    const std::string before = before_a_change();
    const int status = sec__replace_host_in_thl(command.found, command.made, test::host_list, command.fd);
    require_only_own_records_changed(before, status, host, size_t(offset));
}

}  // namespace

void one_input(Bytes input) {
    test::write_file(test::host_list, text_of(input));
    test::write_file(test::public_key_file, text_of(input));
    use_key_of(nullptr);
    use_key_of("a");
    require(test::read_file(test::host_list) == text_of(input));
    store_and_delete("a", "01");
    store_and_delete("b", "0123456789abcdef");
    test::write_file(test::host_list, text_of(input));
    delete_host("a");
    test::write_file(test::host_list, text_of(input));
    store_under_a_limit("b");
    test::write_file(test::host_list, text_of(input));
    write_by_hand("c");
    // The last byte, which the rest of the list need not depend on, picks the offsets: any, and a leading record's
    // start or their end.
    const size_t pick = input.empty() ? 0 : input.back();
    const std::vector<size_t> starts = leading_records(std::string{text_of(input)});
    for (const size_t offset : {pick * input.size() / 256, starts[pick % starts.size()]}) {
        test::write_file(test::host_list, text_of(input));
        write_by_hand("c", off_t(offset));
        test::write_file(test::host_list, text_of(input));
        replace_by_hand("a", off_t(offset));
    }
}

}  // namespace qz::fuzz
