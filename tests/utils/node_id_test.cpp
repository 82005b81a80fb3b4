// The node identifier's two files.

#include <gmock/gmock.h>

#include <filesystem>

#include "tests/support/errors.h"
#include "tests/support/node.h"
#include "tests/support/obstacles.h"

namespace qz::test {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

const char* const primary = primary_node_id_path;
const char* const secondary = secondary_node_id_path;

const std::string comment =
    "\n# This first line of this file contains the MIVO node id of this\n# machine.  Please do not delete or modify "
    "it.\n";

TEST(NodeId, IsSetOnceUnlessForced) {
    qz_uint64_t set = 0, read = 1;
    EXPECT_EQ(ob_get_node_id_1(&read), 27);
    EXPECT_EQ(read, 1U);
    EXPECT_EQ(current_message_number(), 36);
    EXPECT_STREQ(current_error()->ob_msg_cat, "qz_ob.cat");

    ASSERT_EQ(ob_set_node_id_1(0, &set), 0);
    EXPECT_EQ(current_error_id(), 0);
    const qz_uint64_t big_endian = __builtin_bswap64(set);
    for (const char* path : {primary, secondary}) EXPECT_EQ(read_file(path), to_hex(&big_endian, 8) + "\n" + comment);

    fs::remove(primary);
    EXPECT_EQ(ob_set_node_id_1(0, nullptr), 26);
    EXPECT_EQ(current_message_number(), 35);
    EXPECT_FALSE(fs::exists(primary));
    EXPECT_EQ(ob_get_hwid_1(&read), 0);
    EXPECT_EQ(read, set);

    EXPECT_EQ(ob_set_node_id_1(1, nullptr), 0);
    EXPECT_EQ(ob_get_node_id_1(&read), 0);
    EXPECT_NE(read, set);
}

TEST(NodeId, LostCopyIsRepaired) {
    for (const char* lost : {primary, secondary}) {
        write_node_id(0xAB);
        fs::remove(lost);
        set_stale_error();
        qz_uint64_t id = 0;
        EXPECT_EQ(ob_get_node_id_1(&id), 0);
        EXPECT_EQ(id, 0xABU);
        EXPECT_EQ(current_error_id(), 0);
        EXPECT_EQ(read_file(lost), "00000000000000ab\n" + comment);
    }
}

TEST(NodeId, IsReadThoughItsRepairFails) {
    write_node_id(0xAB);
    ob_node_id_file_scndary = "/var/nowhere/id";
    qz_uint64_t id = 0;
    EXPECT_EQ(ob_get_node_id_1(&id), 0);
    EXPECT_EQ(id, 0xABU);
    EXPECT_EQ(current_error_id(), 0);
}

TEST(NodeId, CopiesMustBeWellFormedAndAgree) {
    const struct {
        std::string contents;
        int error, message;
    } cases[] = {
        {"0000000000ABCDEF\nanything", 0},
        {"  +0x00000abcdef\n", 0},
        {"0000000000abcdee\n", 28, 37},
        {"ffffffffffffffff\n", 29, 40},
        {"000000000abcdef\n\n", 29, 40},
        {"00000000000abcdef", 29, 40},
        {"0000000000abcdef", 29, 40},
        {"0000000000abcdeg\n", 29, 40},
        {"%s%n", 29, 40},
        {"", 29, 40},
    };
    for (const char* path : {primary, secondary}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.contents);
            write_node_id(0xABCDEF);
            write_file(path, c.contents);
            qz_uint64_t id = 0;
            EXPECT_EQ(ob_get_node_id_1(&id), c.error);
            EXPECT_EQ(id, c.error ? 0 : 0xABCDEF);
            EXPECT_EQ(read_file(path), c.contents);
            if (c.error == 0) continue;
            EXPECT_EQ(current_message_number(), c.message);
            if (c.error == 28) continue;
            EXPECT_THAT(current_message(), testing::AllOf(HasSubstr(path), HasSubstr('"' + c.contents + '"')));
        }
    }
}

TEST(NodeId, NamesTheCallThatFailedAndLeavesNoCopyBehind) {
    mount_small_file_system("/var/tmp/full", 4096);
    write_file("/var/tmp/full/filler", std::string(4096, 'x'));
    const struct {
        const char** variable;
        const char* path;
        bool sets;
        std::string call;
        int code;
    } cases[] = {
        {&ob_node_id_lock_file, "/var/nowhere/lock", false, "open()", ENOENT},
        {&ob_node_id_file_scndary, "/var/tmp/full/filler/id", false, "open()", ENOTDIR},
        {&ob_node_id_file_scndary, "/var/tmp", false, "read()", EISDIR},
        {&ob_node_id_file_scndary, "/var/tmp/full/filler/id", true, "stat()", ENOTDIR},
        {&ob_node_id_file_scndary, "/var/tmp", true, "unlink()", EISDIR},
        {&ob_node_id_file_scndary, "/var/nowhere/id", true, "open()", ENOENT},
        {&ob_node_id_file_scndary, "/var/tmp/full/id", true, "write()", ENOSPC},
    };
    for (const auto& c : cases) {
        const char* const usual = std::exchange(*c.variable, c.path);
        qz_uint64_t id = 0;
        EXPECT_EQ(c.sets ? ob_set_node_id_1(1, &id) : ob_get_node_id_1(&id), 29);
        EXPECT_EQ(current_message(), "2641-038 An unexpected error occurred calling " + c.call + " on node id file " +
                                         c.path + "; error code: " + std::to_string(c.code) + ".\n");
        EXPECT_EQ(id, 0U);
        EXPECT_FALSE(fs::exists(primary));
        *c.variable = usual;
    }
    EXPECT_FALSE(fs::exists("/var/tmp/full/id"));
}

TEST(NodeId, NeedsItsWholeLineWrittenButNotItsComment) {
    const auto set_with_room_for = [](rlim_t bytes) {
        const FileSizeLimit limit{bytes};
        return ob_set_node_id_1(0, nullptr);
    };
    EXPECT_EQ(set_with_room_for(16), 29);
    EXPECT_THAT(current_message(), HasSubstr("write() on node id file /etc/qz_node_id; error code: 0."));
    EXPECT_FALSE(fs::exists(primary));
    EXPECT_EQ(set_with_room_for(17), 0);
    EXPECT_EQ(read_file(secondary).size(), 17U);
}

}  // namespace
}  // namespace qz::test
