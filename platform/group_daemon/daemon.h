// A stand-in for the group services daemon: one node, and just enough for real processes to run the client.
//
// It knows joins, leaves, state values and provider messages in one or many phases, providers that die, and
// subscriptions. It keeps no time limits, batches nothing, checks nobody's responsiveness and has no adapters.
// It shares no layout with the library, so that each is a check on the other.
#pragma once

#include <string>

#include "common/bytes.h"
#include "common/file.h"

namespace qz::group_daemon {

struct Client {
    File socket;
    std::string inbox;
    std::string outbox;
    bool greeted = false;  // the first message in each direction has a small header
};

// Each puts what it has to say into the clients' outboxes. False for a request that makes no sense.
[[nodiscard]] bool handle_request(Client& client, uint16_t type, Bytes body);
void handle_death(Client& client);

}  // namespace qz::group_daemon
