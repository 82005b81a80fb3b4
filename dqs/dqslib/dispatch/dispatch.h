// The dispatcher and its handlers.
#pragma once

#include <optional>

#include "dqs/dqslib/groups/record.h"
#include "dqs/dqslib/wire/framing.h"

namespace qz::groups {

// pe_gs_dispatch for that connection only.
pe_gs_rc_t dispatch(ConnectionId connection, pe_gs_dispatch_flag_t flag);

// A notification that has just been read. Its handler releases dispatch_lock before it calls back or writes.
struct Pass {
    ConnectionId connection;
    Owning& dispatching;
    OwnedNotification notification;
};

// What ends the call of pe_gs_dispatch.
struct Stop {
    pe_gs_rc_t rc;
    int error;

    bool operator==(const Stop&) const = default;
};
using Verdict = std::optional<Stop>;

constexpr Verdict go_on;
constexpr int no_system_error = -1;
constexpr Stop out_of_memory{PE_GS_NO_MEMORY, no_system_error};

// For a notification that is unknown or falls short.
Verdict skip(const Notification& notification);
Stop stop_for_unknown_token(pe_gs_token_t token);

// What the debug log says when an answer to the daemon does not go out.
struct AnswerReports {
    const char* peer_closed;
    const char* failed;
};
Verdict judge_answer(Written written, const AnswerReports& reports);

Verdict handle_responsiveness(Pass& pass);
Verdict handle_delayed_error(Pass& pass);
Verdict handle_domain_event(Pass& pass);
Verdict handle_ffdc_id(Pass& pass);
Verdict handle_initial_setup(Pass& pass);
Verdict handle_adapter_info(Pass& pass);

// Protocol, announcement and subscription notifications: those that are delivered in their group's order.
Verdict handle_group_notification(Pass& pass);

// The daemon has gone: tells every group and ends the connection.
void kill_grp_info(ConnectionId connection);

// Updates the record and calls its callback. It is the notification's turn.
Verdict deliver(ConnectionId connection, grp_info& group, const Notification& notification);

}  // namespace qz::groups
