// A typed key file of any bytes. What fails must leave it as it was, and what succeeds must lose no other key.

#include <algorithm>
#include <utility>
#include <vector>

#include "fuzz/fuzz.h"
#include "qz_wyn.h"
#include "tests/support/scratch.h"

namespace qz::fuzz {
namespace {

constexpr const char* path = "/var/tmp/fuzzed.key";

// The values of all keys in sorted order; none when they cannot be read.
std::vector<std::string> stored_values() {
    std::vector<sec_key_s> array(64);
    auto count = static_cast<qz_int32_t>(array.size() * sizeof(sec_key_s));
    sec_key_t keys;
    std::vector<std::string> values;
    if (sec_read_typed_keyfile(path, reinterpret_cast<char*>(array.data()), &count, &keys) != 0) return values;
    for (sec_key_s& key : std::span{keys, static_cast<size_t>(count)}) {
        values.push_back(test::to_hex(key.value, key.length));
        sec_release_typed_key(&key);
    }
    std::sort(values.begin(), values.end());
    return values;
}

// A writer may first complete a deletion that the file's journal describes, which readers already saw as done.
template <class Change>
bool changes_file(Change change) {
    const std::string before = test::read_file(path);
    const auto values = stored_values();
    const bool succeeded = change() == 0;
    require(succeeded || test::read_file(path) == before || (!values.empty() && stored_values() == values));
    return succeeded;
}

}  // namespace

void one_input(Bytes input) {
    test::write_file(path, text_of(input));
    const auto before = stored_values();
    sec_key_s active{};
    if (sec_read_typed_key(path, SEC_C_KEYVERSION_ACTIVE, &active) != 0) return require(before.empty());

    const qz_int32_t former = std::exchange(active.version, SEC_C_KEYVERSION_NONE);
    const bool renewed = changes_file([&] { return sec_write_typed_key(path, &active); });
    const bool removed = changes_file([&] { return sec_delete_typed_key(path, 0, active.type, former); });
    if (renewed && removed && !before.empty()) require(stored_values() == before);
    changes_file([&] { return sec_delete_typed_key(path, 0, active.type, 0); });
    sec_release_typed_key(&active);
}

}  // namespace qz::fuzz
