/*
 * Drives one connection from several threads, with the peer playing the daemon at the other end of
 * the socket. Many tests park a thread inside a callback, let others run into a block behind it,
 * and then release it and compare the lines heard. The waiting steps in between matter: they prove
 * from unread bytes or from the log that a thread has reached the point in question, and
 * releasing, quitting or cancelling before that would test a different case. The two semaphores
 * carry the signals between callbacks and test bodies.
 */
#include <poll.h>
#include <semaphore.h>
#include <sys/ioctl.h>

#include <thread>

#include "tests/groups/fixture.h"

namespace qz::test {
namespace {

// Goes with line_of(), which gives the line that such a notification must produce: numbered(0, 3)
// is heard as "approved 0 STATE_CHANGE state='3'".
Notice numbered(pe_gs_token_t token, int number) {
    return protocol(4, token, 5, field(256, counted(std::to_string(number))));
}
std::string line_of(int token, int number) {
    return "approved " + std::to_string(token) + " STATE_CHANGE state='" + std::to_string(number) + "'";
}

// FIONREAD counts what has arrived but has not been read. Zero at the client's end means that the
// library has taken everything sent; more than zero at the peer's end means that it has begun to
// write.
int unread_bytes(int socket) {
    int count = 0;
    ioctl(socket, FIONREAD, &count);
    return count;
}

pe_gs_rc_t dispatch_to_the_end() { return pe_gs_dispatch(PE_GS_BLOCKING); }

// That of libstdc++ 12 can lose a wake-up.
struct Semaphore {
    sem_t count;

    Semaphore() { sem_init(&count, 0, 0); }
    void release() { sem_post(&count); }
    void acquire() {
        // sem_wait() gives up with EINTR when a signal handler interrupts it, so it has to be
        // repeated; otherwise a thread could go on without its turn.
        despite_signals([&] { return sem_wait(&count); });
    }
};

struct Threads : Connected {
    Semaphore entered, released;

    // Leaves a thread inside the callback for notification 0 of token 0, until it is released.
    std::jthread stall_in_callback() {
        while_hearing = [this](const std::string& line) {
            if (line != line_of(0, 0)) return;
            entered.release();
            released.acquire();
        };
        // Sent before the thread starts, so that its non-blocking dispatch finds the message.
        // Waiting for entered then makes sure that the callback is running when the caller gets
        // the thread. The caller must post released before the jthread is joined or destroyed, or
        // the join never ends.
        peer.send(numbered(0, 0));
        std::jthread thread{[] { pe_gs_dispatch(PE_GS_NON_BLOCKING); }};
        entered.acquire();
        return thread;
    }

