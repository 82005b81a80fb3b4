// Generated resource identifiers and their text form.

#include <gmock/gmock.h>

#include <chrono>
#include <filesystem>

#include "tests/support/child.h"
#include "tests/support/errors.h"
#include "tests/support/node.h"

namespace qz::test {
namespace {

using testing::ElementsAre;

// The two halves differ, so swapped words would show, and the top bit is clear, so it can't pass
// for a pseudo node.
constexpr uint64_t this_node = 0x1111111122222222;
constexpr uint64_t pseudo_mark = 1ULL << 63;

// Widened before the shift, since shifting a 32-bit value by 32 is undefined.
uint64_t node_of(const qz_resource_id_t& id) { return uint64_t{id.id1} << 32 | id.id2; }
uint64_t stamp_of(const qz_resource_id_t& id) { return uint64_t{id.id3} << 32 | id.id4; }
uint64_t now() { return std::chrono::nanoseconds{std::chrono::system_clock::now().time_since_epoch()}.count(); }

// Parses text from a buffer of just its own size. Full-length text of 22 characters gets no
// terminator, so the parser must stop by count; shorter text gets one to stop at.
std::pair<uint64_t, uint64_t> decoded(std::string_view text) {
    std::vector<char> exact(text.begin(), text.end());
    if (text.size() < 22) exact.push_back('\0');
    qz_resource_id_t id;
    ob_rsrc_id_from_string_1(&id, exact.data());
    return {node_of(id), stamp_of(id)};
}

TEST(ResourceId, HasATextForm) {
    // The text is the 128-bit number in base 64, high digit first: 0-9, A-Z, a-z, ~ and _ stand
    // for 0 to 63. So 0xF8A = 62 * 64 + 10 gives "~A". Twenty-two digits hold 132 bits, which
    // leaves two bits for the first digit, at most 3.
    const std::pair<qz_resource_id_t, const char*> cases[] = {
        {{0, 0, 0, 0}, "0000000000000000000000"},
        {{0, 1, 0, 0}, "00000000000G0000000000"},
        {{0, 0, 0, 1}, "0000000000000000000001"},
        {{0x80000000, 4, 0x10000000, 0xF8A}, "20000000001100000000~A"},
        {{~0U, ~0U, ~0U, ~0U}, "3_____________________"},
        {{0, 0, 0, 36 * 64 + 61}, "00000000000000000000az"}};
    for (const auto& [id, text] : cases) {
        // Room for 22 digits and the terminator, filled with a non-zero character so that the
        // terminator must come from the call.
        std::vector<char> written(23, '?');
        ob_rsrc_id_to_string_1(id, written.data());
        EXPECT_STREQ(written.data(), text);
        EXPECT_EQ(decoded(text), std::pair(node_of(id), stamp_of(id)));
    }
    // The first digit keeps only its low two bits, 7 & 3 = 3, and a character outside the alphabet
    // counts as 0.
    EXPECT_EQ(decoded("71234567890!abcdefghij"), decoded("312345678900abcdefghij"));
    // Digits missing at the end count as zeros, so short text is filled up on the right.
    EXPECT_EQ(decoded("12"), decoded("1200000000000000000000"));
}

TEST(ResourceId, CarriesTheNodeAndARisingTimeStamp) {
    write_node_id(this_node);
    write_current_cluster({});
    std::vector<qz_resource_id_t> ids(1001);
    set_stale_error();
    // Cut to a whole microsecond, because a stamp of that precision could otherwise seem older
    // than the call.
    const uint64_t before = now() / 1000 * 1000;
    ASSERT_EQ(ob_gen_rsrc_ids_1(ids.data(), 1000), 0);
    EXPECT_EQ(current_error_id(), 0);
    write_node_id(5);  // read only once
    ASSERT_EQ(ob_gen_rsrc_ids_1(&ids.back(), 1), 0);

    uint64_t earliest = before;
    for (const auto& id : ids) {
        ASSERT_EQ(node_of(id), this_node);
        ASSERT_GE(stamp_of(id), earliest);
        // Stamps lie at least 1000 ns apart, also across the two calls. After the loop this is the
        // end of the last stamp's microsecond, which must have passed: the generator may not run
        // ahead of the clock.
        earliest = stamp_of(id) + 1000;
    }
    EXPECT_LE(earliest, now());

    // A count of zero succeeds without an array.
    EXPECT_EQ(ob_gen_rsrc_ids_1(nullptr, 0), 0);
    EXPECT_EQ(ob_gen_rsrc_ids_for_specified_node_1(77, ids.data(), 1), 0);
    EXPECT_EQ(node_of(ids[0]), 77U);
}

TEST(ResourceId, IsOnThePseudoNodeThatTheClusterNames) {
    // The twelfth digit covers bits 60 to 65 of the identifier, so 8 sets bit 63, the stamp's
    // mark, and 7 sets only the bits below it. A marked cluster supplies the upper node word,
    // 0x80000000, while the lower stays this node's; the name IW keeps the node's own.
    const struct {
        Cluster cluster;
        uint64_t node;
    } cases[] = {
        {{"20000000000800000000AB", "marked"}, 0x8000000022222222},
        {{"200000000008", "short"}, 0x8000000022222222},
        {{"20000000000700000000AB", "unmarked"}, this_node},
        {{"20000000000800000000AB", "IW"}, this_node},
    };
    write_node_id(this_node);
    for (const auto& c : cases) {
        write_current_cluster(c.cluster);
        const auto generate = [&] {
            qz_resource_id_t id;
            ASSERT_EQ(ob_gen_rsrc_ids_with_icid_1(&id, 1), 0);
            EXPECT_EQ(node_of(id), c.node);
            EXPECT_EQ(stamp_of(id) >= pseudo_mark, c.node != this_node);
        };
        // A child for each case, since what the generator has read once would otherwise carry over
        // to the next cluster.
        EXPECT_EQ(in_child(generate), 0) << c.cluster.name;
    }
}

TEST(ResourceId, GoesIntoAHandleOnAPseudoNode) {
    write_node_id(this_node);
    write_current_cluster({});
    qz_resource_handle_t given, random;
    qz_uint32_t icid = 0;
    ASSERT_EQ(ob_mk_resource_handle_icid_1(0xC123, 0, &given), 0);
    ASSERT_EQ(ob_mk_resource_handle_pd_1(7, &icid, &random), 0);
    // Of 0xC123 the top bits give way to the node identifier flag 0x2000, and the location is
    // 0xFFFF. The given icid, 0, becomes the upper node word.
    EXPECT_THAT((std::vector{given.header, given.id.id1, given.id.id2}), ElementsAre(0x2123FFFF, 0, 0x22222222));
    EXPECT_THAT((std::vector{random.header, random.id.id1, random.id.id2}), ElementsAre(0x2007FFFF, icid, 0x22222222));
    EXPECT_GT(stamp_of(given.id), pseudo_mark);
    EXPECT_GT(stamp_of(random.id), stamp_of(given.id));
}

// The steps build on each other: each removes one obstacle, and the next call must get as far as
// the following one.
TEST(ResourceId, SetUpIsTriedAgainUntilItSucceeds) {
    qz_resource_handle_t handle{};
    qz_uint32_t icid = 0;
    const auto make = [&] { return ob_mk_resource_handle_pd_1(1, &icid, &handle); };
    std::filesystem::remove("/var/qz/lck");
    EXPECT_EQ(make(), 1);
    EXPECT_EQ(current_message(), "Error creating the global lock file for UUIDs. errno=2\n");
    // Succeeds and clears the error although the folder is still missing.
    EXPECT_EQ(ob_gen_rsrc_ids_init_1(), 0);
    EXPECT_EQ(current_error_id(), 0);

    std::filesystem::create_directory("/var/qz/lck");
    EXPECT_EQ(make(), 27);
    write_node_id(this_node);
    EXPECT_EQ(make(), 1);
    EXPECT_EQ(current_message(), "Invalid current cluster pointer \n");
    // The failed calls left both outputs at their initial zero.
    EXPECT_EQ(handle.header + icid, 0U);
    write_current_cluster({});
    EXPECT_EQ(make(), 0);

    // Set-up is done by now, so this failure shows that a later call needs the existing file and
    // doesn't create it anew.
    std::filesystem::remove("/var/qz/lck/ids.lock");
    EXPECT_EQ(make(), 1);
    EXPECT_EQ(current_message(), "Error accessing the global lock file for UUIDs. errno=2\n");
}

}  // namespace
}  // namespace qz::test
