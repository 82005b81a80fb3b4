// Brings each notification to its group and its turn, and at the end the news that the daemon has died.

#include "common/guards.h"
#include "dqs/dqslib/dispatch/dispatch.h"
#include "dqs/dqslib/groups/group_table.h"
#include "dqs/dqslib/log/debug.h"

namespace qz::groups {
namespace {

// The connection for which this thread has a group's turn. It must then wait for no other: the thread that has that
// one may be waiting for this one's, or be this thread.
thread_local ConnectionId has_turn_in = ConnectionId::none;

// The connection whose groups some thread is telling, under dead_lock.
ConnectionId daemon_dead_value = ConnectionId::none;

Verdict take_turns(ConnectionId connection, grp_info& group, Turns& turns) {
    const OnExit restore{[former = std::exchange(has_turn_in, connection)] { has_turn_in = former; }};
    Verdict first_stop;
    while (const Notification* notification = turns.next()) {
        const Verdict verdict = deliver(connection, group, *notification);
        if (!first_stop) first_stop = verdict;
    }
    return first_stop;
}

// Reads all that deliver takes on trust, and returns the token.
pe_gs_token_t read_fixed_part(ByteReader& in, uint32_t type) {
    if (type == PE_GS_SUBSCRIPTION_NOTIFICATION) {
        const auto header = in.native<dqs_subscription_notification_hdr>();
        debug(8, "Subscription notification for token [%d], protToken=%d.%d, ackreq=[%d]", header.subscriber_token,
              header.group_protocol_token.sequence_number, header.group_protocol_token.group_state_level,
              header.ack_required);
        return header.subscriber_token;
    }
    if (type == PE_GS_ANNOUNCEMENT_NOTIFICATION) {
        const auto header = in.native<dqs_announcement_hdr>();
        const Counted<pe_gs_provider_t> providers{in};
        debug(8, "Announcement notification for token [%d] arrived.\n", header.provider_token);
        return header.provider_token;
    }
    static constexpr const char* names[] = {"N_phase", "Approved", "Rejeected"};
    const auto header = in.native<dqs_proposal_msg_hdr>();
    debug(8, "%s notification for token [%d] arrived.\n", names[type - PE_GS_N_PHASE_NOTIFICATION],
          header.provider_token);
    return header.provider_token;
}

bool claim_death(ConnectionId connection) {
    const Locked locked{dead_lock};
    // Ids rise, and a thread that comes late for an old connection must not disturb the claim on a newer one.
    if (daemon_dead_value >= connection) return false;
    daemon_dead_value = connection;
    return true;
}

void give_up_claim(ConnectionId connection) {
    const Locked locked{dead_lock};
    if (daemon_dead_value == connection) daemon_dead_value = ConnectionId::none;
}

// The notice queues behind all that the daemon said while it lived.
void tell_of_death(ConnectionId connection, grp_info& group) {
    Turns turns{group.order, OwnedNotification{&group.death_notice}, true};
    take_turns(connection, group, turns);
}

}  // namespace

Verdict handle_group_notification(Pass& pass) {
    ByteReader in{pass.notification->body()};
    const pe_gs_token_t token = read_fixed_part(in, pass.notification->type);
    if (!in.ok()) return skip(*pass.notification);

    // One that comes late may find its token given to the other kind of membership.
    const Group group = get_grp_info(token);
    if (!group || group->i_am_subscriber != (pass.notification->type == PE_GS_SUBSCRIPTION_NOTIFICATION))
        return stop_for_unknown_token(token);

    pass.notification->unwanted = group->given_up;
    Turns turns{group->order, std::move(pass.notification), has_turn_in != pass.connection};
    pass.dispatching.release();
    return take_turns(pass.connection, *group, turns);
}

void kill_grp_info(ConnectionId connection) {
    // From inside a callback its group could not be told. The end of the stream is still there when that has returned.
    if (has_turn_in == connection) return;
    if (!claim_death(connection)) return debug_thread(4, "Thread id=[%x] too late for kill_grp_info().\n");
    debug_thread(4, "Thread id=[%x] will handle kill_grp_info().\n");

    // If this thread is cancelled, the next to dispatch finishes the work.
    OnExit cancelled{[&] { give_up_claim(connection); }};
    // After pe_gs_quit the table may already hold the groups of a new connection.
    for (Group group = first_grp_info(); group && !has_ended(connection); group = next_grp_info(group->token))
        tell_of_death(connection, *group);
    cancelled.dismiss();
    pe_gs_deinitialize(connection);
}

}  // namespace qz::groups
