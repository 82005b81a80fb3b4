// Real processes, through the daemon's stand-in.

#include <deque>

#include "tests/groups/fixture.h"

namespace qz::test {
namespace {

// The next line that this process's callbacks write down.
std::string next_line() {
    // Static, because one dispatch can bring several lines while a call hands back one. The
    // surplus waits here, in order, for the next call.
    static std::deque<std::string> lines;
    EXPECT_TRUE(eventually([] {
        pe_gs_dispatch(PE_GS_NON_BLOCKING);
        for (const std::string& line : heard()) lines.push_back(line);
        return !lines.empty();
    }));
    // After a timeout the deque is empty and front() would be undefined, so a word that no test
    // expects is returned and shows up in the failed comparison.
    if (lines.empty()) return "nothing";
    // The lambda runs on leaving the function, after the return value has been copied from the
    // front. Popping any earlier would lose the line.
    const OnExit taken{[] { lines.pop_front(); }};
    return lines.front();
}

void connect() {
    pe_gs_descriptor_t descriptor;
    ASSERT_EQ(SetupCall{.control = PE_GS_ENABLE_ADAPTER_INFO}(&descriptor), PE_GS_OK);
}

struct StandIn : testing::Test {
    // Being a member, the child starts before SetUp runs, so each process calls prepare_domain for
    // itself. SetUp then waits for the socket, since a connection needs something to connect to.
    Child daemon{[] {
        prepare_domain();
        execl(QZ_BINARY_DIR "/bin/group-daemon", "group-daemon", daemon_socket, nullptr);
    }};

    void SetUp() override {
        prepare_domain();
        await(daemon_socket);
    }

    static void await(const std::string& path) {
        ASSERT_TRUE(eventually([&] { return std::filesystem::exists(path); }));
    }

    // Approves of everything, for as long as the process lives.
    static void provide(int16_t instance, const std::function<void(pe_gs_token_t, const std::string&)>& on_outcome) {
        connect();
        JoinCall join;
        join.request.gs_provider_instance = instance;
        // Set before join(), so that a vote on the join itself already finds it. It refers to the
        // local join, which stays alive because the blocking dispatch below does not return while
        // the connection lasts.
        while_hearing = [&](const std::string& line) {
            if (line.starts_with("vote"))
                vote(join.token);
            else
                on_outcome(join.token, line);
        };
        join();
        pe_gs_dispatch(PE_GS_BLOCKING);
    }
};

TEST_F(StandIn, LetsTwoProvidersVoteWhileASubscriberWatches) {
    const Child first{[] { provide(1, [](auto, auto&) { write_file("/var/tmp/founded", ""); }); }};
    // Optional, so that the test can end this provider midway with reset(). It holds back until
    // the subscriber has seen the group with 1/1 alone; joining earlier would change the first
    // line expected below.
    std::optional<Child> second{[] {
        await("/var/tmp/watched");
        provide(2, [](pe_gs_token_t token, const std::string& line) {
            if (line.starts_with("approved 0 JOIN")) change_state(token, "agreed", PE_GS_N_PHASE);
        });
    }};
    await("/var/tmp/founded");
    connect();
    pe_gs_token_t token;
    ASSERT_EQ(subscribe(token, "group"), PE_GS_OK);
    EXPECT_EQ(next_line(), "subscription 0 9 state='' full=[1/1]");
    write_file("/var/tmp/watched", "");
    EXPECT_EQ(next_line(), "subscription 0 10 full=[1/1 2/1] changing=[2/1]");
    EXPECT_EQ(next_line(), "subscription 0 1 state='agreed'");
    second.reset();
    EXPECT_EQ(next_line(), "subscription 0 12 full=[1/1] changing=[2/1]");
    kill(daemon.pid(), SIGKILL);
    EXPECT_EQ(next_line(), "subscription 0 388 changing=[1/1]");
}

TEST_F(StandIn, RunsPhasesRejectionsMessagesAndLeaves) {
    using testing::StartsWith;
    connect();
    pe_gs_token_t watcher;
    subscribe(watcher, "group");
    EXPECT_EQ(next_line(), "refused 0 SUBSCRIBE 10 15 'group'");

    JoinCall join;
    join.attributes.gs_num_phases = PE_GS_1_PHASE;
    join();
    // Copied because the second join() reuses the same JoinCall. Tokens count up over refused
    // attempts too: the refused subscription had 0, this join has 1, the refused join gets 2 and
    // the next subscription 3.
    const pe_gs_token_t token = join.token;
    EXPECT_EQ(next_line(),
              "approved 1 JOIN summary=1 phases=1 phase=1 by=1/1 changed=32 current=[1/1] changing=[1/1] state=''");
    join();
    EXPECT_THAT(next_line(), StartsWith("refused 2 JOIN 15 "));
    subscribe(watcher, "group", PE_GS_SUBSCRIBE_STATE);
    EXPECT_EQ(next_line(), "subscription 3 1 state=''");

    change_state(token, "bad", PE_GS_N_PHASE);
    EXPECT_THAT(next_line(), StartsWith("vote 1 STATE_CHANGE phases=2 phase=1 "));
    vote(token, PE_GS_VOTE_CONTINUE);
    EXPECT_THAT(next_line(), StartsWith("vote 1 STATE_CHANGE phases=2 phase=2 "));
    vote(token, PE_GS_VOTE_REJECT);
    EXPECT_EQ(next_line(),
              "rejected 1 STATE_CHANGE summary=2 phases=2 phase=2 by=1/1 current=[1/1] state='' proposed='bad'");

    const pe_gs_proposal_info_t message{._gs_message_request = {1, 0, {2, "hi"}}};
    pe_gs_send_message(token, &message);
    EXPECT_THAT(next_line(), testing::EndsWith("changed=16 current=[1/1] state='' message='hi'"));
    // Names provider 2/1, which is not in the group, as 1/1 is its one member.
    const pe_gs_provider_t somebody{.gs_parts = {2, 1}};
    const pe_gs_proposal_info_t expel{._gs_expel_request = {1, 0, {1, &somebody}}};
    pe_gs_expel(token, &expel);
    EXPECT_EQ(next_line(), "refused 1 EXPEL 21 1 0 [2/1] 0 null");

    leave(token);
    EXPECT_THAT(next_line(), testing::EndsWith("current=[] changing=[1/1] leave=[1:77] state=''"));
    EXPECT_EQ(next_line(), "subscription 3 128");
}

}  // namespace
}  // namespace qz::test
