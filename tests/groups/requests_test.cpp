#include <sys/socket.h>

#include <thread>

#include "tests/groups/fixture.h"
#include "tests/support/allocations.h"

namespace qz::test {
namespace {

using Requests = Connected;

const std::string longest_name(32, 'n');
constexpr pe_gs_group_attributes_t some_attributes{5, 6, 7, 3, 2, 1, 3, 1, 40, 50, nullptr, nullptr, 1};

// How a proposal of instance 1 begins after Peer::admit.
std::string proposal_head(int token, int phases, int last = 0) {
    return u32({token, 11, 12}) + provider(1) + u32({phases}) + u16({30, last});
}

pe_gs_rc_t expel(pe_gs_token_t token, std::vector<int16_t> instances, int phase = 0, const char* flag = nullptr,
                 int count = -7) {
    std::vector<pe_gs_provider_t> list;
    for (const int16_t instance : instances) list.push_back({.gs_parts = {instance, 7}});
    const pe_gs_proposal_info_t info{
        ._gs_expel_request = {1, 30, {uint32_t(count == -7 ? list.size() : count), list.data()}, phase, flag}};
    return pe_gs_expel(token, &info);
}

pe_gs_rc_t send_message(pe_gs_token_t token, int length, const char* bytes) {
    const pe_gs_proposal_info_t info{._gs_message_request = {2, 30, {length, bytes}}};
    return pe_gs_send_message(token, &info);
}

pe_gs_rc_t change_attributes(
    pe_gs_token_t token, const std::function<void(pe_gs_group_attributes_t&)>& edit = [](auto&) {}) {
    pe_gs_group_attributes_t attributes = some_attributes;
    edit(attributes);
    const pe_gs_proposal_info_t info{._gs_attribute_change_request = {2, 30, &attributes}};
    return pe_gs_change_attributes(token, &info);
}

pe_gs_rc_t join(const std::function<void(pe_gs_group_attributes_t&)>& edit) {
    JoinCall call;
    edit(call.attributes);
    return call();
}

pe_gs_rc_t join(const char* name, const char* source, int16_t client_version = 0) {
    return join([&](auto& a) { a = {0, 0, client_version, 0, 1, 1, 1, 0, 0, 0, name, source}; });
}

void expect_every_layout(const Peer& peer, const std::string& attributes) {
    const auto expect_sent = [&](pe_gs_rc_t rc, int type, const std::string& body) {
        EXPECT_EQ(rc, PE_GS_OK) << type;
        EXPECT_EQ(to_hex(peer.received()), to_hex(peer.framed(type, body)));
    };
    JoinCall join;
    join.attributes = some_attributes;
    join.attributes.gs_group_name = longest_name.c_str();
    join.attributes.gs_source_group_name = "source";
    const std::string local_name(40, 'p');
    join.request.gs_provider_local_name = local_name.c_str();
    join.request.gs_merge_callback = [](auto*) {};
    expect_sent(
        join(), 2,
        u32({0}) + attributes + longest_name + padded("source", 32) + u16({1}) + local_name.substr(0, 32) + u16({0}));

    const std::string long_flag(300, 'f');
    expect_sent(change_state(peer.admit(), "abc"), 3, proposal_head(1, 1) + u32({3}) + padded("abc", 7));
    expect_sent(change_state(peer.admit(), ""), 3, proposal_head(2, 1) + u32({0, 0}));
    expect_sent(send_message(peer.admit(), 2, "hi"), 4, proposal_head(3, 2) + u32({2}) + "hi");
    expect_sent(leave(peer.admit()), 5, proposal_head(4, 1) + u32({77}));
    expect_sent(expel(peer.admit(), {2, 3}, 1, long_flag.c_str()), 6,
                proposal_head(5, 1) + u32({1}) + providers({2, 3}) + counted(long_flag.substr(0, 256)) + u32({0}));
    expect_sent(change_attributes(peer.admit()), 12, proposal_head(6, 2, 1) + attributes + padded("", 72));

    const pe_gs_token_t voter = peer.admit();
    const pe_gs_state_value_t state{3, "new"};
    const pe_gs_provider_message_t message{2, "hi"};
    peer.tell(protocol(3, voter, PE_GS_MERGE, field(1, u32({13, 14}))));
    expect_sent(pe_gs_vote(voter, 129, &state, &message, 130), 10,
                u32({7, 13, 14}) + provider(1) + u32({129, 130}) + counted("new") + counted("hi"));
    expect_sent(pe_gs_goodbye(voter), 13, u32({7}));

    pe_gs_token_t token;
    expect_sent(subscribe(token, "allAdapterMembership", 1), 8, u32({8, 17}) + padded("allAdapterMembership", 32));
    expect_sent(pe_gs_unsubscribe(peer.admit_subscriber()), 9, u32({9}));
    const pe_gs_responsiveness_t responsiveness{9, 60, 5, &token, 4};
    expect_sent(pe_gs_change_responsiveness(&responsiveness), 14, u32({9, 60}) + u16({5, 0}) + u32({0, 4}));
}

TEST_F(Requests, MatchTheCurrentLayouts) {
    expect_every_layout(peer, u16({5, 7}) + u32({6}) + u16({3, 2, 1, 3, 1, 40, 50, 1}));
}

TEST_F(Requests, MatchTheOlderLayouts) {
    meet_older_daemon();
    expect_every_layout(peer, u16({5, 6, 7, 3, 2, 1, 3, 1, 40, 50}));
}

TEST_F(Requests, LeaveOutWhatAJoinDoesNotHave) {
    reconnect({.version = 13});
    JoinCall call;
    call.attributes = {0, 0, 0, 0, 2, 99, 3, 0, 0, 0, "group", "", 99};
    call.request = {.gs_provider_instance = 4,
                    .gs_n_phase_protocol_callback = hear_n_phase,
                    .gs_protocol_approved_callback = hear_outcome,
                    .gs_protocol_rejected_callback = hear_outcome};
    expect_refusal(call, PE_GS_OK, "2520-047");
    EXPECT_EQ(peer.received(), large_message(2, u32({0, 0, 0}) + u16({0, 2, 0, 3, 0, 0, 0, 3}) + padded("group", 64) +
                                                    u16({4}) + padded("", 34)));

    EXPECT_EQ(join("vqx3Membership", "vqxRawMembership", PE_GS_INTERNAL_CLIENT_VERSION), PE_GS_OK);
    EXPECT_EQ(peer.received().substr(8 + 28, 64), padded("vqx3Membership", 64));
    EXPECT_EQ(join("pegsglsm_cfg", nullptr, PE_GS_INTERNAL_CLIENT_VERSION), PE_GS_OK);
    EXPECT_EQ(join("vqx33Membership", nullptr), PE_GS_OK);
}

struct Refusal {
    std::function<pe_gs_rc_t()> call;
    pe_gs_rc_t rc;
    std::string message;
};

void expect_refusals(const Peer& peer, const std::vector<Refusal>& refusals) {
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(&refusal - refusals.data());
        expect_refusal(refusal.call, refusal.rc, refusal.message);
        EXPECT_EQ(peer.received(), "");
    }
}

TEST_F(Requests, RefuseBadJoinsAndSubscriptions) {
    const std::string too_long = longest_name + "n";
    const auto edited = [](auto member, uint32_t value) {
        return [=] { return join([&](auto& a) { a.*member = value; }); };
    };
    const auto merging = [](pe_gs_merge_ctrl_t control) {
        JoinCall call;
        call.attributes.gs_merge_control = control;
        call.request.gs_merge_callback = [](auto*) {};
        return call;
    };
    using A = pe_gs_group_attributes_t;
    pe_gs_token_t token;
    const pe_gs_proposal_info_t without_callback{._gs_subscribe_request = {1, "group"}};
    expect_refusals(
        peer,
        {
            {[&] { return pe_gs_join(&token, nullptr); }, PE_GS_BAD_PARAMETER, ""},
            {edited(&A::gs_merge_control, 3), PE_GS_BAD_PARAMETER, "2520-007"},
            {edited(&A::gs_batch_control, 16), PE_GS_BAD_GROUP_ATTRIBUTES, "2520-008"},
            {edited(&A::gs_num_phases, 0x10001), PE_GS_BAD_GROUP_ATTRIBUTES, "2520-009"},
            {[] { return join([](A& a) { a.gs_source_group_name = "source"; }); }, PE_GS_BAD_GROUP_ATTRIBUTES,
             "2520-010"},
            {edited(&A::gs_group_default_vote, 2), PE_GS_BAD_GROUP_ATTRIBUTES, "2520-011"},
            {merging(PE_GS_SMALLER_MERGE), PE_GS_BAD_GROUP_ATTRIBUTES, "2520-011"},
            {merging(5), PE_GS_BAD_GROUP_ATTRIBUTES, ""},
            {[] { return join(nullptr, nullptr); }, PE_GS_INVALID_GROUP, "named \"\" are"},
            {[&] { return join(too_long.c_str(), ""); }, PE_GS_NAME_TOO_LONG,
             "012 Group name, \"" + too_long + "\", can be no longer than 32"},
            {[] { return join("pegsglsm_cfg", ""); }, PE_GS_INVALID_GROUP, "\"pegsglsm_cfg\" are"},
            {[] { return join("vqxMembership", "vqxRawMembership"); }, PE_GS_INVALID_GROUP, "2520-022"},
            {[] { return join("vqxAllMembership", "", PE_GS_INTERNAL_CLIENT_VERSION); }, PE_GS_INVALID_GROUP,
             "2520-022"},
            {[] { return join("HostMembership", "", PE_GS_INTERNAL_CLIENT_VERSION); }, PE_GS_INVALID_GROUP, "2520-022"},
            {[] { return join("atmMembership", ""); }, PE_GS_INVALID_GROUP, "2520-022"},
            {[&] { return join("group", too_long.c_str()); }, PE_GS_NAME_TOO_LONG, "2520-024"},
            {[] { return join("group", "group"); }, PE_GS_INVALID_SOURCE_GROUP, "\"group\" may not"},
            {[] { return join("group", "HostMembership"); }, PE_GS_INVALID_SOURCE_GROUP, "\"HostMembership\" may not"},
            {[] { return join("group", "vqxRawMembership"); }, PE_GS_INVALID_SOURCE_GROUP, "2520-023"},
            {[&] { return subscribe(token, "group", 32); }, PE_GS_BAD_PARAMETER, "2520-020"},
            {[&] { return subscribe(token, nullptr); }, PE_GS_BAD_PARAMETER, ""},
            {[&] { return subscribe(token, too_long.c_str()); }, PE_GS_NAME_TOO_LONG, "2520-012"},
            {[&] { return pe_gs_subscribe(&token, &without_callback); }, PE_GS_BAD_PARAMETER, "2520-043"},
            {[&] { return subscribe(token, "fcMembership", 64); }, PE_GS_NOT_SUPPORTED, ""},
            {[&] { return subscribe(token, "enMembership", 16); }, PE_GS_NOT_SUPPORTED, ""},
            {[&] { return subscribe(token, "group", 16); }, PE_GS_NOT_SUPPORTED, ""},
        });
    EXPECT_EQ(peer.admit(), 0) << "the four tokens that were reserved are free again";
}

TEST_F(Requests, RefuseBadProposalsAndVotes) {
    const pe_gs_token_t idle = peer.admit(), proposing = peer.admit(), voting = peer.admit(), merging = peer.admit();
    const pe_gs_token_t gone = peer.admit_subscriber();
    JoinCall pending;
    pe_gs_token_t unanswered;
    ASSERT_EQ(pending() | subscribe(unanswered) | leave(proposing) | pe_gs_unsubscribe(gone), 0U);
    peer.tell(protocol(3, voting, PE_GS_STATE_VALUE_CHANGE, field(65536, u16({4, 3}))));
    peer.tell(protocol(3, merging, PE_GS_MERGE));
    peer.received();

    const auto state_of = [=](int length) {
        const pe_gs_proposal_info_t info{._gs_state_change_request = {1, 0, {length, "x"}}};
        return pe_gs_change_state_value(idle, &info);
    };
    const pe_gs_state_value_t half_of_all{1 << 30, "x"};
    const pe_gs_provider_message_t other_half{1 << 30, "x"}, negative{-1, "x"};
    expect_refusals(peer,
                    {
                        {[] { return leave(99); }, PE_GS_BAD_MEMBER_TOKEN, "Provider token 99 does not exist."},
                        {[] { return vote(-1); }, PE_GS_BAD_MEMBER_TOKEN, "2520-014"},
                        {[&] { return leave(pending.token); }, PE_GS_NOT_A_MEMBER, ""},
                        {[=] { return leave(proposing); }, PE_GS_COLLIDE, ""},
                        {[=] { return leave(voting); }, PE_GS_COLLIDE, ""},
                        {[=] { return leave(idle, 3); }, PE_GS_BAD_PARAMETER, "2520-009"},
                        {[=] { return pe_gs_leave(idle, nullptr); }, PE_GS_BAD_PARAMETER, ""},
                        {[=] { return expel(idle, {2}, 2); }, PE_GS_INVALID_DEACTIVATE_PHASE, "2520-025"},
                        {[=] { return expel(idle, {}); }, PE_GS_BAD_PARAMETER, "2520-027"},
                        {[=] { return expel(idle, {2}, 0, "", 1 << 29); }, PE_GS_BAD_PARAMETER, ""},
                        {[=] {
                             return expel(idle, {2, 3, 2});
                         },
                         PE_GS_PROVIDER_APPEARS_TWICE, "\"2/7\" appears twice"},
                        {[=] { return change_state(idle, "", 0); }, PE_GS_BAD_PARAMETER, "2520-009"},
                        {[=] { return state_of(-1); }, PE_GS_BAD_PARAMETER, ""},
                        {[=] { return state_of(INT_MAX - 31); }, PE_GS_BAD_PARAMETER, ""},
                        {[=] { return send_message(idle, 100001, "x"); }, PE_GS_BAD_PARAMETER, ""},
                        {[=] { return send_message(idle, -4, "x"); }, PE_GS_BAD_PARAMETER, ""},
                        {[=] { return change_attributes(idle, [](auto& a) { a.gs_batch_control = 8; }); },
                         PE_GS_BAD_GROUP_ATTRIBUTES, "2520-008"},
                        {[=] { return change_attributes(idle, [](auto& a) { a.gs_merge_default_vote = 0; }); },
                         PE_GS_BAD_GROUP_ATTRIBUTES, "2520-011"},
                        {[=] { return change_attributes(idle, [](auto& a) { a.gs_source_group_name = "s"; }); },
                         PE_GS_INVALID_GROUP, "2520-022"},
                        {[=] { return vote(idle); }, PE_GS_VOTE_NOT_EXPECTED, "2520-015"},
                        {[=] { return vote(voting, 129); }, PE_GS_BAD_PARAMETER, "2520-018"},
                        {[=] { return vote(voting, 1, 130); }, PE_GS_BAD_PARAMETER, "2520-019"},
                        {[=] { return vote(merging, 3); }, PE_GS_VOTE_VALUE_NOT_ALLOWED, "2520-018"},
                        {[&] { return pe_gs_vote(voting, 1, nullptr, &negative, 0); }, PE_GS_BAD_PARAMETER, ""},
                        {[&] { return pe_gs_vote(voting, 1, &half_of_all, &other_half, 0); }, PE_GS_BAD_PARAMETER, ""},
                        {[=] { return pe_gs_goodbye(voting); }, PE_GS_BACKLEVEL_PROVIDERS, "2520-042"},
                        {[=] { return pe_gs_unsubscribe(gone); }, PE_GS_BAD_MEMBER_TOKEN, "2520-014"},
                        {[=] { return pe_gs_unsubscribe(unanswered); }, PE_GS_BAD_MEMBER_TOKEN, "2520-014"},
                        {[] { return pe_gs_dispatch(2); }, PE_GS_BAD_PARAMETER, "2520-017"},
                    });
    EXPECT_EQ(leave(idle) | vote(voting), 0U) << "no refusal has left a mark";
    expect_refusal([=] { return vote(voting); }, PE_GS_VOTE_NOT_EXPECTED, "2520-015");
}

TEST_F(Requests, HoldAnOlderCallerToItsVersion) {
    const pe_gs_domain_spec_t domain{};
    const std::pair<int, Refusal> cases[] = {
        {1, {[] { return join("seventeen_letters", ""); }, PE_GS_NAME_TOO_LONG, "than 16 "}},
        {1, {[] { return expel(99, {2}); }, PE_GS_NOT_SUPPORTED, "\"Interface pe_gs_expel()\""}},
        {2, {[] { return join([](auto& a) { a.gs_batch_control = 4; }); }, PE_GS_BAD_GROUP_ATTRIBUTES, "2520-008"}},
        {3, {[] { return pe_gs_goodbye(99); }, PE_GS_NOT_SUPPORTED, "2520-041"}},
        {3, {[] { return change_attributes(99); }, PE_GS_NOT_SUPPORTED, "2520-021"}},
        {10,
         {[&] { return pe_gs_dissolve_domain(&domain); }, PE_GS_NOT_SUPPORTED,
          "\"Interface pe_gs_dissolve_domain()\""}},
    };
    for (const auto& [last_version_without, refusal] : cases) {
        reconnect({.version = last_version_without});
        expect_refusals(peer, {refusal});
        reconnect({.version = last_version_without + 1});
        EXPECT_NE(refusal.call(), refusal.rc) << refusal.message;
    }
}

TEST_F(Requests, WaitForRoomInTheSocket) {
    std::string state(1 << 20, '\0'), arrived;
    for (size_t i = 0; i < state.size(); ++i) state[i] = char(i % 251);
    const pe_gs_token_t token = peer.admit();
    const std::string expected = large_message(3, proposal_head(token, 1) + counted(state) + u32({0}));
    std::thread reader{[&] {
        arrived.resize(expected.size());
        read_fully(peer.link.fd(), arrived.data(), arrived.size());
    }};
    EXPECT_EQ(change_state(token, state), PE_GS_OK);
    reader.join();
    EXPECT_TRUE(arrived + peer.received() == expected);
}

TEST_F(Requests, ThatCannotBeSentLeaveNoMark) {
    meet_older_daemon();
    const pe_gs_token_t token = peer.admit();
    const std::string bytes(65536 - 32, 's');
    EXPECT_EQ(change_state(token, bytes), PE_GS_NOT_OK);
    EXPECT_EQ(errno, EMSGSIZE);
    EXPECT_EQ(peer.received(), "");
    EXPECT_EQ(leave(token), PE_GS_OK);

    peer.tell(protocol(3, token, PE_GS_STATE_VALUE_CHANGE));
    const pe_gs_state_value_t state{int(bytes.size()), bytes.data()};
    EXPECT_EQ(pe_gs_vote(token, 1, &state, nullptr, 0), PE_GS_NOT_OK);
    EXPECT_EQ(vote(token), PE_GS_OK);

    peer.link.reset();
    EXPECT_EQ(JoinCall{}(), PE_GS_NOT_OK);
    heard();
    EXPECT_EQ(pe_gs_dispatch(PE_GS_BLOCKING), PE_GS_NOT_OK);
    EXPECT_THAT(heard(), ElementsAre("announcement 0 512 [1/7 9/7]"));
}

TEST_F(Requests, ReportAShortageOfMemory) {
    JoinCall call;
    expect_refusal([] { return leave(0); }, PE_GS_BAD_MEMBER_TOKEN, "2520-014");  // opens the catalog beforehand
    const std::string printed = output_of(stderr, [&] {
        fail_each_allocation(std::ref(call), [&](pe_gs_rc_t rc, bool failed) {
            EXPECT_EQ(rc, failed ? PE_GS_NO_MEMORY : PE_GS_OK);
            EXPECT_EQ(call.token, failed ? -1 : 0);
            EXPECT_EQ(peer.received().empty(), failed);
        });
    });
    EXPECT_THAT(printed, HasSubstr("2520-006"));
}

TEST_F(Requests, CopyAttributesAsFarAsTheCallerHasThem) {
    pe_gs_group_attributes_t source = some_attributes, copy{};
    source.gs_group_name = "group";
    for (const int version : {13, 14}) {
        reconnect({.version = version});
        ASSERT_EQ(pe_gs_copy_group_attributes(&copy, &source), PE_GS_OK);
        EXPECT_NE(copy.gs_group_name, source.gs_group_name);
        EXPECT_STREQ(copy.gs_group_name, "group");
        EXPECT_EQ(copy.gs_source_group_name, nullptr);
        EXPECT_EQ(copy.gs_source_reflection_time_limit, 50);
        EXPECT_EQ(copy.gs_merge_default_vote, version == 14);
        free(const_cast<char*>(copy.gs_group_name));
    }
}

}  // namespace
}  // namespace qz::test
