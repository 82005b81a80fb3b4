// The node identifier's two files.

#include <gmock/gmock.h>

#include <filesystem>
#include <optional>

#include "tests/support/errors.h"
#include "tests/support/node.h"
#include "tests/support/obstacles.h"

namespace qz::test {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

const char* const primary = primary_node_id_path;
const char* const secondary = secondary_node_id_path;

// Starts with a newline, so a blank line follows the identifier's. Together with that line of 17
// bytes a complete file has 130.
const std::string comment =
    "\n# This first line of this file contains the MIVO node id of this\n# machine.  Please do not delete or modify "
    "it.\n";

TEST(NodeId, IsSetOnceUnlessForced) {
    qz_uint64_t set = 0, read = 1;
    // Without an identifier the result is 27 and the caller's variable keeps its value, here 1.
    EXPECT_EQ(ob_get_node_id_1(&read), 27);
    EXPECT_EQ(read, 1U);
    EXPECT_EQ(current_message_number(), 36);
    EXPECT_STREQ(current_error()->ob_msg_cat, "qz_ob.cat");

    // Neither holds an identifier: the zeros are what a file system that saved the size before the data leaves.
    write_file(primary, "");
    // As long as a complete file, but all zeros. It counts as having no identifier, so the set
    // below goes ahead unforced.
    write_file(secondary, std::string(comment.size() + 17, '\0'));
    ASSERT_EQ(ob_set_node_id_1(0, &set), 0);
    EXPECT_EQ(current_error_id(), 0);
    // The file shows the most significant digit first. Swapping the bytes lets to_hex, which
    // follows memory order, produce that on a little-endian machine.
    const qz_uint64_t big_endian = __builtin_bswap64(set);
    for (const char* path : {primary, secondary}) EXPECT_EQ(read_file(path), to_hex(&big_endian, 8) + "\n" + comment);

    fs::remove(primary);
    // One remaining copy is enough to refuse with 26, and the refusal does not restore the missing
    // one.
    EXPECT_EQ(ob_set_node_id_1(0, nullptr), 26);
    EXPECT_EQ(current_message_number(), 35);
    EXPECT_FALSE(fs::exists(primary));
    // Gives the same identifier as the node's, and finds it although the primary is gone.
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
        // A read that succeeds must also clear an earlier error, even when it had a copy to
        // repair.
        set_stale_error();
        qz_uint64_t id = 0;
        EXPECT_EQ(ob_get_node_id_1(&id), 0);
        EXPECT_EQ(id, 0xABU);
        EXPECT_EQ(current_error_id(), 0);
        // The whole file is written again, comment included, and not just its first line.
        EXPECT_EQ(read_file(lost), "00000000000000ab\n" + comment);
    }
}

TEST(NodeId, IsReadThoughItsRepairFails) {
    write_node_id(0xAB);
    // In a folder that does not exist the copy is missing and cannot be created either.
    ob_node_id_file_scndary = "/var/nowhere/id";
    qz_uint64_t id = 0;
    EXPECT_EQ(ob_get_node_id_1(&id), 0);
    EXPECT_EQ(id, 0xABU);
    // The repair is extra work: its failure must not show in the result or stay behind as the
    // current error.
    EXPECT_EQ(current_error_id(), 0);
}

const std::string good_line = "0000000000abcdef\n";

// Writes each copy that has contents, and removes the other.
void lay_copies(const std::optional<std::string>& primary_contents,
                const std::optional<std::string>& secondary_contents) {
    for (const auto& [path, contents] : {std::pair{primary, primary_contents}, {secondary, secondary_contents}}) {
        // Removed first, so that a copy without contents is really absent and not left from the
        // previous case.
        fs::remove(path);
        if (contents) write_file(path, *contents);
    }
}