    void await_reading() {
        // Needs something to have been sent beforehand, as an untouched empty socket passes at
        // once.
        ASSERT_TRUE(eventually([&] { return unread_bytes(peer.client_socket) == 0; }));
    }
    // Until the log shows that threads have begun to wait for a turn that many times.
    static void await_waits(int count) {
        // The count covers the whole log: a test that has already waited for 1 must ask for 2 to
        // see the next thread. The log has to have been started before.
        const auto waits = testing::ContainsRegex("(Waiting my_turn.*){" + std::to_string(count) + "}");
        EXPECT_TRUE(eventually([&] { return testing::Matches(waits)(read_log()); }));
    }
    void await_writing() {
        // As the peer reads nothing meanwhile, a request too large for the socket's buffers is now
        // stuck partway.
        ASSERT_TRUE(eventually([&] { return unread_bytes(peer.link.fd()) > 0; }));
    }
};

TEST_F(Threads, DeliverEachGroupsNotificationsInOrderAndOneAtATime) {
    constexpr int groups = 3, rounds = 500;
    // Unguarded, so that the thread sanitizer sees any two callbacks of a group that are not ordered.
    std::vector<std::string> lines[groups];
    std::atomic<int> inside[groups]{};
    for (int i = 0; i < groups; ++i) peer.admit();
    while_hearing = [&](const std::string& line) {
        // The token follows the first space, which atoi() skips: "approved 2 STATE_CHANGE" gives
        // 2. Tokens from 3 on belong to the extra joins made below and are ignored.
        const int token = atoi(line.c_str() + line.find(' '));
        if (token >= groups) return;
        EXPECT_EQ(++inside[token], 1);
        // Gives other threads a chance to enter while this callback is still inside, so that a
        // missing guard shows up as a count of 2.
        std::this_thread::yield();
        lines[token].push_back(line);
        --inside[token];
    };
    race(6, [&](int thread) {
        if (thread > 0) return void(dispatch_to_the_end());
        for (int i = 0; i < groups * rounds; ++i) {
            // Deals the messages out in turn: i = 4 is number 1 for token 1.
            peer.send(numbered(i % groups, i / groups));
            if (i % 50 == 0) JoinCall{}();  // the table grows meanwhile
        }
        // Closing the link ends the blocking dispatches and adds one line with 512 to each group,
        // hence rounds + 1 below.
        peer.link.reset();
    });
    for (int token = 0; token < groups; ++token) {
        ASSERT_EQ(lines[token].size(), rounds + 1U);
        for (int i = 0; i < rounds; ++i) ASSERT_EQ(lines[token][i], line_of(token, i));
        EXPECT_THAT(lines[token].back(), HasSubstr(" 512 "));
    }
    expect_nothing_left();
}

TEST_F(Threads, AreNotHeldUpByAnotherGroup) {
    peer.admit();
    peer.admit();
    const std::jthread stalled = stall_in_callback();
    // Would not come back if the callback stalled for token 0 also blocked token 1.
    peer.tell(numbered(1, 1));
    EXPECT_THAT(heard(), ElementsAre(line_of(0, 0), line_of(1, 1)));
    released.release();
}

TEST_F(Threads, CanVoteWhileAnotherDispatchesTheNextPhase) {
    const pe_gs_token_t token = peer.admit();
    while_hearing = [&](const std::string& line) {
        if (line.starts_with("vote")) entered.release();
    };
    race(3, [&](int thread) {
        if (thread == 0) return void(dispatch_to_the_end());
        for (int phase = 0; phase < 300; ++phase) {
            char ballot[8 + 32];
            if (thread == 1) {
                peer.send(protocol(3, token, 5));
                // Reading the ballot before asking for the next phase keeps the phases in step. A
                // result of zero or less means that the connection has ended, perhaps because the
                // voting thread gave up.
                if (read_fully(peer.link.fd(), ballot, sizeof ballot) <= 0) return;
            } else if (entered.acquire(); vote(token) != PE_GS_OK) {
                ADD_FAILURE() << "phase " << phase;
                break;
            }
        }
        if (thread == 2) pe_gs_quit();
    });
}

TEST_F(Threads, NeverMixTheirRequests) {
    const std::string states[] = {std::string(200000, 'a'), std::string(200000, 'b')};
    const pe_gs_token_t tokens[] = {peer.admit(), peer.admit()};
    std::string arrived(2 * 200040, '\0');
    race(3, [&](int thread) {
        // Reads while the other two write, so that they do not wait for room for ever.
        if (thread == 2) return void(read_fully(peer.link.fd(), arrived.data(), arrived.size()));
        EXPECT_EQ(change_state(tokens[thread], states[thread]), PE_GS_OK);
    });
    for (const std::string& state : states)
        EXPECT_TRUE(arrived.substr(36, 200000) == state || arrived.substr(200076, 200000) == state);
}

TEST_F(Threads, AreAllWokenByQuitAndLeaveTheNextConnectionAlone) {
    peer.admit();
    const pe_gs_token_t writer = peer.admit();
    std::jthread stalled = stall_in_callback();
    // One dispatcher takes the whole message 1 and waits behind the stalled callback; the other
    // gets 20 bytes of message 2 and waits for more.
    peer.send(peer.framed(numbered(0, 1)) + peer.framed(numbered(0, 2)).substr(0, 20));
    {
        // One waits for its turn, one for the rest of a message, and one for room.
        const auto dispatch = [] {
            const pe_gs_rc_t rc = dispatch_to_the_end();
            EXPECT_EQ(std::pair(rc, errno), std::pair(pe_gs_rc_t{PE_GS_NOT_OK}, EBADF));
        };
        const auto write = [&] { EXPECT_EQ(change_state(writer, std::string(1 << 20, 's')), PE_GS_NOT_OK); };
        const std::jthread waiting[] = {std::jthread{dispatch}, std::jthread{dispatch}, std::jthread{write}};
        await_reading();
        await_writing();
        pe_gs_quit();
    }
    // Once they are gone: under the address sanitizer a thread that is ending briefly holds a pipe of its own.
    expect_nothing_left();
    EXPECT_THAT(heard(), ElementsAre(line_of(0, 0)));

    reconnect();
    // Token 0 is in use again while the old connection's callback for token 0 is still running. On
    // its release that thread must not take message 3, which belongs to the new connection.
    EXPECT_THAT((std::vector{peer.admit(), peer.admit()}), ElementsAre(1, 0));
    peer.send(numbered(0, 3));
    released.release();
    stalled.join();
    EXPECT_THAT(heard(), IsEmpty());
    pe_gs_dispatch(PE_GS_NON_BLOCKING);
    EXPECT_THAT(heard(), ElementsAre(line_of(0, 3)));
}

TEST_F(Threads, ShareTheLogAndTheAccounts) {
    start_log(1);
    race(4, [](int) {
        std::vector<void*> blocks;
        for (int i = 0; i < 400; ++i) blocks.push_back(gsi_realloc(gsi_malloc(8), 16));
        for (void* block : blocks) gsi_free(block);
    });
    EXPECT_THAT(read_log(), testing::Not(HasSubstr("size=-1")));
}

TEST_F(Threads, CancelledWhileWaitingForTheirTurnLoseNothing) {
    peer.admit();
    std::jthread stalled = stall_in_callback();
    peer.send(numbered(0, 1));
    // Message 1 has left the socket by the time the thread is cancelled, so it can reach the next
    // thread only if the library has kept it.
    EXPECT_TRUE(cancel_thread(dispatch_to_the_end, [&] { await_reading(); }));
    peer.send(numbered(0, 2));
    std::jthread behind{[] { pe_gs_dispatch(PE_GS_NON_BLOCKING); }};
    await_reading();
    released.release();
    stalled.join();
    behind.join();
    EXPECT_THAT(heard(), ElementsAre(line_of(0, 0), line_of(0, 1), line_of(0, 2)));
}

TEST_F(Threads, CancelledWhileWaitingToTellOfTheDaemonsDeathLeaveThatToTheNext) {
    peer.admit();
    start_log(2);
    std::jthread stalled = stall_in_callback();
    peer.link.reset();
    // The closed link leaves no bytes to watch, so the log has to show that the thread is waiting.
    EXPECT_TRUE(cancel_thread(dispatch_to_the_end, [] { await_waits(1); }));
    std::jthread next{dispatch_to_the_end};
    await_waits(2);
    released.release();
    stalled.join();
    next.join();
    EXPECT_THAT(heard(), ElementsAre(line_of(0, 0), "announcement 0 512 [1/7 9/7]"));
}

TEST_F(Threads, LetAGivenUpMembershipsNotificationWaitForItsTurnToo) {
    const pe_gs_token_t token = peer.admit();
    start_log(2);
    std::jthread stalled = stall_in_callback();
    EXPECT_EQ(pe_gs_goodbye(token), PE_GS_OK);
    // This message arrives after the membership was given up. Its thread still waits for the
    // running callback to finish, and then the message is dropped without being heard.
    std::jthread late{[&] { EXPECT_EQ(peer.tell(numbered(0, 1)), PE_GS_OK); }};
    await_waits(1);
    released.release();
    stalled.join();
    late.join();
    EXPECT_THAT(heard(), ElementsAre(line_of(0, 0)));
}

// The thread sanitizer loses track of a thread that is cancelled inside poll.
#ifndef __SANITIZE_THREAD__

TEST_F(Threads, CancelledInMidMessageLeaveItToTheNext) {
    peer.admit();
    const std::string message = peer.framed(numbered(0, 1));
    peer.send(message.substr(0, 20));
    EXPECT_TRUE(cancel_thread(dispatch_to_the_end, [&] {
        await_reading();
        // A second dispatcher comes and goes while the first is in the middle of the message,
        // which must not disturb the part already read.
        EXPECT_TRUE(cancel_thread(dispatch_to_the_end, [] { std::this_thread::yield(); }));
    }));
    peer.send(message.substr(20));
    EXPECT_EQ(pe_gs_dispatch(PE_GS_NON_BLOCKING), PE_GS_OK);
    EXPECT_THAT(heard(), ElementsAre(line_of(0, 1)));
}

TEST_F(Threads, CancelledInMidRequestEndTheConnection) {
    const pe_gs_token_t token = peer.admit();
    const std::string state(1 << 20, 's');
    // Half a request is already on the wire, and anything written after it would be taken for its
    // remainder. So the connection ends, and later calls fail.
    EXPECT_TRUE(cancel_thread([&] { change_state(token, state); }, [&] { await_writing(); }));
    EXPECT_EQ(leave(token), PE_GS_NOT_OK);
    EXPECT_EQ(dispatch_to_the_end(), PE_GS_NOT_OK);
    EXPECT_THAT(heard(), ElementsAre("announcement 0 512 [1/7 9/7]"));
}

TEST_F(Threads, CancelledWhileTellingOfTheDaemonsDeathLeaveTheRestToTheNext) {
    peer.admit();
    peer.admit();
    peer.link.reset();
    while_hearing = [&](const std::string& line) {
        if (!line.starts_with("announcement 0")) return;
        entered.release();
        // Waits without end and is a cancellation point, so the thread is cancelled inside the
        // callback for token 0. The next dispatch then tells token 1 without repeating token 0.
        poll(nullptr, 0, -1);
    };
    EXPECT_TRUE(cancel_thread(dispatch_to_the_end, [&] { entered.acquire(); }));
    EXPECT_EQ(dispatch_to_the_end(), PE_GS_NOT_OK);
    EXPECT_THAT(heard(), ElementsAre("announcement 0 512 [1/7 9/7]", "announcement 1 512 [1/7 9/7]"));
    expect_nothing_left();
}

#endif

}  // namespace
}  // namespace qz::test
