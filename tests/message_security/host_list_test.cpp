#include <arpa/inet.h>
#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <clocale>
#include <functional>

#include "tests/message_security/fixtures.h"

namespace qz::test {

std::function<void()> at_next_cut;

}  // namespace qz::test

template <class Size>
int cut_then_fill(const char* name, int fd, Size size) {
    static const auto next = reinterpret_cast<int (*)(int, Size)>(dlsym(RTLD_NEXT, name));
    const int result = next(fd, size);
    if (qz::test::at_next_cut) std::exchange(qz::test::at_next_cut, {})();
    return result;
}

extern "C" int ftruncate(int fd, off_t size) noexcept { return cut_then_fill("ftruncate", fd, size); }
extern "C" int ftruncate64(int fd, off64_t size) noexcept { return cut_then_fill("ftruncate64", fd, size); }

namespace qz::test {
namespace {

constexpr uint32_t active = 2, deactivated = 1;

std::string record(const std::string& name, const std::string& key, uint32_t state = active, size_t slot = 0) {
    const size_t length = 28 + name.size() + 1 + key.size();
    std::string bytes = word(slot ? slot : length) + word(length) + word(0xc5ec0001) + word(state) + word(0x2001) +
                        word(key.size()) + word(name.size()) + name + '\0' + key;
    bytes.resize(std::max(slot, length));
    return bytes;
}

std::string struck_out(size_t slot) {
    return word(slot) + word(0) + word(0xc5ec0001) + word(deactivated) + std::string(slot - 16, 0);
}

int store(const std::string& name, const std::string& key) {
    return sec_store_host_token(name.c_str(), In{token_of(key)});
}

int get(const std::string& name, const std::string& expected_key = "") {
    Token found;
    const int status = sec_get_host_token(name.c_str(), &found.token);
    EXPECT_EQ(found.text(), status == 0 ? token_of(expected_key) : "no token");
    return status;
}

TEST(HostList, LifeByteForByte) {
    EXPECT_THAT(store("a", "key"), Fails(21, "2650-958", host_list));
    write_file(host_list, "");
    EXPECT_THAT(get("a"), Fails(16, "2650-949", "\t a\n"));
    ASSERT_EQ(store("a", "key"), 0);
    EXPECT_EQ(read_file(host_list),
              from_hex("00000021 00000021 c5ec0001 00000002 00002001 00000003 00000001 61 00 6b6579"));
    EXPECT_EQ(mode_of(host_list), 0444);

    EXPECT_EQ(store("Bee", "second"), 0);
    EXPECT_EQ(get("bEE", "second"), 0);
    EXPECT_EQ(store("a", "k"), 0);
    EXPECT_EQ(read_file(host_list), struck_out(33) + record("Bee", "second") + record("a", "k"));
    EXPECT_EQ(store("A", "a longer key"), 0);
    EXPECT_EQ(get("a", "a longer key"), 0);

    EXPECT_EQ(sec_delete_host_token("bee"), 0);
    EXPECT_THAT(sec_delete_host_token("bee"), Fails(16, "2650-949"));
    EXPECT_EQ(get("bee"), 16);
    EXPECT_EQ(store("bee", "third"), 0);
    EXPECT_EQ(read_file(host_list), struck_out(33) + record("Bee", "second", deactivated) + struck_out(31) +
                                        record("A", "a longer key") + record("bee", "third"));
    EXPECT_EQ(mode_of(host_list), 0444);
}

TEST(HostList, IsSearchedAndWalkedToItsEnd) {
    std::string list = struck_out(4092);
    for (int i = 0; i < 40; ++i) list += record("host" + std::to_string(i), std::string(100 * i, char(i)), 7);
    write_file(host_list, list);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(get("host" + std::to_string(i), std::string(100 * i, char(i))), 0);

    int fd = -1, count = 0, walked = 0;
    ASSERT_EQ(sec__open_file(host_list, false, &fd), 0);
    sec_thl_entry_t entry = nullptr;
    ASSERT_EQ(sec__find_host_in_thl("host0", fd, &entry), 0);
    EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 4092);
    free(entry);
    while (sec__read_entry_from_thl(fd, &entry, &count) == 0 && entry) {
        EXPECT_EQ(entry->thl_nameid, "host" + std::to_string(walked++));
        EXPECT_EQ(count, int(entry->thl_recsize) - 4);
        sec__safe_free(entry, entry->thl_recsize);
    }
    EXPECT_EQ(walked, 40);
    sec__close_file(&fd);
    EXPECT_EQ(fd, -1);
}

// Damage that a record of the largest size follows, or a record whose size it gives, so that it cannot be the end of
// an append that did not finish.
TEST(HostList, DamageIsReportedAndLeftAsItIs) {
    const std::string sound = record("b", "key"), largest = record("z", std::string(4062, 'z'));
    ASSERT_EQ(largest.size(), 4092U);
    const struct {
        std::string damaged;
        const char *identifier, *detail;
    } cases[] = {
        {word(0), "2650-959", "292"},
        {word(27) + sound.substr(4), "2650-959", ""},
        {word(27), "2650-959", ""},
        {sound.substr(0, 20) + word(4) + sound.substr(24), "2650-959", ""},
        {sound.substr(0, 20) + word(0xffffffff) + sound.substr(24), "2650-959", ""},
        {record("b", "key", active, 4093), "2650-986", "[unknown]"},
        {word(0xfffffffe) + sound.substr(4), "2650-986", ""},
    };
    const auto is_reported = [](const std::string& list, const char* identifier, const char* detail) {
        write_file(host_list, list);
        EXPECT_EQ(get("a", "first"), 0);
        EXPECT_THAT(get("b"), Fails(21, identifier, detail));
        EXPECT_THAT(store("c", "key"), Fails(21, identifier));
        EXPECT_THAT(store("a", "too long for its slot"), Fails(21, identifier));
        EXPECT_EQ(read_file(host_list), list);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(to_hex(c.damaged));
        is_reported(record("a", "first") + c.damaged + largest, c.identifier, c.detail);
    }
    for (const uint32_t length : {4U, 0xffffffffU}) {
        SCOPED_TRACE(length);
        is_reported(record("a", "first") + sound.substr(0, 20) + word(length) + sound.substr(24) + record("d", "key"),
                    "2650-959", "");
    }
}

// What an append that did not finish leaves: the first part of a record, which every append writes deactivated, cut at
// any byte, or a record whose first sector, or all of it, reads as zeros because the file's size reached the disk
// before its data. The record is not whole, and no longer than one.
TEST(HostList, EndsBeforeWhatAnAppendLeftUnfinished) {
    const std::string first = record("a", "first"), torn = record("b", "key", deactivated);
    const std::string zeros(torn.size(), '\0');
    // A record that crosses the end of the sector that `first` begins, whose part in that sector was lost.
    const std::string crossing = record("b", std::string(600, 'k'));
    const size_t in_first_sector = 512 - first.size();
    const std::string first_sector_lost = std::string(in_first_sector, '\0') + crossing.substr(in_first_sector);
    for (const std::string& tail :
         {torn.substr(0, 1), torn.substr(0, 3), torn.substr(0, 4), torn.substr(0, 20), torn.substr(0, 32),
          std::string{"\1\2"}, from_hex("00 00 10"), zeros, first_sector_lost, std::string(4092, '\0')}) {
        SCOPED_TRACE(to_hex(tail));
        const std::string list = first + tail;
        const struct {
            std::function<int()> change;
            std::string after;
        } changes[] = {
            {[] { return store("c", "key"); }, first + record("c", "key")},
            {[] { return store("a", "new"); }, struck_out(first.size()) + record("a", "new")},
            {[] { return sec_delete_host_token("a"); }, record("a", "first", deactivated) + tail},
        };
        for (const auto& c : changes) {
            write_file(host_list, list);
            EXPECT_EQ(get("a", "first"), 0);
            EXPECT_EQ(get("b"), 16);

            int fd = -1, count = 0;
            ASSERT_EQ(sec__open_file(host_list, false, &fd), 0);
            sec_thl_entry_t entry = nullptr;
            EXPECT_EQ(sec__read_entry_from_thl(fd, &entry, &count), 0);
            ASSERT_NE(entry, nullptr);
            sec__safe_free(entry, entry->thl_recsize);
            EXPECT_EQ(sec__read_entry_from_thl(fd, &entry, &count), 0);
            EXPECT_EQ(entry, nullptr);
            EXPECT_EQ(lseek(fd, 0, SEEK_CUR), off_t(first.size()));
            sec__close_file(&fd);

            EXPECT_EQ(c.change(), 0);
            EXPECT_EQ(read_file(host_list), c.after);
        }
    }

    // A size word that crosses a sector's end can keep its last byte alone, and read as too small for the record.
    const std::string before = record("a", std::string(479, 'f')),
                      torn_size = record("b", std::string(570, 'k'), deactivated);
    ASSERT_EQ(before.size(), 509U);
    ASSERT_EQ(torn_size.substr(0, 4), word(600));
    // Or keep its first bytes alone, with the sector after it lost: a struck-out slot would seem to end inside the
    // record, where the next one could not be read.
    const std::string kept_high = record("b", std::string(800, 'k'), deactivated);
    for (const std::string& tail : {std::string(3, '\0') + torn_size.substr(3),
                                    kept_high.substr(0, 3) + std::string(512, '\0') + kept_high.substr(515)}) {
        SCOPED_TRACE(to_hex(tail.substr(0, 8)));
        write_file(host_list, before + tail);
        EXPECT_EQ(get("b"), 16);
        EXPECT_EQ(get("zz"), 16);
        EXPECT_EQ(store("c", "key"), 0);
        EXPECT_EQ(read_file(host_list), before + record("c", "key"));
    }
}

// Damage near the end that a whole record follows is no append that did not finish: a lost sector reads as zeros to
// its end. Nothing is cut off.
TEST(HostList, DamageBeforeWholeRecordsNearTheEndIsReported) {
    const std::string list = record("a", "first") + word(0) + record("b", "kb") + record("c", "kc");
    write_file(host_list, list);
    EXPECT_EQ(get("a", "first"), 0);
    EXPECT_THAT(get("b"), Fails(21, "2650-959"));
    EXPECT_THAT(store("x", "kx"), Fails(21, "2650-959"));
    EXPECT_EQ(read_file(host_list), list);
}

// The routine for the product's commands writes at the end of the whole records as the store does, over what an
// unfinished append left; a search that does not find the host leaves the offset there.
TEST(HostList, WritingByHandAtTheListsEndCutsOffAnUnfinishedAppend) {
    const std::string first = record("a", "first");
    write_file(host_list, first + std::string(600, '\0'));
    int fd = -1;
    ASSERT_EQ(sec__open_file(host_list, true, &fd), 0);
    sec_thl_entry_t made = nullptr;
    ASSERT_EQ(sec__create_thl_entry("c", In{token_of("kc")}, &made), 0);
    sec_thl_entry_t found = nullptr;
    EXPECT_EQ(sec__find_host_in_thl("c", fd, &found), 16);
    EXPECT_EQ(lseek(fd, 0, SEEK_CUR), off_t(first.size()));
    EXPECT_EQ(sec__write_host_to_thl(made, host_list, fd), 0);
    sec__safe_free(made, made->thl_recsize);
    sec__close_file(&fd);
    EXPECT_EQ(read_file(host_list), first + record("c", "kc"));
    EXPECT_EQ(get("c", "kc"), 0);
}

// The routine for the product's commands, on a list opened and searched as the store does.
int replace_by_hand(const std::string& name, const std::string& key) {
    int fd = -1;
    sec_thl_entry_t old_entry = nullptr, new_entry = nullptr;
    EXPECT_EQ(sec__open_file(host_list, true, &fd), 0);
    EXPECT_EQ(sec__find_host_in_thl(name.c_str(), fd, &old_entry), 0);
    EXPECT_EQ(sec__create_thl_entry(name.c_str(), In{token_of(key)}, &new_entry), 0);
    const int status = sec__replace_host_in_thl(old_entry, new_entry, host_list, fd);
    sec__safe_free(old_entry, old_entry->thl_recsize);
    sec__safe_free(new_entry, new_entry->thl_recsize);
    sec__close_file(&fd);
    return status;
}

// What a replacement that did not finish leaves: the host's old record and, further on, its new one.
TEST(HostList, FindsTheFirstOfTwoRecordsOfAHostUntilTheNextChange) {
    const std::string list = record("a", "old") + record("b", "other") + record("a", "new");
    const std::string replaced =
        struck_out(33) + record("b", "other") + record("a", "new", deactivated) + record("a", "newer");
    const struct {
        std::function<int()> change;
        std::string after;
    } changes[] = {
        {[] { return store("a", "newer"); }, replaced},
        {[] { return replace_by_hand("a", "newer"); }, replaced},
        {[] { return sec_delete_host_token("a"); },
         record("a", "old", deactivated) + record("b", "other") + record("a", "new", deactivated)},
    };
    for (const auto& c : changes) {
        write_file(host_list, list);
        EXPECT_EQ(get("a", "old"), 0);
        EXPECT_EQ(c.change(), 0);
        EXPECT_EQ(read_file(host_list), c.after);
    }
    EXPECT_EQ(get("a"), 16);
}

// A record whose name field gives another length than its NUL does, as damage leaves it.
std::string misnamed(uint32_t length, const std::string& name, const std::string& key, uint32_t state = active) {
    return record(name, key, state).replace(24, 4, word(length));
}

// A record as a caller holds it, its words in the host's order.
struct HeldRecord {
    std::vector<uint32_t> words;
    explicit HeldRecord(const std::string& bytes) : words(bytes.size() / 4 + 1) {
        memcpy(words.data(), bytes.data(), bytes.size());
        std::for_each(words.begin(), words.begin() + 7, [](uint32_t& word) { word = ntohl(word); });
    }
    const sec_thl_entry_desc* get() const { return reinterpret_cast<const sec_thl_entry_desc*>(words.data()); }
};

TEST(HostList, ReadsANameByItsLengthOnly) {
    const struct {
        std::string damaged;
        const char* host;
    } cases[] = {
        {misnamed(0, "a", "old"), "a"},
        {misnamed(1, "ab", "old"), "a"},
        {misnamed(1, "ab", "old"), "ab"},
        {record(std::string("a\0b", 3), "old"), "a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        const std::string list = record("x", "first") + c.damaged + record(c.host, "later");
        write_file(host_list, list);
        EXPECT_EQ(get("x", "first"), 0);
        EXPECT_THAT(get(c.host), Fails(21, "2650-959"));
        EXPECT_THAT(store(c.host, "new"), Fails(21, "2650-959"));
        EXPECT_THAT(sec_delete_host_token(c.host), Fails(21, "2650-959"));
        EXPECT_EQ(read_file(host_list), list);

        Token made;
        EXPECT_THAT(sec__create_token_from_entry(HeldRecord{c.damaged}.get(), &made.token),
                    BadHostArgument("sec__create_token_from_entry", 1, 23));
    }

    // A retired record's name is never read, and a power cut can tear its striking out.
    write_file(host_list, misnamed(0, "a", "old", deactivated) + record("a", "key"));
    EXPECT_EQ(get("a", "key"), 0);
    EXPECT_EQ(store("a", "new"), 0);
    EXPECT_EQ(get("a", "new"), 0);
    EXPECT_EQ(sec_delete_host_token("a"), 0);
    EXPECT_EQ(get("a"), 16);
}

// Damage near the end of the list is reported, and no change cuts it off: what whole records follow, and a whole last
// record with bytes that no torn append writes, a byte where its name's NUL belongs, a NUL inside its name or another
// magic number than 0 or the list's.
TEST(HostList, DamageNearTheEndIsReportedAndKept) {
    const std::string later = record("c", "kc") + record("d", "kd");
    // The second record begins a sector, which reads as zeros.
    std::string zeroed = record("a", std::string(482, 'f')) + record("b", std::string(570, 'k')) + later;
    zeroed.replace(512, 512, 512, '\0');
    const std::string before_sector_end = record("a", std::string(479, 'f'));
    const std::string first = record("x", "first");
    const struct {
        std::string list;
        const char* host;
        size_t damage;  // where the damaged slot begins
    } cases[] = {
        {zeroed, "c", 512},
        {before_sector_end + record("b", "key").replace(8, 4, word(0x12345678)) + later, "c", 509},
        {first + misnamed(1, "ab", "key"), "ab", first.size()},
        {first + record(std::string("a\0b", 3), "key"), "a", first.size()},
        {first + record("b", "key").replace(8, 4, word(0xc5ec0002)), "b", first.size()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(to_hex(c.list.substr(c.damage, 16)));
        write_file(host_list, c.list);
        EXPECT_THAT(get(c.host), Fails(21, "2650-959"));
        EXPECT_THAT(store("new", "kn"), Fails(21, "2650-959"));
        EXPECT_THAT(sec_delete_host_token("new"), Fails(21, "2650-959"));
        EXPECT_EQ(read_file(host_list), c.list);

        // A write by hand there meets the damage as the search does, and writes nothing.
        int fd = -1;
        ASSERT_EQ(sec__open_file(host_list, true, &fd), 0);
        lseek(fd, off_t(c.damage), SEEK_SET);
        EXPECT_THAT(sec__write_host_to_thl(HeldRecord{record("new", "kn")}.get(), host_list, fd),
                    Fails(21, "2650-959"));
        sec__close_file(&fd);
        EXPECT_EQ(read_file(host_list), c.list);
    }
}

// The writers take a record only as the readers would take it, and a store, or a replacement by hand, only one in force
// that names the host, which a search for it finds once the old one is retired.
TEST(HostList, WritersTakeOnlyWhatTheReadersTake) {
    const std::string list = record("a", "old") + record("ab", "old");
    const struct {
        std::string entry;
        const char* host;
        bool readable;
    } cases[] = {
        {misnamed(1, "ab", "new"), "ab", false},
        {record("a", "new").replace(20, 4, word(500)), "a", false},
        {record("z", "new"), "a", true},
        {record("a", "new", deactivated), "a", true},
        {record("a", "new").replace(4, 4, word(0)), "a", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(to_hex(c.entry));
        const HeldRecord entry{c.entry};
        write_file(host_list, list);
        EXPECT_EQ(get(c.host, "old"), 0);
        EXPECT_THAT(sec__modify_thl(c.host, entry.get(), SEC_C_THL_STORE | SEC_C_THL_FLUSH),
                    BadHostArgument("sec__modify_thl", 2, 23));
        EXPECT_EQ(read_file(host_list), list);
        int fd = -1;
        ASSERT_EQ(sec__open_file(host_list, true, &fd), 0);
        lseek(fd, 0, SEEK_END);
        if (!c.readable) {
            EXPECT_THAT(sec__write_host_to_thl(entry.get(), host_list, fd),
                        BadHostArgument("sec__write_host_to_thl", 1, 23));
        }
        sec_thl_entry_t old_entry = nullptr;
        ASSERT_EQ(sec__find_host_in_thl(c.host, fd, &old_entry), 0);
        EXPECT_THAT(sec__replace_host_in_thl(old_entry, entry.get(), host_list, fd),
                    BadHostArgument("sec__replace_host_in_thl", 2, 23));
        sec__safe_free(old_entry, old_entry->thl_recsize);
        sec__close_file(&fd);
        EXPECT_EQ(read_file(host_list), list);
    }
}

// Inside a whole record, bytes to the end of the file can look like what an append that did not finish left: a write
// there is no write at the list's end, nor at a slot's start, and is refused.
TEST(HostList, WritingByHandInsideTheLastRecordCutsNothingOff) {
    const std::string first = record("a", "first");
    for (const std::string& last : {record("b", "key", active, 200), struck_out(200)}) {
        SCOPED_TRACE(to_hex(last.substr(0, 16)));
        const std::string list = first + last;
        write_file(host_list, list);
        int fd = -1;
        ASSERT_EQ(sec__open_file(host_list, true, &fd), 0);
        lseek(fd, off_t(first.size() + 100), SEEK_SET);
        EXPECT_THAT(sec__write_host_to_thl(HeldRecord{record("c", "kc")}.get(), host_list, fd),
                    BadHostArgument("sec__write_host_to_thl", 3, 23));
        sec__close_file(&fd);
        EXPECT_EQ(read_file(host_list), list);
        EXPECT_EQ(get("c"), 16);
    }
}

// A write by hand, of a record as a caller holds it, at that offset.
int write_at(off_t offset, const std::string& entry) {
    int fd = -1;
    EXPECT_EQ(sec__open_file(host_list, true, &fd), 0);
    lseek(fd, offset, SEEK_SET);
    const int status = sec__write_host_to_thl(HeldRecord{entry}.get(), host_list, fd);
    EXPECT_EQ(lseek(fd, 0, SEEK_CUR), offset);
    sec__close_file(&fd);
    return status;
}

// A replacement by hand, of records as a caller holds them, at that offset.
int replace_at(off_t offset, const std::string& old_entry, const std::string& new_entry) {
    int fd = -1;
    EXPECT_EQ(sec__open_file(host_list, true, &fd), 0);
    lseek(fd, offset, SEEK_SET);
    const int status =
        sec__replace_host_in_thl(HeldRecord{old_entry}.get(), HeldRecord{new_entry}.get(), host_list, fd);
    sec__close_file(&fd);
    return status;
}

// Bytes that no writer of the library leaves are damage: every call reports it or refuses, and changes nothing.
TEST(HostList, WhatNoWriterLeavesIsDamage) {
    // Four hosts in force: ha at 0, hb at 34, hc at 69 and hd at 105, 142 bytes in all.
    const std::string hosts =
        record("ha", "kaa") + record("hb", "kbbb") + record("hc", "kcccc") + record("hd", "kddddd");
    ASSERT_EQ(hosts.size(), 142U);
    const std::string hb_unmarked = std::string(hosts).replace(42, 4, word(0));
    // A torn append of the library's own: deactivated, its first 20 bytes.
    const std::string torn_own_append = hb_unmarked + record("he", std::string(9, 'e'), deactivated).substr(0, 20);
    // hb's activity word and name lie in a sector of zeros.
    std::string hb_zeroed =
        record("ha", std::string(469, 'a')) + record("hb", std::string(700, 'b')) + record("hc", "kc");
    hb_zeroed.replace(512, 512, 512, '\0');
    // hb in force, 131 bytes from 484, whose bytes from 512 on read as zeros: its activity word was kept.
    std::string in_force_zeroed = record("ha", std::string(453, 'a')) + record("hb", std::string(100, 'b'));
    in_force_zeroed.replace(512, std::string::npos, in_force_zeroed.size() - 512, '\0');
    std::string many_hosts;
    for (char name = 'a'; name <= 'z'; ++name) many_hosts += record(std::string("h") + name, std::string(40, name));
    const std::string many_unmarked =
        std::string(many_hosts).replace(record("ha", std::string(40, 'a')).size() + 8, 4, word(0));
    const std::string new_host = record("hx", "k");
    ASSERT_EQ(new_host.size(), 32U);
    // The search for hu reports the damage, and leaves the offset at the start of the slot that it cannot read.
    const auto write_where_search_ends = [] {
        int fd = -1;
        EXPECT_EQ(sec__open_file(host_list, true, &fd), 0);
        sec_thl_entry_t found = nullptr;
        EXPECT_THAT(sec__find_host_in_thl("hu", fd, &found), Fails(21, "2650-959"));
        const off_t left = lseek(fd, 0, SEEK_CUR);
        sec__close_file(&fd);
        EXPECT_EQ(left, 71);
        return write_at(left, record("hu", "k"));
    };
    const auto bad_offset = BadHostArgument("sec__write_host_to_thl", 3, 23);
    const auto bad_record = BadHostArgument("sec__write_host_to_thl", 1, 23);
    const auto bad_replaced_offset = BadHostArgument("sec__replace_host_in_thl", 4, 23);
    const auto bad_old_record = BadHostArgument("sec__replace_host_in_thl", 1, 23);
    const auto damage = Fails(21, "2650-959");
    const struct {
        const char* fault;
        std::string list;
        std::function<int()> call;
        decltype(damage) result;
    } cases[] = {
        {"1: a size word one larger", std::string(hosts).replace(105, 4, word(38)), [] { return get("hd"); }, damage},
        {"1: a size word one larger", std::string(hosts).replace(105, 4, word(38)), [] { return store("he", "ke"); },
         damage},
        {"1: cut after the activity word", hosts.substr(0, 125), [] { return get("hd"); }, damage},
        {"1: cut after the activity word", hosts.substr(0, 125), [] { return store("he", "ke"); }, damage},
        {"1: the only host's size word with a bit more", record("ha", "kaa").replace(0, 4, word(34 | 64)),
         [] { return store("he", "ke"); }, damage},
        {"1: in force before a zeroed sector", in_force_zeroed, [] { return get("hb"); }, damage},
        {"1: in force before a zeroed sector", in_force_zeroed, [] { return store("he", "ke"); }, damage},
        {"2: inside ha", hosts, [&] { return write_at(8, new_host); }, bad_offset},
        {"2: inside hb", hosts, [&] { return write_at(40, new_host); }, bad_offset},
        {"2: inside hd", hosts, [&] { return write_at(111, new_host); }, bad_offset},
        {"2: inside a larger slot", record("ha", "kaa", active, 200), [&] { return write_at(22, new_host); },
         bad_offset},
        {"2: a replacement inside a larger slot", record("ha", "kaa", active, 200),
         [] { return replace_at(100, record("ha", "kaa", active, 200), record("ha", "new")); }, bad_replaced_offset},
        {"2: a replacement over a smaller slot", hosts,
         [&] { return replace_at(34, record("hb", "kbbb", active, 60), record("hb", "n")); }, bad_old_record},
        {"3: at a torn append after damage", torn_own_append, [&] { return write_at(142, new_host); }, damage},
        {"3: at the end after damage", torn_own_append, [&] { return write_at(162, new_host); }, damage},
        {"3: where a search that meets damage ends", many_unmarked, write_where_search_ends, damage},
        {"3: a replacement after damage", hb_unmarked,
         [] { return replace_at(69, record("hc", "kcccc"), record("hc", "n")); }, damage},
        {"4: no name in a zeroed sector", hb_zeroed, [] { return get("hb"); }, damage},
        {"4: no name in a zeroed sector", hb_zeroed, [] { return store("hb", "kb"); }, damage},
        {"4: no name in a zeroed sector", hb_zeroed, [] { return store("hz", "kz"); }, damage},
        {"4: a name length of 0", record("ha", "kaa") + record("", "kbbb") + record("hc", "kc"),
         [] { return store("hz", "kz"); }, damage},
        {"4: written with no name", hosts, [] { return write_at(142, record("", "kx")); }, bad_record},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        write_file(host_list, c.list);
        EXPECT_THAT(c.call(), c.result);
        EXPECT_EQ(read_file(host_list), c.list);
    }
}

TEST(HostList, WritesInPlaceNoMoreThanTheSlotHolds) {
    const std::string list = record("a", "key") + record("b", "other");
    write_file(host_list, list);
    int fd = -1;
    ASSERT_EQ(sec__open_file(host_list, true, &fd), 0);
    EXPECT_THAT(sec__write_host_to_thl(HeldRecord{record("a", "longer")}.get(), host_list, fd),
                BadHostArgument("sec__write_host_to_thl", 1, 23));
    EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 0);
    EXPECT_EQ(read_file(host_list), list);
    EXPECT_EQ(sec__write_host_to_thl(HeldRecord{record("a", "k")}.get(), host_list, fd), 0);
    sec__close_file(&fd);
    // The slot keeps its size, and what the new record does not cover.
    EXPECT_EQ(read_file(host_list), word(33) + record("a", "k").substr(4) + "ey" + record("b", "other"));
    EXPECT_EQ(get("a", "k"), 0);
    EXPECT_EQ(get("b", "other"), 0);
}

// Neither a FIFO at the list's path nor the other end of a link has its mode changed.
TEST(HostList, ChangesTheModeOfTheListAlone) {
    const char* const fifo = "/var/tmp/fifo";
    const char* const device = "/var/tmp/null";
    ASSERT_EQ(mkfifo(fifo, 0600), 0);
    const bool has_device = mknod(device, S_IFCHR | 0666, makedev(1, 3)) == 0;
    const struct {
        const char* name;
        std::function<int()> make;
    } cases[] = {
        {"FIFO", [] { return mkfifo(host_list, 0600); }},
        {"link to a FIFO", [&] { return symlink(fifo, host_list); }},
        {"link to a device", [&] { return has_device ? symlink(device, host_list) : -1; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        unlink(host_list);
        if (c.make() != 0) continue;
        const int mode = mode_of(host_list);
        EXPECT_THAT(store("a", "key"), Fails(21, "2650-958", "Error code: 6 "));
        EXPECT_THAT(sec_delete_host_token("a"), Fails(21, "2650-958", "Error code: 6 "));
        EXPECT_EQ(mode_of(host_list), mode);
    }
    if (!has_device) GTEST_SKIP() << "no device node can be made here";
}

TEST(HostList, TakesOnlyRecordsThatCanBeReadAgain) {
    write_file(host_list, "");
    EXPECT_THAT(store(std::string(4064, 'n'), ""), BadHostArgument("sec_store_host_token", 1));
    EXPECT_THAT(store("n", std::string(4063, 'k')), BadHostArgument("sec_store_host_token", 2));
    EXPECT_THAT(sec_store_host_token("n", In{"7 bytes"}), BadHostArgument("sec_store_host_token", 2));
    sec_thl_entry_t entry = nullptr;
    EXPECT_THAT(sec__create_thl_entry("n", In{token_of(std::string(4063, 'k'))}, &entry),
                BadHostArgument("sec__create_thl_entry", 2, 23));
    EXPECT_THAT(sec__create_thl_entry("a<U+0000>x", In{token_of("key")}, nullptr),
                BadHostArgument("sec__create_thl_entry", 3, 23));
    EXPECT_THAT(sec__modify_thl("n", nullptr, 3), BadHostArgument("sec__modify_thl", 3, 23));
    EXPECT_EQ(store("n", std::string(4062, 'k')), 0);
    EXPECT_EQ(get("n", std::string(4062, 'k')), 0);
}

TEST(HostList, KeepsNamesInUtf8AndFoldsOnlyAscii) {
    ASSERT_NE(setlocale(LC_ALL, make_locale("C", "ISO-8859-1").c_str()), nullptr);
    write_file(host_list, record("a", "key"));
    EXPECT_EQ(store("\xe4x", "umlaut"), 0);
    EXPECT_EQ(get("\xe4X", "umlaut"), 0);
    EXPECT_EQ(get("\xc4x"), 16);
    EXPECT_THAT(get("a<U+0000>x"), Fails(26, "2650-957"));
    EXPECT_THAT(store("a<U+0000>x", "stolen"), Fails(26, "2650-957"));
    EXPECT_EQ(read_file(host_list), record("a", "key") + record("\xc3\xa4x", "umlaut"));

    int length = 0, converted_length = 0;
    char* converted = nullptr;
    EXPECT_EQ(sec__conv_utf8_to_str("\xc3\xa4", &length, &converted, &converted_length), 0);
    EXPECT_STREQ(converted, "\xe4");
    sec__safe_free(std::exchange(converted, nullptr), converted_length);
    sec__close_utf8_hdls(&hto_utf8_hdl, &hfrom_utf8_hdl);
    EXPECT_THAT(sec__conv_str_to_utf8("a", &length, &converted, &converted_length), Fails(23, "2650-953", ": 17\n"));
    EXPECT_THAT(sec__open_utf8_hdl("NO-SUCH-SET", 0, &hto_utf8_hdl), Fails(26, "2650-955", "NO-SUCH-SET"));
}

// A call refused for room or for the size of files leaves every byte as it was, also those of an append that did not
// finish, which an append cuts off before it writes. Where that cut is what makes room, the call succeeds.
TEST(HostList, WithoutRoomLosesNothing) {
    mount_small_file_system("/var/qz/cfg", 4096);
    // Also the later record of the host that an interrupted replacement left stays as it was.
    const std::string replaced = record("a", "key") + record("filler", std::string(3950, 'k')) + record("a", "later");
    const std::string hosts = record("a", "key") + record("filler", std::string(3800, 'k'));
    const std::string unfinished = hosts + record("c", std::string(200, 'c'), deactivated).substr(0, 100);
    ASSERT_EQ(unfinished.size(), 3968U);
    const std::string large(300, 'k');
    const auto no_room = Fails(21, "2650-960", "sec__test_filesys_space");
    // Past the limit a write fails part-way.
    const auto too_large = Fails(23, "2650-953", "write");
    const struct {
        const char* what;
        std::string list;
        size_t size_limit;  // 0 for none
        std::function<int()> call;
        decltype(no_room) result;
    } cases[] = {
        {"a replacement", replaced, 0, [] { return store("a", std::string(100, 'k')); }, no_room},
        {"an addition", replaced, replaced.size() + 10, [] { return store("b", ""); }, too_large},
        {"an addition after remains", unfinished, 0, [&] { return store("b", large); }, no_room},
        {"a replacement after remains", unfinished, 0, [&] { return store("a", large); }, no_room},
        {"a write by hand after remains", unfinished, 0,
         [&] { return write_at(off_t(hosts.size()), record("b", large)); }, no_room},
        {"an addition after remains", unfinished, hosts.size() + 10, [] { return store("b", ""); }, too_large},
        {"a write by hand after remains", unfinished, hosts.size() + 10,
         [&] { return write_at(off_t(hosts.size()), record("b", "")); }, too_large},
        // Cut short, it would leave the host's first record in force and neither the old nor the new one.
        {"a write by hand in place", replaced, 31, [] { return write_at(0, record("a", "new")); }, too_large},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.what) + (c.size_limit ? " under a limit" : ""));
        write_file(host_list, c.list);
        if (c.size_limit)
            with_files_limited_to(c.size_limit, [&] { EXPECT_THAT(c.call(), c.result); });
        else
            EXPECT_THAT(c.call(), c.result);
        EXPECT_EQ(read_file(host_list), c.list);
    }

    // What the remains hold is room for the new record: the file system holds the list with it, where remains alone
    // fill the file system's one block and the new record needs all of it.
    const struct {
        std::string list;
        std::string kept;
        std::string key;
    } fitting[] = {
        {unfinished, hosts, std::string(100, 'k')},
        {record("c", std::string(3500, 'c'), deactivated).substr(0, 2000), "", std::string(3000, 'k')},
    };
    for (const auto& c : fitting) {
        SCOPED_TRACE(c.list.size());
        write_file(host_list, c.list);
        EXPECT_EQ(store("b", c.key), 0);
        EXPECT_EQ(read_file(host_list), c.kept + record("b", c.key));
    }
}

// The room that the file system counts is not all a write's to take: blocks kept for root, blocks that a record
// needs for the file's own bookkeeping and blocks that the file does not hold, where its size counts them. Where the
// file system then refuses the write, the call changes no byte, and the record in force stays as it was. A file
// system that counts no blocks has room.
TEST(HostList, WhereTheFileSystemRefusesTheWriteLosesNothing) {
    constexpr const char* folder = "/var/qz/cfg";
    constexpr off_t page = memory_page;
    const std::string key(300, 'k');
    const auto list_of = [](size_t size) {
        const std::string first = record("a", "key");
        return first + record("filler", std::string(size - first.size() - 35, 'k'));
    };
    const std::string unfinished = list_of(3950) + record("c", key, deactivated).substr(0, 60);
    // Of a slot at 4000, what lies past the first page is a hole, as is the end of an unfinished append there.
    std::string sparse_remains = list_of(4000) + record("c", std::string(3000, 'c'), deactivated, 4092).substr(0, 4000);
    std::fill(sparse_remains.begin() + page, sparse_remains.end(), '\0');
    const std::string sparse_slot = list_of(4000) + record("h", "old", active, 4092);
    // Of a slot at 3000, two blocks of 1 KiB inside are a hole. The new record fits in the list's last block.
    const std::string hole_in_old_slot = list_of(3000) + record("h", "old", active, 4092) + record("z", "key");
    const auto no_room = Fails(21, "2650-960", "sec__test_filesys_space");
    const auto owners_share_full = disk(folder, page, true),
               owners_share_of_small_blocks_full = disk(folder, 1024, true);
    const auto full_memory = memory(folder, 4 * page);
    const auto store_b = [&] { return store("b", key); };
    const off_t hole_end = 2 * page;
    const OnAFileSystem cases[] = {
        {.what = "a store by an owner who is not root, where blocks are kept for root",
         .mount = owners_share_full,
         .file = unfinished,
         .call = store_b,
         .result = no_room,
         .user = ordinary_owner},
        {.what = "a store after remains that are a hole past the first block",
         .mount = full_memory,
         .file = sparse_remains,
         .call = store_b,
         .result = no_room,
         .hole_from = page,
         .hole_to = hole_end},
        {.what = "a write in place over a slot that is a hole past the first block",
         .mount = full_memory,
         .file = sparse_slot,
         .call = [] { return write_at(4000, record("h", std::string(3000, 'n'))); },
         .result = no_room,
         .hole_from = page,
         .hole_to = hole_end},
        {.what = "a replacement by an owner who is not root, whose old slot has a hole that its strike-out fills",
         .mount = owners_share_of_small_blocks_full,
         .file = hole_in_old_slot,
         .call = [] { return store("h", "new"); },
         .result = no_room,
         .user = ordinary_owner,
         .hole_from = page,
         .hole_to = page + 2048},
        {.what = "a store after longer remains, while another writer fills the file system once they are cut",
         .mount = full_memory,
         .file = list_of(3950) + record("c", std::string(3500, 'c'), deactivated).substr(0, 3000),
         .call = store_b,
         .result = Fails(0, ""),
         .after = list_of(3950) + record("b", key),
         .fill = Fill::at_the_cut},
        {.what = "a store where the file system counts no blocks",
         .mount = memory(folder, 0),
         .file = list_of(4001),
         .call = store_b,
         .result = Fails(0, ""),
         .after = list_of(4001) + record("b", key),
         .fill = Fill::never},
    };
    // The record in force stays as it was.
    expect_on_file_systems(folder, host_list, cases, [&](const OnAFileSystem& c) {
        EXPECT_EQ(get("h", "old"), c.file == sparse_slot || c.file == hole_in_old_slot ? 0 : 16);
    });
}

TEST(Files, KeepThreePercentOfTheFileSystemFree) {
    mount_small_file_system("/var/small", 100 * 4096);
    write_file("/var/small/file", "x");
    EXPECT_EQ(sec__test_filesys_space("/var/small/file", -1, 97 * 4096 - 1), 0);
    EXPECT_THAT(sec__test_filesys_space("/var/small/file", -1, 97 * 4096), Fails(21, "2650-960"));
    EXPECT_EQ(sec__test_filesys_space("/var/small/missing", -1, 0), 0);
    EXPECT_THAT(sec__test_filesys_space(std::string(5000, 'x').c_str(), -1, 1), Fails(23, "2650-953", ": 36\n"));
}

TEST(Files, AreExamined) {
    qz_int64_t size = 0;
    qz_uint32_t seconds = 0;
    EXPECT_THAT(sec__test_file_and_size(key_file, &size), Fails(1, "2650-958", "Error code: 2 "));
    write_file(key_file, "");
    EXPECT_THAT(sec__test_file_and_size(key_file, &size), Fails(21, "2650-958"));
    write_file(key_file, "abc");
    const timespec times[] = {{1, 0}, {1234, 0}};
    utimensat(AT_FDCWD, key_file, times, 0);
    EXPECT_EQ(sec__test_file_and_size(key_file, &size), 0);
    EXPECT_EQ(sec__time_file(key_file, &seconds), 0);
    EXPECT_EQ(size, 3);
    EXPECT_EQ(seconds, 1234U);
    EXPECT_THAT(sec__open_file("", false, nullptr), BadHostArgument("sec__open_htl", 1, 23));
    EXPECT_THAT(sec__seek_in_file(-1, 0, SEEK_SET, "me", nullptr), Fails(23, "2650-953", "function: me\n"));
}

}  // namespace
}  // namespace qz::test
