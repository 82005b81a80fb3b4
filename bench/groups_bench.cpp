// Notifications through pe_gs_dispatch of the thread-safe library, against only reading them.

#include <sys/socket.h>

#include "bench/compare.h"
#include "tests/groups/peer.h"

namespace qz::bench {
namespace {

using namespace test;

// As many as fit into the socket.
constexpr int batch = 400;
// A rate, so compare gets its inverse: dispatching may take about 1.43 times as long as the bare
// reads.
constexpr double least_share_of_bare_rate = 0.7;

// Counted up by the library's callbacks or by read_bare and set to 0 before each batch, so that
// measure can tell whether a message went missing.
int handled;

// The daemon's sending is not timed.
void measure(benchmark::State& state, const Peer& peer, const Notice& notice, const std::function<void()>& read_all) {
    std::string messages;
    for (int i = 0; i < batch; ++i) messages += peer.framed(notice);
    // Each pass counts as 400 iterations, so the reported time is that of one notification.
    while (state.KeepRunningBatch(batch)) {
        state.PauseTiming();
        peer.send(messages);
        handled = 0;
        state.ResumeTiming();
        read_all();
        if (handled != batch) state.SkipWithError("notifications were lost");
    }
}

// The second header word gives the length of the body. The loop ends when no full header can be
// read, so the socket must be non-blocking, or the call after the last message would wait.
void read_bare(int socket) {
    uint32_t header[2];
    char body[BUFSIZ];
    while (recv(socket, header, sizeof header, 0) == sizeof header && recv(socket, body, header[1], 0) == header[1])
        ++handled;
}

void add(const Peer& peer, const std::string& work, const Notice& notice) {
    const auto timing = [&](const std::function<void()>& read_all) {
        // The peer is held by reference, the notice and the reader by value, because the body runs
        // after add has returned.
        return [&peer, notice, read_all](benchmark::State& state) { measure(state, peer, notice, read_all); };
    };
    compare({work, "two recv calls", timing([] { pe_gs_dispatch(PE_GS_NON_BLOCKING); }),
             timing([&peer] { read_bare(peer.client_socket); }), 1 / least_share_of_bare_rate});
}

}  // namespace

void add_comparisons() {
    // Static, since the bodies refer to it after this function has returned.
    static Peer peer;
    JoinCall join;
    join.request.gs_protocol_approved_callback = [](auto*) { ++handled; };
    const pe_gs_proposal_info_t watch{._gs_subscribe_request = {15, "watched", [](auto*) { ++handled; }}};
    pe_gs_token_t subscriber;
    // The order matters: the connection comes first, then the join, then the subscription. The
    // first result other than 0 skips the rest.
    if (peer.connect() || join() || pe_gs_subscribe(&subscriber, &watch)) throw std::runtime_error{"no groups"};

    const std::string members = field(16, providers({1, 2, 3, 4, 5, 6, 7, 8}));
    const std::string state = field(256, counted(std::string(32, 's')));
    const std::string about =
        field(1, u32({1, 1})) + field(2, u16({1, 1})) + field(4, provider(2)) + field(8, u32({128}));
    add(peer, "dispatch an approved state change", protocol(4, join.token, 5, about + members + state));
    add(peer, "dispatch a subscription notification", subscription(subscriber, 9, members + state));
}

}  // namespace qz::bench
