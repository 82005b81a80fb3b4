// How memberships end, when their tokens come back, and what a callback may do meanwhile.

#include <sys/time.h>

#include "qz_ob.h"
#include "tests/groups/fixture.h"

namespace {
timeval now;
}

// The library's clock, which a test can stop and move by setting `now`.
qz_int32_t ob_get_monotonic_time_1(timeval* time) {
    *time = now;
    return now.tv_sec ? 0 : gettimeofday(time, nullptr);
}

namespace qz::test {
namespace {

struct Memberships : Connected {
    Memberships() { now = {1000, 0}; }
};

const std::string by_me = field(4, provider(1)), by_another = field(4, provider(9));
const std::string me_changing = field(32, providers({9, 1})), another_changing = field(32, providers({9}));

Notice state(pe_gs_token_t token, const std::string& value) {
    return protocol(4, token, 5, field(256, counted(value)));
}

TEST_F(Memberships, FollowTheirProtocols) {
    const struct {
        int type, kind;
        std::string fields;
        pe_gs_rc_t proposing;
        int summary = 0;
        pe_gs_batch_ctrl_t batching = 0;
    } cases[] = {
        {3, PE_GS_LEAVE, by_me, PE_GS_BAD_MEMBER_TOKEN},
        {3, PE_GS_LEAVE, by_another, PE_GS_COLLIDE},
        {4, PE_GS_LEAVE, by_me, PE_GS_BAD_MEMBER_TOKEN},
        {5, PE_GS_LEAVE, by_me, PE_GS_OK},
        {3, PE_GS_EXPEL, me_changing, PE_GS_COLLIDE},
        {4, PE_GS_EXPEL, me_changing, PE_GS_BAD_MEMBER_TOKEN},
        {4, PE_GS_EXPEL, another_changing, PE_GS_OK},
        {4, PE_GS_EXPEL, "", PE_GS_OK},
        {5, PE_GS_EXPEL, me_changing, PE_GS_OK},
        {4, PE_GS_CAST_OUT, me_changing, PE_GS_BAD_MEMBER_TOKEN},
        {5, PE_GS_CAST_OUT, me_changing, PE_GS_BAD_MEMBER_TOKEN},
        {5, PE_GS_CAST_OUT, me_changing, PE_GS_OK, PE_GS_DEFAULT_REJECT, PE_GS_BATCH_LEAVES},
        {5, PE_GS_CAST_OUT, me_changing, PE_GS_BAD_MEMBER_TOKEN, PE_GS_EXPLICIT_REJECT, PE_GS_BATCH_LEAVES},
        {5, PE_GS_JOIN, another_changing, PE_GS_OK},
    };
    for (const auto& c : cases) {
        const pe_gs_token_t token = peer.admit(1, c.batching);
        ASSERT_EQ(leave(token), PE_GS_OK);
        peer.tell(protocol(c.type, token, c.kind, c.fields, 0, c.summary));
        EXPECT_EQ(leave(token), c.proposing) << &c - cases;
    }

    JoinCall rejected;
    rejected();
    peer.tell(protocol(3, rejected.token, PE_GS_JOIN, by_me));
    EXPECT_EQ(vote(rejected.token), PE_GS_OK);
    peer.tell(protocol(5, rejected.token, PE_GS_JOIN, me_changing));
    EXPECT_EQ(leave(rejected.token), PE_GS_BAD_MEMBER_TOKEN);

    const pe_gs_token_t refused = peer.admit();
    leave(refused);
    peer.tell(delayed_error(refused, PE_GS_INTERNAL_REQUEST, ""));
    EXPECT_EQ(leave(refused), PE_GS_OK);
}

TEST_F(Memberships, HearNothingOnceGivenUp) {
    const pe_gs_token_t provider = peer.admit(), subscriber = peer.admit_subscriber();
    ASSERT_EQ(pe_gs_goodbye(provider) | pe_gs_unsubscribe(subscriber), 0U);
    peer.received();
    peer.send(state(provider, "late"));
    peer.send(announcement(provider, 1, providers({})));
    peer.send(subscription(subscriber, 1, "", true));
    EXPECT_EQ(pe_gs_dispatch(PE_GS_BLOCKING), PE_GS_OK);
    EXPECT_EQ(errno, 0);
    EXPECT_THAT(heard(), IsEmpty());
    EXPECT_EQ(peer.received(), "");
}

TEST_F(Memberships, GiveTheirTokensBackOldestFirstOrAfterARest) {
    const auto admit_four = [&] { return std::vector{peer.admit(), peer.admit(), peer.admit(), peer.admit()}; };
    EXPECT_THAT((std::vector{peer.admit(), peer.admit_subscriber(), peer.admit(), peer.admit_subscriber()}),
                ElementsAre(0, 1, 2, 3));
    now.tv_sec += 60;
    peer.tell(subscription(3, PE_GS_SUBSCRIPTION_DISSOLVED));
    ++now.tv_sec;
    peer.tell(protocol(4, 2, PE_GS_EXPEL, me_changing));
    peer.tell(protocol(4, 0, PE_GS_LEAVE, by_me));
    pe_gs_unsubscribe(1);
    EXPECT_THAT((std::vector{peer.admit(), peer.admit()}), ElementsAre(3, 2));

    now.tv_sec += 5;
    EXPECT_THAT(admit_four(), ElementsAre(4, 5, 6, 7));
    ++now.tv_usec;
    EXPECT_EQ(peer.admit(), 0);
    EXPECT_THAT(admit_four(), ElementsAre(8, 9, 10, 11)) << "a subscriber's token rests until a subscriber needs one";
    EXPECT_EQ(peer.admit_subscriber(), 1);

    reconnect();
    EXPECT_THAT(admit_four(), ElementsAre(11, 10, 9, 8));
}

TEST_F(Memberships, KeepTheirTokenWhileTheirCallbackRuns) {
    for (int i = 0; i < 4; ++i) peer.admit();
    JoinCall again;
    while_hearing = [&](auto&) {
        now.tv_sec += 60;
        again();
    };
    peer.tell(protocol(4, 0, PE_GS_LEAVE, by_me, 16));
    EXPECT_EQ(again.token, 4);
}

TEST_F(Memberships, AreEachToldOnceWhenTheDaemonDies) {
    const std::function<void(pe_gs_token_t)> last_moments[] = {
        [](pe_gs_token_t) {},
        [&](pe_gs_token_t token) { peer.send(peer.framed(state(token, "never whole")).substr(0, 20)); },
        [](pe_gs_token_t token) { leave(token); },
        [&](pe_gs_token_t) { peer.send(responsiveness_check()); },
    };
    for (const auto& last_moment : last_moments) {
        const pe_gs_token_t member = peer.admit(), watcher = peer.admit_subscriber(),
                            state_only = peer.admit_subscriber();
        peer.tell(subscription(watcher, 8, field(16, providers({2, 3}))));
        pe_gs_goodbye(peer.admit());
        JoinCall joining;
        pe_gs_token_t subscribing;
        joining();
        subscribe(subscribing);
        peer.received();
        heard();

        last_moment(member);
        peer.link.reset();
        EXPECT_EQ(pe_gs_dispatch(PE_GS_BLOCKING), PE_GS_NOT_OK);
        EXPECT_EQ(errno, 0);
        const std::map<pe_gs_token_t, std::pair<std::string, std::string>> due{
            {member, {"announcement ", " 512 [1/7 9/7]"}},
            {joining.token, {"announcement ", " 512 []"}},
            {watcher, {"subscription ", " 388 changing=[2/7 3/7]"}},
            {state_only, {"subscription ", " 388 changing=[]"}},
            {subscribing, {"subscription ", " 392 full=[]"}},
        };
        std::vector<std::string> lines = heard(), expected;
        std::erase(lines, "check 1 60 5 4");
        for (const auto& [token, line] : due) expected.push_back(line.first + std::to_string(token) + line.second);
        EXPECT_EQ(lines, expected);
        expect_nothing_left();
        ASSERT_EQ(peer.connect(), PE_GS_OK);
    }
}

TEST_F(Memberships, CanBeBegunAnewFromACallback) {
    for (const bool daemon_dies : {false, true}) {
        const pe_gs_token_t first = peer.admit(), second = peer.admit();
        std::vector<pe_gs_token_t> successors;
        bool once = true;
        while_hearing = [&](auto&) {
            if (!std::exchange(once, false)) return;
            reconnect();
            successors = {peer.admit(), peer.admit()};
        };
        if (daemon_dies) {
            peer.link.reset();
        } else {
            peer.send(peer.framed(protocol(4, first, PE_GS_EXPEL, me_changing, 16)) +
                      peer.framed(state(second, "lost")));
        }
        EXPECT_EQ(pe_gs_dispatch(PE_GS_BLOCKING), PE_GS_NOT_OK);
        EXPECT_THAT(heard(), IsEmpty());
        EXPECT_THAT(successors, testing::UnorderedElementsAre(first, second));
        for (const pe_gs_token_t token : successors) EXPECT_EQ(leave(token), PE_GS_OK);
        while_hearing = nullptr;
        reconnect();
    }
}

TEST_F(Memberships, HoldBackWhatANestedDispatchReadsForThem) {
    const pe_gs_token_t outer = peer.admit(), other = peer.admit();
    std::vector<std::string> inside;
    while_hearing = [&](const std::string& line) {
        if (!line.ends_with("'first'")) return;
        EXPECT_EQ(pe_gs_dispatch(PE_GS_BLOCKING), PE_GS_NOT_OK);
        inside = heard();
    };
    for (const Notice& notice :
         {state(outer, "first"), state(outer, "second"), state(other, "beside"), state(outer, "third")})
        peer.send(notice);
    peer.link.reset();
    EXPECT_EQ(pe_gs_dispatch(PE_GS_BLOCKING), PE_GS_NOT_OK);
    EXPECT_THAT(inside, ElementsAre("approved 0 STATE_CHANGE state='first'", "approved 1 STATE_CHANGE state='beside'"));
    EXPECT_THAT(heard(), ElementsAre("approved 0 STATE_CHANGE state='second'", "approved 0 STATE_CHANGE state='third'",
                                     "announcement 0 512 [1/7 9/7]", "announcement 1 512 [1/7 9/7]"));
}

}  // namespace
}  // namespace qz::test
