/*
 * Feeds the client's adapter table from a scripted peer and checks what lookups by address and by
 * member return. A configuration comes in three packages, the network names first and the adapter
 * entries in the other two. New network names count at once, but new adapters replace the old ones
 * only when the third package arrives. Results are compared as one line holding the return code,
 * the node and three names.
 */
#include "tests/groups/fixture.h"
#include "tests/support/allocations.h"

namespace qz::test {
namespace {

// Of three packages.
Notice networks(int names, int name_width, const std::string& data) {
    // The data is `names` names of name_width bytes, then a single type of 4 bytes. With 2 and 5
    // that is "net" padded to 5, "whole" and "eth0", and both networks show the type eth0.
    return {101, u32({0, 0, 0, 3, 1, 0, 0, names, 1, name_width, 4}) + data};
}

Notice entries(int configuration, int package, int count, const std::string& data) {
    return {101, u32({2, 5, 0, 3, package, count, configuration, 0, 0, 0, 0}) + data};
}

// The "!!" directly follows the 16 bytes of the name, so a name that fills them all would show it
// if it were read too far.
std::string adapter(int64_t address, int node, const std::string& name, int network = 0, int configured = 1) {
    return u32({address}) + u16({node, configured, 1}) + padded(name, 16) + "!!" + u32({network, 0});
}

std::string shown(pe_gs_rc_t rc, const pe_gs_adapter_info& info) {
    std::string text = std::to_string(rc) + " " + std::to_string(info.node_number);
    for (const char* name : {info.interface_name, info.hb_network_name, info.hb_network_type})
        text += " " + std::string{name ? name : "-"};
    return text;
}

// The preset "old" tells names that the call left alone from names it set to null, which are shown
// as "-".
std::string look_up(uint32_t address) {
    pe_gs_adapter_info info{.ip_addr = {address}, .hb_network_name = "old", .hb_network_type = "old"};
    return shown(pe_gs_get_adapter_info(&info), info);
}

struct Adapters : Unconnected {
    void connect(int version = 14) {
        reconnect(
            {.version = version, .control = PE_GS_ENABLE_ADAPTER_INFO},
            small_message(100, greeting()) + peer.framed(networks(2, 5, padded("net", 5) + "wholeeth0")) +
                peer.framed(entries(0, 2, 2, adapter(0xf0000000, 3, "sixteen_letters_", 1) + adapter(20, 2, "en0"))) +
                peer.framed(
                    entries(0, 3, 3, adapter(30, 4, "off", 0, 0) + adapter(10, 1, "en0") + adapter(40, 5, "en2", 2))));
    }
};

TEST_F(Adapters, AreFoundByAddress) {
    reconnect();
    EXPECT_EQ(look_up(10), "1 0 - old old");
    connect();
    EXPECT_EQ(look_up(10), "0 1 en0 net eth0");
    EXPECT_EQ(look_up(0xf0000000), "0 3 sixteen_letters_ whole eth0");
    // Network 2 lies past the two known names (0 and 1), so the code is 28 although node and
    // interface are filled in.
    EXPECT_EQ(look_up(40), "28 5 en2 old old");
    // 9 and 0xf0000001 lie just outside the lowest and highest address, and 30 is in the table but
    // not configured.
    for (const uint32_t address : {9U, 30U, 0xf0000001U}) EXPECT_EQ(look_up(address), "28 -1 - - -");
    connect(9);
    EXPECT_EQ(look_up(20), "0 2 en0 old old");
    EXPECT_EQ(look_up(30), "28 -1 - old old");
}

TEST_F(Adapters, AreReplacedAsAWholeAndTheirNamesStay) {
    connect();
    pe_gs_adapter_info first{.ip_addr = {10}}, second{.ip_addr = {20}};
    ASSERT_EQ(pe_gs_get_adapter_info(&first) | pe_gs_get_adapter_info(&second), 0U);
    // The same pointer, not just equal text: adapters with equal names share one string.
    EXPECT_EQ(first.interface_name, second.interface_name);

    // The third package of this configuration never comes, so address 50 must never be found.
    peer.tell(entries(1, 2, 1, adapter(50, 6, "abandoned")));
    peer.tell(networks(1, 3, "newring"));
    peer.tell(entries(2, 2, 1, adapter(60, 7, "en6")));
    EXPECT_EQ(look_up(10), "0 1 en0 new ring");
    EXPECT_EQ(look_up(60), "28 -1 - - -");
    // An empty last package still completes the set, which makes 60 visible and drops 10.
    peer.tell(entries(2, 3, 0, ""));
    EXPECT_EQ(look_up(60), "0 7 en6 new ring");
    for (const uint32_t address : {10, 50}) EXPECT_EQ(look_up(address), "28 -1 - - -");

    reconnect();
    EXPECT_EQ(look_up(60), "1 0 - old old");
    // The names handed out earlier must stay readable after the table was replaced and the
    // connection closed.
    EXPECT_EQ(shown(0, first), "0 1 en0 net eth0");
}

TEST_F(Adapters, OutlastPackagesThatCannotBeStored) {
    connect();
    // In turn: a negative count, a negative width, 7 bytes where 4 + 4 are needed, a product of
    // 2^32 that would be 0 in 32 bits, a negative entry count, two entries announced but one sent,
    // and a header cut short.
    for (const Notice& notice : {networks(-1, 0, "eth0"), networks(1, -4, "eth0"), networks(1, 4, "net0eth"),
                                 networks(0x10000, 0x10000, "eth0"), entries(1, 3, -1, ""),
                                 entries(1, 3, 2, adapter(1, 1, "one")), Notice{101, u32({0, 0, 0, 3, 3})}})
        expect_refusal([&] { return peer.tell(notice); }, PE_GS_OK, "2520-013");
    EXPECT_EQ(look_up(10), "0 1 en0 net eth0");

    // The first allocation is the message's own.
    const auto store_without_memory = [&](const Notice& notice) {
        peer.send(notice);
        // Makes the second allocation fail, which is the first one made for storing the package.
        watch_allocations(2);
        const pe_gs_rc_t rc = pe_gs_dispatch(PE_GS_NON_BLOCKING);
        stop_watching_allocations();
        EXPECT_EQ(std::pair(rc, errno), std::pair(5U, -1));
    };
    store_without_memory(entries(1, 3, 1, adapter(1, 1, "one")));
    EXPECT_EQ(look_up(10), "0 1 en0 net eth0");
    store_without_memory(networks(1, 3, "newring"));
    // Failed entries leave the old table whole, but failed networks lose the old names too: the
    // adapter is found without its network, hence 28.
    EXPECT_EQ(look_up(10), "28 1 en0 old old");
}

TEST_F(Adapters, AreFoundByMember) {
    connect();
    const pe_gs_token_t token = peer.admit_subscriber("allAdapterMembership"),
                        other = peer.admit_subscriber("enMembership", 64);
    // Three members but only two addresses, 10 and 20: member 5 is second and gets 20, while
    // member 6 has none and counts as no member.
    peer.tell(subscription(
        token, 72,
        field(16, providers({4, 5, 6})) + field(4096, u32({0, 0})) + field(16384, u32({0, 0, 2, 4, 10, 20}))));
    const pe_gs_provider_t second{.gs_parts = {5, 7}}, without_address{.gs_parts = {6, 7}};
    pe_gs_adapter_info info{};
    EXPECT_EQ(shown(pe_gs_get_adapter_info_by_id(token, &second, &info), info), "0 2 en0 net eth0");
    EXPECT_EQ(std::tie(info.ip_addr.ip4, info.gs_member_id.gs_provider_id), std::tuple(20U, second.gs_provider_id));

    pe_gs_ip_addr address{.ip6 = {1, 1, 1, 1, 1}};
    EXPECT_EQ(pe_gs_get_ipaddr_by_id(token, &second, &address), PE_GS_OK);
    // The 1 in ip6[4] must survive, since an IPv4 address may not write beyond its own bytes.
    EXPECT_EQ(std::tie(address.ip4, address.ip6[4]), std::tuple(20U, 1));
    EXPECT_EQ(pe_gs_get_ipaddr_by_id(token, &without_address, &address), PE_GS_NOT_A_MEMBER);
    EXPECT_EQ(pe_gs_get_ipaddr_by_id(other, &second, &address), PE_GS_NOT_OK);
    EXPECT_EQ(pe_gs_get_ipaddr_by_id(token, nullptr, &address), PE_GS_NOT_OK);
    EXPECT_EQ(pe_gs_get_adapter_info_by_id(99, &second, &info), PE_GS_BAD_MEMBER_TOKEN);
    pe_gs_quit();
    EXPECT_STREQ(info.gs_group_name, "allAdapterMembership");
}

}  // namespace
}  // namespace qz::test
