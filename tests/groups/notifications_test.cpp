#include "tests/groups/fixture.h"
#include "tests/support/allocations.h"

namespace qz::test {
namespace {

// Token 0 is a provider's, 1 a subscriber's, and 2 that of a subscriber to the adapters.
struct Notifications : Connected {
    void SetUp() override {
        Connected::SetUp();
        const std::vector tokens{peer.admit(), peer.admit_subscriber(), peer.admit_subscriber("allAdapterMembership")};
        ASSERT_THAT(tokens, ElementsAre(0, 1, 2));
    }
};

struct Case {
    Notice notice;
    std::string line;  // empty when no callback is due
};

const std::string full_name(32, 'n');
const std::string attributes = u16({5, 7}) + u32({6}) + u16({3, 2, 1, 3, 4, 40, 50, 1}) + full_name + padded("src", 32);
const std::string shown_attributes = "(5 6 7 3 2 1 3 4 40 50 '" + full_name + "' 'src' ";
const std::string head = u32({0, 11, 12}) + provider(1) + u32({2}) + u16({30, 0});
const std::string special = field(4096, u32({24, 3}));

std::string aliases(int id, int count, int size, const std::string& entries) {
    return field(id, u32({0, 0, count, size}) + entries);
}

// Each may rest on those before it.
const std::vector<Case> stream = {
    {protocol(4, 0, 5, "", 32 | 256 | 8192), "approved 0 STATE_CHANGE"},
    {protocol(3, 0, 4,
              field(1, u32({13, 14})) + field(2, u16({2, 3})) + field(4, provider(9)) + field(8, u32({513})) +
                  field(256, counted("now")) + field(16, providers({1, 8, 9})) + field(32, providers({8})) +
                  field(64, u32({1, 8, 77})) + field(128, u32({2}) + counted("f")) + field(512, counted("next!")) +
                  field(1024, counted("")) + field(2048, counted("hi")) + field(8192, attributes) +
                  field(65536, u16({4, 4})),
              0, 64),
     "vote 0 EXPEL summary=64 phases=2 phase=3 by=9/7 changed=513 current=[1/7 8/7 9/7] changing=[8/7] leave=[8:77] "
     "expel=(2 1 'f') state='now' proposed='next!' source='' message='hi' attributes=" +
         shown_attributes + "1) limit=30"},
    {protocol(5, 0, 4, field(256, counted("a longer state")), 0x7f0 | 8192 | 1 << 17),
     "rejected 0 EXPEL current=[1/7 8/7 9/7] changing=[8/7] leave=[8:77] expel=(2 1 'f') state='a longer state' "
     "proposed='next!' source='' attributes=" +
         shown_attributes + "1)"},
    {protocol(4, 0, 5, field(16, providers({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13})) + field(16, providers({}))),
     "approved 0 STATE_CHANGE current=[]"},
    // A protocol's field is as long as its counts say, a subscription's as its header does.
    {protocol(4, 0, 5, u32({256, -8}) + counted("a") + u32({512, 999}) + counted("b")),
     "approved 0 STATE_CHANGE state='a' proposed='b'"},
    {subscription(1, 11, field(256, counted("s") + "spare") + field(16, providers({1, 2})) + field(32, providers({2}))),
     "subscription 1 11 state='s' full=[1/7 2/7] changing=[2/7]"},
    {subscription(1, 64, special + field(64, u32({1, 2, 0})) + aliases(16384, 1, 4, u32({10}))),
     "subscription 1 64 special=(24 3 1x4[2] 2x4[10])"},
    {subscription(2, 64,
                  special + aliases(16384, 2, 8, u32({10, 20, 30, 40})) + field(64, u32({2, 1, 0, 2, 0})) +
                      aliases(32768, 1, 4, u32({20}))),
     "subscription 2 64 special=(24 3 2x8[10 20 30 40] 1x4[1 2] 4x4[20]) ips=[10 20] changing_ips=[20] reasons=[1 2]"},
    {subscription(2, 64, special + field(64, u32({1, 1, 0})) + special),
     "subscription 2 64 special=(24 3) ips=[] changing_ips=[]"},
    {announcement(0, 64, providers({8, 9})), "announcement 0 64 [8/7 9/7]"},
    {responsiveness_check(), "check 1 60 5 4"},
    {{9, u32({1, 2, 3, 4, 5, 6, 7})}, "domain 1 2 3 4 5 6 0"},
    {{9, u32({2, 2, 3, 4, 5, 6, 7})}, "domain 2 2 3 4 5 6 7"},
    {{9, u32({4})}, "domain 4 0 0 0 0 0 0"},
    {{1, ""}, ""},
    {{8, ""}, ""},
    {delayed_error(0, 3, head + u32({77})), "refused 0 VOLUNTARY_LEAVE 16 2 30 77"},
    {delayed_error(0, 4, head + u32({1}) + providers({8, 9}) + counted("flag")),
     "refused 0 EXPEL 16 2 30 [8/7 9/7] 1 'flag'"},
    {delayed_error(0, 4, head + u32({1}) + providers({8}) + u32({-1})), "refused 0 EXPEL 16 2 30 [8/7] 1 null"},
    {delayed_error(0, 5, head + counted("new")), "refused 0 STATE_CHANGE 16 2 30 'new'"},
    {delayed_error(0, 6, head + counted("hi")), "refused 0 PROV_MESSAGE 16 2 30 'hi'"},
    {delayed_error(0, 11, head + attributes + u32({0, 0})), "refused 0 GROUP_ATTR 16 2 30 " + shown_attributes + "1)"},
    {delayed_error(0, 99, ""), ""},
    {delayed_error(0, 1, u32({0}) + attributes + u16({4}) + full_name + "!!"),
     "refused 0 JOIN 16 " + shown_attributes + "0) 4 '" + full_name + "'"},
    {delayed_error(1, 10, u32({1, 15}) + full_name), "refused 1 SUBSCRIBE 16 15 '" + full_name + "'"},
};

void expect_lines(const Peer& peer, const std::vector<Case>& cases, size_t piece = std::string::npos) {
    std::string bytes;
    std::vector<std::string> lines;
    for (const Case& c : cases) {
        bytes += peer.framed(c.notice);
        if (!c.line.empty()) lines.push_back(c.line);
    }
    for (size_t done = 0; done < bytes.size(); done += std::min(piece, bytes.size())) {
        peer.send(bytes.substr(done, piece));
        ASSERT_EQ(pe_gs_dispatch(PE_GS_NON_BLOCKING), PE_GS_OK);
        ASSERT_EQ(errno, EAGAIN);
    }
    EXPECT_THAT(heard(), testing::ElementsAreArray(lines));
}

TEST_F(Notifications, ReachTheirCallbacks) { expect_lines(peer, stream); }
TEST_F(Notifications, ReachThemByteByByte) { expect_lines(peer, stream, 1); }

TEST_F(Notifications, ReachThemWithTheWholeLogOn) {
    start_log(100);
    expect_lines(peer, stream, 61);
    EXPECT_THAT(read_log(), HasSubstr(" ID=DQS_NEW_ATTRIBUTES_FIELD, LEN=88\n"));
}

using OlderPeers = Unconnected;

TEST_F(OlderPeers, HaveRequestsEchoedInTheirOwnLayout) {
    meet_older_daemon();
    const std::string older = u16({5, 6, 7, 3, 2, 1, 3, 4, 40, 50}) + full_name + padded("src", 32);
    peer.admit();
    expect_lines(
        peer,
        {{delayed_error(0, 11, head + older + u32({0, 0})), "refused 0 GROUP_ATTR 16 2 30 " + shown_attributes + "0)"},
         {delayed_error(0, 1, u32({0}) + older + u16({4}) + padded("me", 34)),
          "refused 0 JOIN 16 " + shown_attributes + "0) 4 'me'"}},
        1);
}

TEST_F(OlderPeers, AreShownNoFieldsThatTheyLack) {
    reconnect({.version = 9});
    peer.admit();
    peer.admit_subscriber("allAdapterMembership");
    expect_lines(peer, {{protocol(4, 0, 11, field(8192, attributes)),
                         "approved 0 GROUP_ATTR attributes=" + shown_attributes + "0)"},
                        {subscription(1, 64, special + field(64, u32({1, 2, 0})) + aliases(16384, 1, 4, u32({10}))),
                         "subscription 1 64 special=(24 3 1x4[2] 2x4[10])"}});
}

TEST_F(Notifications, EndAtAFieldThatIsBad) {
    const std::string good = field(256, counted("ok")), unreached = field(32, providers({5}));
    std::vector<Case> cases;
    for (const std::string& bad :
         {field(4096, u32({0, 0})) + unreached, field(48, providers({})) + unreached, u32({16}),
          field(16, u32({-1})) + unreached, field(16, u32({0x40000001, 1})), field(64, u32({0x20000001, 1, 1})),
          field(128, u32({0, -8})) + unreached, field(256, u32({5}) + "four"), field(8192, attributes.substr(1)),
          field(1, u32({1}))})
        cases.push_back(
            {protocol(4, 0, 5, good + bad, 16 | 256), "approved 0 STATE_CHANGE current=[1/7 9/7] state='ok'"});
    for (const std::string& bad :
         {field(1, u32({1, 1})) + unreached, u32({32, -8}) + providers({5}), u32({32, 9}) + providers({5}),
          aliases(16384, 2, 2, u32({1})) + unreached, aliases(16384, 0x10000, 0x10000, ""),
          aliases(32768, -1, -4, u32({1})), field(64, u32({2, 1, 0}))})
        cases.push_back({subscription(2, 1, special + good + bad),
                         "subscription 2 1 state='ok' special=(24 3) ips=[] changing_ips=[]"});
    // The special data of an earlier notification is nothing to hang a block from.
    cases.push_back(
        {subscription(2, 1, field(64, u32({1, 1, 0})) + unreached), "subscription 2 1 ips=[] changing_ips=[]"});
    expect_lines(peer, cases);

    EXPECT_EQ(output_of(stdout, [&] { peer.tell(protocol(4, 0, 6, "", 2048 | 16)); }),
              "Unexpected Field ID bit = 2048(800)\n");
    EXPECT_THAT(heard(), ElementsAre("approved 0 PROV_MESSAGE current=[1/7 9/7]"));
}

TEST_F(Notifications, AreSkippedWhenUnknownOrShort) {
    const auto cut = [](Notice notice) { return Notice{notice.type, notice.rest.substr(0, notice.rest.size() - 1)}; };
    const Notice notices[] = {
        {50, "what"},
        {102, ""},
        cut(responsiveness_check()),
        cut(protocol(4, 0, 5)),
        cut(subscription(1, 1)),
        cut(announcement(0, 1, providers({1, 2}))),
        announcement(0, 1, u32({0x40000000})),
        cut(delayed_error(0, 99, "")),
        cut(delayed_error(0, 3, head + u32({77}))),
        cut(delayed_error(0, 4, head + u32({1}) + providers({8}) + counted("flag"))),
        delayed_error(0, 4, head + u32({1, -1, 0})),
        delayed_error(0, 5, head + u32({-1})),
        cut(delayed_error(0, 6, head + counted("hi"))),
        delayed_error(0, 1, u32({0}) + attributes),
        cut({9, u32({3, 0, 0, 0, 1, 1, 1})}),
        cut({99, padded("", 48)}),
    };
    ASSERT_EQ(leave(0), PE_GS_OK);
    for (const Notice& notice : notices) {
        const std::string message =
            (std::ostringstream{} << "pe_gs_dispatch(): 2520-013 Unknown Notification Message, type=0x" << std::hex
                                  << notice.type << ", length=" << std::dec << notice.rest.size() + 4 << ".\n")
                .str();
        expect_refusal([&] { return peer.tell(notice); }, PE_GS_OK, message);
    }
    for (const std::string& bytes : {large_message(7, ""), small_message(100, greeting().substr(0, 75)),
                                     small_message(100, greeting().substr(0, 79))}) {
        peer.send(bytes);
        expect_refusal([] { return pe_gs_dispatch(PE_GS_NON_BLOCKING); }, PE_GS_OK, "2520-013");
    }
    EXPECT_EQ(leave(0), PE_GS_COLLIDE);
    pe_gs_limits limits{};
    pe_gs_get_limits(&limits);
    EXPECT_EQ(limits.max_state_value_length, 256);
    expect_lines(peer, {{announcement(0, 1, providers({})), "announcement 0 1 []"}});
}

TEST_F(Notifications, StopTheDispatcherWhenTheirTokenIsWrong) {
    const Notice notices[] = {protocol(3, 3, 5),
                              protocol(4, -1, 5),
                              announcement(INT_MAX, 1, providers({})),
                              subscription(4, 1),
                              delayed_error(3, 99, ""),
                              subscription(0, 128),
                              protocol(4, 1, 5),
                              announcement(1, 1, providers({}))};
    for (const Notice& notice : notices) {
        peer.send(notice);
        expect_refusal([] { return pe_gs_dispatch(PE_GS_BLOCKING) + (errno != -1); }, PE_GS_BAD_MEMBER_TOKEN,
                       "2520-014");
    }
    EXPECT_THAT(heard(), IsEmpty());
    EXPECT_EQ(leave(0), PE_GS_OK);
}

TEST_F(Notifications, AreNotReadBeyondAHeaderThatCannotBeFollowed) {
    const std::string next = peer.framed(responsiveness_check());
    for (const std::string& header : {u16({100, 3}), u16({4, 0}) + u32({0x7ffffff8}), std::string{}}) {
        peer.send(header + next);
        watch_allocations(header.empty());
        for (int call = 0; call < 2; ++call) {
            const pe_gs_rc_t rc = pe_gs_dispatch(PE_GS_BLOCKING);
            EXPECT_EQ(std::pair(rc, errno), std::pair(1U, EIO));
        }
        stop_watching_allocations();
        EXPECT_THAT(heard(), IsEmpty());
        reconnect();
    }
}

TEST_F(Notifications, AreAnsweredWhenTheyAskForIt) {
    while_hearing = [&](auto&) { EXPECT_EQ(peer.received(), ""); };
    peer.tell(subscription(1, 1, "", true));
    EXPECT_EQ(peer.received(), large_message(16, u32({1, 21, 22})));

    int counter = 42;
    const pe_gs_responsiveness_t responsiveness{1, 60, 5, &counter, 4};
    pe_gs_change_responsiveness(&responsiveness);
    peer.received();
    responsiveness_answer = PE_GS_CALLBACK_NOT_OK;
    peer.tell(responsiveness_check());
    EXPECT_EQ(peer.received(), large_message(11, u32({0, 31, 32})));
    EXPECT_THAT(heard(), ElementsAre("subscription 1 1", "check 1 60 5 4 counter=42"));

    reconnect({.responsiveness_callback = false});
    expect_refusal([&] { return peer.tell(responsiveness_check()); }, PE_GS_OK, "2520-002");
    EXPECT_EQ(peer.received(), large_message(11, u32({1, 31, 32})));
}

TEST_F(Notifications, BringTheVersionAndTheFailureDataId) {
    const std::string id(43, 'i');
    expect_lines(peer, {{{99, u16({43}) + id + "pad"}, ""},
                        {{9, u32({3}) + u16({4, 0, 0, 0}) + u32({1234, 5, 6, 7})}, "version 1234"}});
    std::string copied(44, '.');
    pe_gs_mivo_version_t version{};
    pe_gs_limits limits{};
    EXPECT_EQ(pe_gs_get_ffdc_id(copied.data()) | pe_gs_get_mivo_active_version(&version) | pe_gs_get_limits(&limits),
              0U);
    EXPECT_EQ(std::tie(copied, version.quick_version, limits.max_state_value_length), std::tuple(id + ".", 1234U, 6));
    reconnect();
    EXPECT_EQ(pe_gs_get_ffdc_id(copied.data()), PE_GS_NOT_OK);
}

TEST_F(Notifications, AreNotShownWhenMemoryRunsOut) {
    pe_gs_token_t token;
    const pe_gs_proposal_info_t info{
        ._gs_subscribe_request = {64, "enMembership", [](auto*) { responsiveness_answer = 0; }}};
    const std::string fields =
        field(16, providers({1})) + special + field(64, u32({1, 1, 0})) + aliases(16384, 11, 4, padded("", 44));
    // The first allocation is the message's own.
    for (size_t failing = 2; responsiveness_answer; ++failing) {
        ASSERT_EQ(pe_gs_subscribe(&token, &info), PE_GS_OK);
        peer.send(subscription(token, 64, fields));
        watch_allocations(failing);
        const pe_gs_rc_t rc = pe_gs_dispatch(PE_GS_NON_BLOCKING);
        const bool failed = stop_watching_allocations() >= failing;
        ASSERT_EQ(rc, failed ? PE_GS_NO_MEMORY : PE_GS_OK);
        ASSERT_EQ(responsiveness_answer, failed);
        ASSERT_EQ(failed, failing <= 8);
    }
}

TEST_F(Notifications, StopTheProcessWhenTheirCallbackIsMissing) {
    JoinCall join;
    join.request.gs_protocol_rejected_callback = nullptr;
    expect_refusal(std::ref(join), PE_GS_OK, "2520-046");
    const auto rejected = [&] { peer.tell(protocol(5, join.token, 1)); };
    expect_refusal([&] { return in_child(rejected); }, 128 + SIGABRT, "2520-046");
}

}  // namespace
}  // namespace qz::test