// A copy that is corrupt or absent beside a valid one, as an interrupted write leaves it, is rewritten from that one.
TEST(NodeId, CopiesMustBeWellFormedAndAgree) {
    // A line is 16 characters and a newline. Capitals, blanks, a sign and 0x are accepted within
    // the 16, and such a file is left as it is. Fifteen digits, seventeen, a missing newline or
    // all ones make it corrupt. Another valid identifier is a conflict (28), where neither copy
    // can be preferred.
    const struct {
        std::string contents;
        int error;
        bool rewritten;
    } cases[] = {
        {"0000000000ABCDEF\nanything", 0, false},
        {"  +0x00000abcdef\n", 0, false},
        {"0000000000abcdee\n", 28, false},
        {"ffffffffffffffff\n", 0, true},
        {"000000000abcdef\n\n", 0, true},
        {"00000000000abcdef", 0, true},
        {"0000000000abcdef", 0, true},
        {"0000000000abcdeg\n", 0, true},
        {"%s%n", 0, true},
        {"0", 0, true},
        {"", 0, true},
    };
    for (const char* path : {primary, secondary}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.contents);
            write_node_id(0xABCDEF);
            write_file(path, c.contents);
            qz_uint64_t id = 0;
            EXPECT_EQ(ob_get_node_id_1(&id), c.error);
            // On a conflict the caller's variable stays at 0 and gets neither of the two values.
            EXPECT_EQ(id, c.error ? 0 : 0xABCDEF);
            // A copy that is valid or in conflict must keep its bytes; rewriting it would destroy
            // what a person needs to settle the matter.
            EXPECT_EQ(read_file(path), c.rewritten ? good_line + comment : c.contents);
            if (c.error) {
                EXPECT_EQ(current_message_number(), 37);
            }
        }
    }
}

TEST(NodeId, WithoutAValidCopyNamesTheFirstCorruptOne) {
    const std::optional<std::string> missing;
    // The secondary comes first in each row because it is the one named when both are corrupt. An
    // empty or zero-filled copy counts as missing, so beside it the corrupt primary is named, and
    // two of them give 27 instead of 29.
    const struct {
        std::optional<std::string> secondary_contents, primary_contents;
        int error;
        const char* named;
    } cases[] = {
        {"0000000000abcdeg\n", missing, 29, secondary},
        {missing, "ffffffffffffffff\n", 29, primary},
        {"short", "%s%n", 29, secondary},
        {"", "0000000000abcdef", 29, primary},
        {"", "", 27, nullptr},
        {missing, "", 27, nullptr},
        {std::string(17, '\0'), std::string(130, '\0'), 27, nullptr},
    };
    for (const auto& c : cases) {
        lay_copies(c.primary_contents, c.secondary_contents);
        qz_uint64_t id = 0;
        EXPECT_EQ(ob_get_node_id_1(&id), c.error);
        EXPECT_EQ(id, 0U);
        if (c.named) {
            const std::string& contents = *(c.named == primary ? c.primary_contents : c.secondary_contents);
            // The contents must appear exactly as they stand in the file, in quotes, including a
            // line that is too short.
            EXPECT_THAT(current_message(), testing::AllOf(HasSubstr(c.named), HasSubstr('"' + contents + '"')));
        } else {
            EXPECT_EQ(current_message_number(), 36);
        }
        // Reading without a valid copy must neither create nor change a file, so the evidence
        // stays.
        EXPECT_EQ(fs::exists(secondary), c.secondary_contents.has_value());
        if (c.secondary_contents) {
            EXPECT_EQ(read_file(secondary), *c.secondary_contents);
        }
    }
}

TEST(NodeId, ForcedSetReplacesWhateverCopiesThereAre) {
    const std::optional<std::string> missing;
    // All 25 pairs are tried, among them two valid copies that disagree, which a read alone
    // refuses.
    const std::optional<std::string> states[] = {missing, "", "garbage", good_line, "0000000000abcdee\n"};
    for (const auto& primary_contents : states) {
        for (const auto& secondary_contents : states) {
            lay_copies(primary_contents, secondary_contents);
            qz_uint64_t set = 0, read = 0;
            ASSERT_EQ(ob_set_node_id_1(1, &set), 0);
            // The literal's size counts its terminator: 16 digits, a newline and the zero make 18
            // bytes.
            char line[sizeof "0123456789abcdef\n"];
            snprintf(line, sizeof line, "%016" PRIx64 "\n", set);
            for (const char* path : {primary, secondary}) EXPECT_EQ(read_file(path), line + comment);
            EXPECT_EQ(ob_get_node_id_1(&read), 0);
            EXPECT_EQ(read, set);
        }
    }
}

