#include <sys/mman.h>

#include <numeric>

#include "security/hostauth/exercise/exercise.h"
#include "tests/message_security/fixtures.h"

namespace qz::test {
namespace {

constexpr qz_uint32_t type = SEC_C_KEYTYPE_DES_CBC;

std::string value_of(int version) { return "key " + word(version); }
std::string record(int version) { return marshalled(type, version, value_of(version)); }

std::string header(int count, int active, uint32_t size, uint32_t first = 24) {
    return word(0xc5ecf001) + word(type) + word(count) + word(active) + word(first) + word(size);
}

std::string file_of(std::vector<int> versions, int active) {
    std::string file = header(versions.size(), active, 20 * versions.size());
    for (const int version : versions) file += record(version);
    return file;
}

// Writes the key of that number, as that version unless another is given.
int write_key(int number, std::optional<int> version = {}, const char* path = key_file) {
    Key key{type, to_hex(value_of(number)), version.value_or(number)};
    const int status = sec_write_typed_key(path, &key);
    if (status == 0) {
        EXPECT_EQ(key.version, number);
    }
    return status;
}

int read_key(int version, const char* path = key_file) {
    Key key;
    const int status = sec_read_typed_key(path, version, &key);
    EXPECT_EQ(key.hex(), status == 0 ? to_hex(value_of(key.version)) : "");
    EXPECT_EQ(wyn__key_valid(&key), status == 0);
    return status;
}

// Reads into exactly the room that three keys need.
int read_three(std::vector<int>* versions = nullptr) {
    std::vector<sec_key_s> array(3, sec_key_s{9, 9, 9, &array, &array});
    int count = 3 * sizeof(sec_key_s);
    sec_key_t keys = nullptr;
    const int status = sec_read_typed_keyfile(key_file, reinterpret_cast<char*>(array.data()), &count, &keys);
    for (int i = 0; status == 0 && i < count; ++i) {
        EXPECT_TRUE(wyn__key_valid(&keys[i]));
        if (versions) versions->push_back(keys[i].version);
        sec_release_typed_key(&keys[i]);
    }
    return status;
}

int delete_key(int version) { return sec_delete_typed_key(key_file, 42, type, version); }

TEST(KeyFile, LifeByteForByte) {
    ASSERT_EQ(sec__typedkf_v1create(key_file, type), 0);
    EXPECT_EQ(read_file(key_file), from_hex("c5ecf001 00010101 00000000 ffffffff 00000018 00000000"));
    EXPECT_EQ(sec__typedkf_v1create(key_file, type), 23);
    EXPECT_THAT(read_key(-1), Fails(37, "2650-531", key_file));
    unlink(key_file);

    ASSERT_EQ(write_key(0, -1), 0);
    EXPECT_EQ(mode_of(key_file), 0600);
    EXPECT_EQ(read_file(key_file), from_hex("c5ecf001 00010101 00000001 00000000 00000018 00000014"
                                            "00010101 00000000 00000008 6b65792000000000"));
    EXPECT_EQ(write_key(5), 0);
    EXPECT_EQ(write_key(6, -1), 0);
    EXPECT_EQ(read_file(key_file), file_of({0, 5, 6}, 6));
    std::vector<int> versions;
    EXPECT_EQ(read_three(&versions), 0);
    EXPECT_THAT(versions, testing::ElementsAre(6, 0, 5));

    EXPECT_EQ(write_key(4), 0);
    EXPECT_THAT(write_key(5, -1), Fails(9, "2650-533", "Key version specified: 5"));
    Key other{aes256_md5};
    EXPECT_THAT(sec_write_typed_key(key_file, &other), Fails(27, "2650-534", "30204"));
    EXPECT_THAT(delete_key(4), Fails(9, "2650-537"));
    EXPECT_THAT(delete_key(7), Fails(9, "2650-536"));
    EXPECT_THAT(sec_delete_typed_key(key_file, 0, other.type, 0), Fails(4, "2650-535"));
    EXPECT_EQ(read_file(key_file), file_of({0, 5, 6, 4}, 4));

    EXPECT_EQ(delete_key(0), 0);
    EXPECT_EQ(delete_key(6), 0);
    EXPECT_EQ(read_file(key_file), file_of({5, 4}, 4));
    Key active;
    EXPECT_EQ(sec_read_typed_key(key_file, -1, &active), 0);
    EXPECT_EQ(active.version, 4);
    EXPECT_EQ(read_key(5), 0);
    EXPECT_THAT(read_key(0), Fails(9, "2650-532", "Key version requested: 0"));
}

TEST(KeyFile, TellsTheSizeOfItsList) {
    write_file(key_file, file_of({0, 1, 2}, 1));
    sec_key_t keys;
    char too_small[95];
    int count = 0;
    EXPECT_EQ(sec_read_typed_keyfile(key_file, nullptr, &count, &keys), 0);
    EXPECT_EQ(count, 96);
    count = sizeof too_small;
    EXPECT_EQ(sec_read_typed_keyfile(key_file, too_small, &count, &keys), 6);
    EXPECT_EQ(count, 96);
    EXPECT_THAT(sec_read_typed_keyfile(key_file, nullptr, &count, &keys), BadArgument("sec_read_typed_keyfile", 2));
    count = 0;
    EXPECT_THAT(sec_read_typed_keyfile(key_file, too_small, &count, &keys), BadArgument("sec_read_typed_keyfile", 3));
    EXPECT_THAT(sec_read_typed_keyfile(key_file, nullptr, &count, nullptr), BadArgument("sec_read_typed_keyfile", 4));
    EXPECT_EQ(count, 0);
}

TEST(KeyFile, RecordsBeginWhereTheHeaderSays) {
    write_file(key_file, header(2, 1, 40, 28) + "gap!" + record(0) + record(1));
    EXPECT_EQ(read_key(0), 0);
    EXPECT_EQ(write_key(2), 0);
    EXPECT_EQ(read_three(), 0);
    EXPECT_EQ(delete_key(0), 0);
    EXPECT_EQ(read_file(key_file), header(2, 2, 40, 28) + "gap!" + record(1) + record(2));
}

// Its creator has not yet written the header, or the header has not reached the disk where the file's size has:
// its bytes read as zeros. The first writer under the lock writes it. More zeros are damage.
TEST(KeyFile, FileWithoutHeaderIsOneBeingCreated) {
    for (const size_t zeros : {0, 1, 24}) {
        SCOPED_TRACE(zeros);
        const std::string unwritten(zeros, '\0');
        write_file(key_file, unwritten);
        EXPECT_THAT(read_key(-1), Fails(37, "2650-531", "sec_read_typed_key"));
        EXPECT_THAT(read_three(), Fails(37, "2650-531", "sec_read_typed_keyfile"));
        EXPECT_THAT(delete_key(0), Fails(9, "2650-536"));
        EXPECT_EQ(read_file(key_file), unwritten);
        EXPECT_EQ(write_key(0, -1), 0);
        EXPECT_EQ(read_file(key_file), file_of({0}, 0));
    }
    write_file(key_file, std::string(25, '\0'));
    EXPECT_THAT(read_key(-1), Fails(21, "2650-996", "sec__typedkf_read_hdr(2)"));
}

std::string big_endian_64(uint64_t value) { return word(value >> 32) + word(uint32_t(value)); }

// The journal of a deletion: what it moves where, between the header before and after, with an FNV-1a checksum.
std::string journal(const std::string& before, const std::string& after, uint32_t target, const std::string& moved) {
    const std::string journaled = from_hex("c5ecf00a 6a726e6c") + word(24) + before.substr(0, 24) +
                                  after.substr(0, 24) + big_endian_64(target) + big_endian_64(moved.size()) + moved;
    uint64_t checksum = 0xcbf29ce484222325;
    for (const unsigned char byte : journaled) checksum = (checksum ^ byte) * 0x100000001b3;
    return journaled + big_endian_64(checksum);
}

// A deletion of version 0 from versions 0, 1 and 2 that stopped part-way.
TEST(KeyFile, InterruptedDeletionIsReadAsDoneAndCompletedByTheNextWriter) {
    const std::string before = file_of({0, 1, 2}, 2), after = file_of({1, 2}, 2);
    const std::string later = record(1) + record(2), journaled = journal(before, after, 24, later);
    std::string torn = journaled;
    torn.back() ^= 1;
    const std::string old_header = before.substr(0, 24), new_header = after.substr(0, 24);
    const struct {
        std::string file;
        std::vector<int> read;  // the active version first
        std::string next;       // after the next append
    } cases[] = {
        {before + journaled, {2, 1}, file_of({1, 2, 3}, 3)},
        {old_header + record(1) + record(1) + record(2) + journaled, {2, 1}, file_of({1, 2, 3}, 3)},
        {old_header + later + record(2) + journaled, {2, 1}, file_of({1, 2, 3}, 3)},
        {new_header + later + record(2) + journaled, {2, 1}, file_of({1, 2, 3}, 3)},
        {before + torn, {2, 0, 1}, file_of({0, 1, 2, 3}, 3)},
        {before + journal(after, after, 24, later), {2, 0, 1}, file_of({0, 1, 2, 3}, 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(to_hex(c.file));
        write_file(key_file, c.file);
        std::vector<sec_key_s> array(3);
        int count = 3 * sizeof(sec_key_s);
        sec_key_t keys = nullptr;
        ASSERT_EQ(sec_read_typed_keyfile(key_file, reinterpret_cast<char*>(array.data()), &count, &keys), 0);
        std::vector<int> versions;
        for (int i = 0; i < count; ++i) {
            versions.push_back(keys[i].version);
            EXPECT_EQ(bytes(keys[i].value, keys[i].length), value_of(keys[i].version));
            sec_release_typed_key(&keys[i]);
        }
        EXPECT_EQ(versions, c.read);
        // The exercise program's dump reads the file as the read calls do.
        size_t keys_size = 0;
        for (const int version : c.read) keys_size += record(version).size();
        qz_uint32_t length = 0;
        EXPECT_EQ(get_keyfile_length(key_file, &length), 0);
        EXPECT_EQ(length, keys_size);
        EXPECT_EQ(read_file(key_file), c.file);
        EXPECT_EQ(write_key(3), 0);
        EXPECT_EQ(read_file(key_file), c.next);
    }
}

TEST(KeyFile, DamageIsReportedAndLeftAsItIs) {
    const auto read = [] { return read_key(-1); };
    const auto read_all = [] { return read_three(); };
    const auto append = [] { return write_key(9); };
    const auto append_next = [] { return write_key(9, -1); };
    const auto remove = [] { return delete_key(0); };
    const auto ask_for_size = [] {
        qz_int32_t count = 0;
        sec_key_t keys = nullptr;
        return sec_read_typed_keyfile(key_file, nullptr, &count, &keys);
    };
    const std::string sound = file_of({0, 1, 2}, 2), cut = sound.substr(0, sound.size() - 1);
    const auto one_record = [](uint32_t key_type, uint32_t length) {
        return header(1, 0, 20) + word(key_type) + word(0) + word(length) + "12345678";
    };
    const struct {
        std::string file;
        std::function<int()> call;
        int status;
        const char *identifier, *detail;
    } cases[] = {
        {"x" + sound.substr(1), append, 21, "2650-996", "sec__typedkf_read_hdr(2)"},
        {sound.substr(0, 23), remove, 21, "2650-996", "sec__typedkf_read_hdr(3)"},
        {header(-1, 0, 0), read_all, 21, "2650-996", "sec__typedkf_read_hdr(3)"},
        {header(0, 0, 0, 20), read, 21, "2650-996", "sec__typedkf_read_hdr(3)"},
        {cut, read, 21, "2650-530", "sec__read_typed_key(1)"},
        {cut, read_all, 21, "2650-530", "sec__read_typed_keyfile(1)"},
        {cut, append, 21, "2650-530", "sec__write_typed_key"},
        {cut, remove, 21, "2650-530", "sec_delete_typed_key"},
        {file_of({0, 1, 2}, 7), read, 21, "2650-530", "sec__read_typed_key(2)"},
        {file_of({0, 1, 2}, 7), read_all, 21, "2650-530", "sec__read_typed_keyfile(1)"},
        {file_of({2, 1, 2}, 2), read_all, 21, "2650-530", "sec__read_typed_keyfile(1)"},
        {header(1 << 27, 0, 0), read_all, 21, "2650-530", "sec__read_typed_keyfile(1)"},
        // The file has no room for so many records, of at least 12 bytes each.
        {header(60'000'000, 0, 0), ask_for_size, 21, "2650-530", "sec__read_typed_keyfile(1)"},
        {file_of({0, 1}, 1).substr(0, 24 + 23), ask_for_size, 21, "2650-530", "sec__read_typed_keyfile(1)"},
        {header(2, 1, 20) + record(0) + record(1), append, 21, "2650-530", "sec__write_typed_key"},
        {one_record(0x00ff0101, 8), read, 21, "2650-530", ""},
        {one_record(type, INT32_MAX), read, 21, "2650-530", ""},
        {one_record(type, -8), read, 21, "2650-530", "sec__read_typed_key(1)"},
        {one_record(type, 0x80000000), read_all, 21, "2650-530", "sec__read_typed_keyfile(1)"},
        {one_record(type, 7), read, 29, "2650-603", ""},
        {one_record(SEC_C_KEYTYPE_AES256_MD5, 8), read, 29, "2650-603", ""},
        {file_of({INT32_MAX}, INT32_MAX), append_next, 9, "2650-514", "Active key version: 2147483647"},
        {file_of({-2}, -2), append_next, 9, "2650-514", "Active key version: -2"},
    };
    const size_t descriptors = open_descriptor_count();
    for (const auto& c : cases) {
        SCOPED_TRACE(to_hex(c.file));
        write_file(key_file, c.file);
        EXPECT_THAT(c.call(), Fails(c.status, c.identifier, c.detail));
        EXPECT_EQ(read_file(key_file), c.file);
    }
    EXPECT_EQ(open_descriptor_count(), descriptors);
}

TEST(KeyFile, TakesOnlyKeysThatCanBeReadAgain) {
    char value[12] = {};
    for (sec_key_s key : {sec_key_s{type, 1, 8, nullptr},
                          {type, 1, 12, value},
                          {rsa512.type, 1, -1, value},
                          {rsa512.type, 1, 0, value},
                          {99, 1, 8, value}})
        EXPECT_THAT(sec_write_typed_key(key_file, &key), BadArgument("sec_write_typed_key", 2));
    // No deletion could name these versions.
    for (const qz_int32_t version : {SEC_C_KEYVERSION_NONE - 1, INT32_MIN}) {
        Key key{des_cbc, version};
        EXPECT_THAT(sec_write_typed_key(key_file, &key), BadArgument("sec_write_typed_key", 2));
    }
    EXPECT_FALSE(std::filesystem::exists(key_file));
}

TEST(KeyFile, ThatCannotBeReached) {
    const std::string too_long(5000, 'x');
    EXPECT_THAT(read_key(0), Fails(37, "2650-525", key_file));
    EXPECT_THAT(write_key(0, 0, "/var/tmp/no/folder"), Fails(37, "2650-998"));
    EXPECT_THAT(read_key(0, too_long.c_str()), Fails(23, "2650-528", "sec__test_file"));

    std::filesystem::create_symlink("/var/tmp/victim", "/var/tmp/link");
    EXPECT_THAT(write_key(0, 0, "/var/tmp/link"), Fails(23, "2650-953"));
    EXPECT_FALSE(std::filesystem::exists("/var/tmp/victim"));

    ASSERT_EQ(write_key(0), 0);
    {
        const File held = foreign_lock(key_file);
        EXPECT_THAT(read_key(0), Fails(30, "2650-529", "sec__typedkf_readlock"));
    }
    chmod(key_file, 0);
    chmod("/var/tmp", 0555);
    lose_privileges();
    EXPECT_THAT(read_key(0), Fails(36, "2650-526"));
    EXPECT_THAT(write_key(1), Fails(36, "2650-958"));
    EXPECT_THAT(write_key(0, 0, "/var/tmp/new"), Fails(36, "2650-999"));
}

// The piece writer, at that offset of the file.
int write_piece_at(const char* path, off_t offset) {
    int fd = -1;
    EXPECT_EQ(sec__open_file(path, true, &fd), 0);
    lseek(fd, offset, SEEK_SET);
    Key key{type, to_hex(value_of(9)), 9};
    qz_uint32_t end = 0;
    const int status = sec__typedkf_write_v1key(path, fd, &key, &end);
    sec__close_file(&fd);
    return status;
}

// A call refused for room or for the size of files leaves every byte as it was, also those of an append that did not
// finish, which an append cuts off before it writes and a deletion writes its journal over. Where that cut is what
// makes room, the append succeeds.
TEST(KeyFile, WithoutRoomLosesNothing) {
    constexpr const char* path = "/var/small/keys";
    mount_small_file_system("/var/small", 4096);
    // The next record's three words still fit the one block, and its value does not.
    std::vector<int> versions(203);
    std::iota(versions.begin(), versions.end(), 0);
    const std::string full = file_of(versions, 202), three = file_of({0, 1, 2}, 2);
    const std::string torn = record(203).substr(0, 5);
    const auto no_room = Fails(21, "2650-997", path);
    // As the write that the limit would cut short fails.
    const auto too_large = Fails(23, "2650-953", "write");
    const auto append = [](const char* file) { return write_key(203, -1, file); };
    const auto remove = [](const char* file) { return sec_delete_typed_key(file, 0, type, 0); };
    const struct {
        const char* what;
        std::string file;
        size_t size_limit;  // 0 for none, and the file on the full file system
        std::function<int(const char*)> call;
        decltype(no_room) result;
    } cases[] = {
        {"an append", full, 0, append, no_room},
        {"an append after remains", full + torn, 0, append, no_room},
        // A deletion first writes the records that it moves past the end.
        {"a deletion", full, 0, remove, no_room},
        {"a deletion after remains", full + torn, 0, remove, no_room},
        {"an append after remains", three + torn, three.size() + 10, append, too_large},
        {"a deletion after remains", three + torn, three.size() + 10, remove, too_large},
        // Keys follow the record, so nothing may be cut off where it begins. The limit lets its version through, the
        // first word that differs from the record it would write over.
        {"a record by hand inside the file", three, 32, [](const char* file) { return write_piece_at(file, 24); },
         too_large},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.what) + (c.size_limit ? " under a limit" : ""));
        const char* file = c.size_limit ? key_file : path;
        write_file(file, c.file);
        if (c.size_limit)
            with_files_limited_to(c.size_limit, [&] { EXPECT_THAT(c.call(file), c.result); });
        else
            EXPECT_THAT(c.call(file), c.result);
        EXPECT_EQ(read_file(file), c.file);
    }

    // Remains that reach into a second block give it back: a full file system of two holds the keys with the new one.
    constexpr const char* roomier = "/var/roomier/keys";
    mount_small_file_system("/var/roomier", 8192);
    write_file(roomier, full + record(203) + record(204).substr(0, 1));
    EXPECT_EQ(write_key(203, -1, roomier), 0);
    versions.push_back(203);
    EXPECT_EQ(read_file(roomier), file_of(versions, 203));

    // A key may take the last free block, which the test of room before a host list grows keeps back.
    constexpr size_t block = 4096, blocks = 40;
    mount_small_file_system("/var/last", blocks * block);
    write_file("/var/last/filler", std::string((blocks - 1) * block, 'f'));
    EXPECT_EQ(write_key(0, -1, "/var/last/keys"), 0);

    // A file system held in memory without a size counts no blocks, and so shows no bound that a key could meet.
    constexpr const char* unbounded = "/var/unbounded/keys";
    mount_small_file_system("/var/unbounded", 0);
    write_file(unbounded, full);
    EXPECT_EQ(write_key(203, -1, unbounded), 0);
    EXPECT_EQ(sec_delete_typed_key(unbounded, 0, type, 0), 0);
    EXPECT_EQ(read_file(unbounded), file_of(std::vector<int>(versions.begin() + 1, versions.end()), 203));

    // An empty file is one being created, which another writer may already be filling, so it stays.
    EXPECT_THAT(write_key(0, 0, "/var/small/new"), Fails(37, "2650-997", "sec__typedkf_v1create"));
    EXPECT_EQ(read_file("/var/small/new"), "");
}

// The room that the file system counts is not all a write's to take: blocks kept for root, blocks that a record needs
// for the file's own bookkeeping and blocks that the file does not hold, where its size counts them. Where the file
// system then refuses the write, the call changes no byte. Blocks that it has set aside are the file's, and no longer
// count against the record.
TEST(KeyFile, WhereTheFileSystemRefusesTheWriteLosesNothing) {
    constexpr const char* folder = "/var/small";
    constexpr const char* path = "/var/small/keys";
    constexpr size_t page = memory_page;
    const auto keys = [](int count) {
        std::vector<int> versions(count);
        std::iota(versions.begin(), versions.end(), 0);
        return file_of(versions, count - 1);
    };
    // The next record would end in the next block: the second, or past the twelfth of 1 KiB, where the file needs a
    // block of its own to find it.
    const std::string one_block = keys(203), twelve_blocks = keys(613);
    std::string hole_after_keys = one_block;
    hole_after_keys.resize(3 * page - 204);
    const auto no_room = Fails(21, "2650-997", path);
    const auto append = [](int number) { return [=] { return write_key(number, -1, path); }; };
    const auto remove = [] { return sec_delete_typed_key(path, 0, type, 0); };
    const auto owners_share_full = disk(folder, page, true), small_blocks = disk(folder, 1024, false);
    const auto full_memory = memory(folder, 4 * page);
    // Torn bytes of another record than the next, so that a write over them shows.
    const std::string torn_in_first_block = one_block + record(999).substr(0, 9);
    const std::string torn_past_twelve = twelve_blocks + record(613).substr(0, 3);
    const OnAFileSystem cases[] = {
        {.what = "an append by an owner who is not root, where blocks are kept for root",
         .mount = owners_share_full,
         .file = torn_in_first_block,
         .call = append(203),
         .result = no_room,
         .user = ordinary_owner},
        {.what = "a deletion by an owner who is not root, where blocks are kept for root",
         .mount = owners_share_full,
         .file = torn_in_first_block,
         .call = remove,
         .result = no_room,
         .user = ordinary_owner},
        {.what = "an append that needs a block to find its own",
         .mount = small_blocks,
         .file = torn_past_twelve,
         .call = append(613),
         .result = no_room,
         .blocks_left = 1},
        {.what = "an append that has two",
         .mount = small_blocks,
         .file = torn_past_twelve,
         .call = append(613),
         .result = Fails(0, ""),
         .after = keys(614),
         .blocks_left = 2},
        {.what = "an append that takes the last free block, once it is set aside",
         .mount = full_memory,
         .file = one_block,
         .call = append(203),
         .result = Fails(0, ""),
         .after = keys(204),
         .blocks_left = 1},
        {.what = "an append after longer remains, while another writer fills the file system once they are cut",
         .mount = full_memory,
         .file = one_block + std::string(1000, 't'),
         .call = append(203),
         .result = Fails(0, ""),
         .after = keys(204),
         .fill = Fill::at_the_cut},
        {.what = "an append after keys whose end is a hole",
         .mount = full_memory,
         .file = hole_after_keys,
         .call = append(203),
         .result = no_room,
         .hole_from = page,
         .hole_to = 3 * page},
    };
    expect_on_file_systems(folder, path, cases);
}

// A header cannot describe keys that end past 2^32 - 1.
TEST(KeyFile, KeysEndBeforeFourGibibytes) {
    constexpr uint32_t first = 0xfffffff0;
    const std::string torn = record(0).substr(0, 7);
    write_file(key_file, header(0, -1, 0, first));
    const File file{open(key_file, O_RDWR)};
    ASSERT_EQ(pwrite(file.fd(), torn.data(), torn.size(), first), ssize_t(torn.size()));
    EXPECT_THAT(write_key(0, -1), Fails(21, "2650-997", key_file));
    EXPECT_EQ(std::filesystem::file_size(key_file), first + torn.size());
    std::string end(torn.size(), '\0');
    ASSERT_EQ(pread(file.fd(), end.data(), end.size(), first), ssize_t(end.size()));
    EXPECT_EQ(end, torn);
}

TEST(KeyFile, DeletionThatFailsLosesNoOtherKey) {
    const int fd = memfd_create("keys", MFD_ALLOW_SEALING);
    std::filesystem::create_symlink("/proc/self/fd/" + std::to_string(fd), key_file);
    write_file(key_file, file_of({0, 1, 2}, 2));
    with_files_limited_to(24, [] { EXPECT_THAT(delete_key(0), Fails(23, "2650-953", "write")); });
    EXPECT_EQ(read_file(key_file), file_of({0, 1, 2}, 2));

    ASSERT_EQ(fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK), 0);
    EXPECT_THAT(delete_key(0), Fails(23, "2650-953", "ftruncate"));
    EXPECT_THAT(read_file(key_file), testing::StartsWith(file_of({1, 2}, 2)));
}

// A write that fails where nothing foretold it takes back only what it added past the end: the keys after a record
// written inside the file stay.
TEST(KeyFile, PieceWriterKeepsTheKeysAfterItsRecord) {
    const int fd = memfd_create("keys", MFD_ALLOW_SEALING);
    std::filesystem::create_symlink("/proc/self/fd/" + std::to_string(fd), key_file);
    write_file(key_file, file_of({0, 1, 2}, 2));
    ASSERT_EQ(fcntl(fd, F_ADD_SEALS, F_SEAL_WRITE), 0);
    EXPECT_THAT(write_piece_at(key_file, 24), Fails(23, "2650-953", "write"));
    EXPECT_EQ(read_file(key_file), file_of({0, 1, 2}, 2));
}

TEST(KeyFile, PieceReaderTakesALengthOfTwoToTheThirtyFirstAsDamage) {
    write_file(key_file, word(type) + word(0) + word(0x80000000) + "12345678");
    int fd = -1;
    ASSERT_EQ(sec__open_file(key_file, false, &fd), 0);
    sec_key_s key{};
    EXPECT_THAT(sec__typedkf_read_v1key(key_file, fd, &key), Fails(21, "2650-996", "sec__typedkf_read_v1key"));
    EXPECT_TRUE(is_zero(key));
    sec__close_file(&fd);
}

// The address sanitizer's build shows that what is zeroed has been freed.
TEST(KeyFile, HelpersOfCommandsReleaseWhatTheyAreGiven) {
    write_file(key_file, file_of({0, 1}, 1));
    for (const auto clean_up : {sec__thread_cleanup_rofile, sec__thread_cleanup_rwfile}) {
        int fd = -1;
        ASSERT_EQ(sec__open_file(key_file, false, &fd), 0);
        EXPECT_EQ(sec__readlock_file(fd, "me"), 0);
        EXPECT_THAT(sec__writelock_file(fd, "me"), Fails(23, "2650-953", "fcntl(F_WRLCK)"));
        sec_tkfhdr_s found;
        sec_key_s keys[2] = {};
        EXPECT_EQ(sec__typedkf_read_hdr(key_file, fd, &found), 0);
        for (sec_key_s& key : keys) EXPECT_EQ(sec__typedkf_read_v1key(key_file, fd, &key), 0);
        sec__typedkf_free_list(keys, sizeof keys);
        EXPECT_TRUE(is_zero(keys[0]) && is_zero(keys[1]));
        clean_up(&fd);
        EXPECT_EQ(fd, -1);
    }
    sec_buffer_s buffer{4, strdup("key")};
    sec__thread_cleanup_buffer(&buffer);
    EXPECT_EQ(buffer.value, nullptr);
}

}  // namespace
}  // namespace qz::test