TEST(NodeId, NamesTheCallThatFailed) {
    mount_small_file_system("/var/tmp/full", 4096);
    // The filler takes the space, so a new file can still be created there but not written. It
    // also serves as a path component that is not a folder, for ENOTDIR.
    write_file("/var/tmp/full/filler", std::string(4096, 'x'));
    // The two sets double as the force argument of ob_set_node_id_1; -1 marks a read.
    constexpr int get = -1, first_set = 0, forced_set = 1;
    const struct {
        const char** variable;
        const char* path;
        int call_made;
        std::string call;
        int code;
        bool primary_written;
    } cases[] = {
        {&ob_node_id_lock_file, "/var/nowhere/lock", get, "open()", ENOENT},
        {&ob_node_id_file_scndary, "/var/tmp/full/filler/id", get, "open()", ENOTDIR},
        {&ob_node_id_file_scndary, "/var/tmp", get, "open()", ENXIO},
        {&ob_node_id_file_scndary, "/var/tmp/full/filler/id", first_set, "stat()", ENOTDIR},
        {&ob_node_id_file_scndary, "/var/tmp", forced_set, "open()", ENXIO},
        // The new identifier already stands in the first copy; the next read gives it.
        {&ob_node_id_file_scndary, "/var/nowhere/id", forced_set, "open()", ENOENT, true},
        {&ob_node_id_file_scndary, "/var/tmp/full/id", forced_set, "write()", ENOSPC, true},
    };
    for (const auto& c : cases) {
        // Points the library at the bad path and keeps the usual one, which has to be put back
        // before the next case.
        const char* const usual = std::exchange(*c.variable, c.path);
        qz_uint64_t id = 0;
        EXPECT_EQ(c.call_made == get ? ob_get_node_id_1(&id) : ob_set_node_id_1(c.call_made, &id), 29);
        EXPECT_EQ(current_message(), "2641-038 An unexpected error occurred calling " + c.call + " on node id file " +
                                         c.path + "; error code: " + std::to_string(c.code) + ".\n");
        EXPECT_EQ(id, 0U);
        // Rows that leave the last member out mean false. Where it is true, the call reports 29
        // although the first copy was written.
        EXPECT_EQ(fs::exists(primary), c.primary_written);
        // The primary written by a forced set would otherwise be found by the next case.
        fs::remove(primary);
        *c.variable = usual;
    }
    // The copy that was created but could not be filled is removed again.
    EXPECT_FALSE(fs::exists("/var/tmp/full/id"));
}

TEST(NodeId, NeedsItsWholeLineWrittenButNotItsComment) {
    const auto set_with_room_for = [](rlim_t bytes) {
        // The limit must last until the set has returned; its scope ends with this function.
        const FileSizeLimit limit{bytes};
        return ob_set_node_id_1(0, nullptr);
    };
    // 16 bytes hold the digits but not the newline, without which a line is not valid. A write cut
    // short sets no errno, hence the code 0 in the message.
    EXPECT_EQ(set_with_room_for(16), 29);
    EXPECT_THAT(current_message(), HasSubstr("write() on node id file /etc/qz_node_id; error code: 0."));
    EXPECT_FALSE(fs::exists(primary));
    // 17 bytes hold the line exactly. The comment is lost in both copies, and the set still
    // succeeds.
    EXPECT_EQ(set_with_room_for(17), 0);
    EXPECT_EQ(read_file(secondary).size(), 17U);
}

}  // namespace
}  // namespace qz::test
