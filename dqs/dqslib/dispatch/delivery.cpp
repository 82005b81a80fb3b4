// What a notification does to its group's record, and the callback that follows.

#include "dqs/dqslib/connection/versions.h"
#include "dqs/dqslib/dispatch/dispatch.h"
#include "dqs/dqslib/dispatch/fields.h"
#include "dqs/dqslib/log/debug.h"
#include "dqs/dqslib/log/messages.h"

namespace qz::groups {
namespace {

// Stands in for a missing membership, so that code reading a count and a list needs no test for
// null. It lives as long as the program, so pointers to it stay valid.
constexpr pe_gs_membership_t nobody{};

// A provider that goes on without having been told would mislead its whole group.
template <class Shown>
void call(void (*callback)(const Shown*), const Shown& shown, const char* name, Message if_missing) {
    if (!callback) {
        complain(if_missing);
        abort();
    }
    debug(8, "%s callback called\n", name);
    callback(&shown);
    debug(8, "%s callback returned\n", name);
}

void drop_after_goodbye(uint32_t type) {
    static constexpr const char* names[] = {"N_PHASE", "APPROVED", "REJECTED", "ANNOUNCMENT"};
    // The index counts from PE_GS_N_PHASE_NOTIFICATION, which gives 0. The type must be one of the
    // four named here, and their values must follow one another in this order.
    debug(8, "Said goodbye, received protocol %s notification.\n", names[type - PE_GS_N_PHASE_NOTIFICATION]);
}

// ---- Protocols ----

struct Protocol {
    uint32_t type;  // of the notification
    dqs_proposal_msg_hdr header;
    // Starts empty and is filled in two steps, from the message and then from the group's cache.
    pe_gs_proposal_t proposal{};
};

bool is_own(const grp_info& group, pe_gs_provider_t provider) {
    return provider.gs_provider_id == group.provider.gs_provider_id;
}

bool is_changing(const grp_info& group, const pe_gs_proposal_t& proposal) {
    // A proposal without changing providers is read as an empty list, for which any_of gives
    // false.
    const auto [count, providers] = proposal.gs_changing_providers ? *proposal.gs_changing_providers : nobody;
    return std::any_of(providers, providers + count, [&](pe_gs_provider_t other) { return is_own(group, other); });
}

// Whether the protocol puts its changing providers out of the group.
bool turns_out(const grp_info& group, const Protocol& protocol) {
    const pe_gs_request_t kind = protocol.header.protocol_type;
    if (protocol.type == PE_GS_APPROVED_NOTIFICATION) return kind == PE_GS_EXPEL || kind == PE_GS_CAST_OUT;
    if (protocol.type != PE_GS_REJECTED_NOTIFICATION) return false;
    // A rejected cast-out takes effect if somebody rejected it explicitly or if the group doesn't
    // batch its leaves. With PE_GS_BATCH_LEAVES set and no PE_GS_EXPLICIT_REJECT in the summary,
    // for_good is false and the providers are not turned out. A rejected join turns its provider
    // out in either case.
    const bool for_good =
        (protocol.header.summary_code & PE_GS_EXPLICIT_REJECT) || !(group.grp_batch_control & PE_GS_BATCH_LEAVES);
    return kind == PE_GS_JOIN || (kind == PE_GS_CAST_OUT && for_good);
}

void follow_phase(grp_info& group, const Protocol& protocol) {
    constexpr grp_status_flags_t voting = grp_InVotingProtocol | grp_VoteRequired;
    // All three flags are cleared first, and a further phase then sets the two voting flags again.
    // After an approval or a rejection none of them is left, so no vote is expected any more.
    group.grp_flags &= ~(grp_RequestSubmitted | voting);
    if (protocol.type == PE_GS_N_PHASE_NOTIFICATION) {
        group.grp_flags |= voting;
        group.protocol_type = protocol.header.protocol_type;
    } else {
        // The group's token moves on when the protocol has ended; during the phases it stays as it
        // was.
        group.current_token = group.transient_token;
    }
}

void follow_own_membership(grp_info& group, const Protocol& protocol) {
    if (protocol.type == PE_GS_REJECTED_NOTIFICATION) return;
    const pe_gs_provider_t proposer = protocol.proposal.gs_proposed_by;
    // While the insertion is pending, a join is taken to be this process's own, and its proposer
    // becomes the group's provider. That happens in the first phase already, but grp_Inserted
    // waits for the approval.
    if (protocol.header.protocol_type == PE_GS_JOIN && (group.grp_flags & grp_InsertPending)) {
        group.provider = proposer;
        if (protocol.type == PE_GS_APPROVED_NOTIFICATION)
            group.grp_flags = (group.grp_flags & ~grp_InsertPending) | grp_Inserted;
    } else if (protocol.header.protocol_type == PE_GS_LEAVE && is_own(group, proposer)) {
        group.grp_flags &= ~grp_Inserted;
        lazy_free_grp_info(group, false);
    }
}

void set_goodbye_status(grp_info& group) {
    // Worked out anew for each protocol, because the lowest levels can change with the membership.
    // The lower of the two decides: levels 5 and 3 give 3, which is below 4 and leaves the flag
    // off, while 4 and 6 give 4 and set it.
    const auto [daemon_level, client_level] = group.lowest_group_level;
    group.grp_flags &= ~grp_CanUseGoodbye;
    if (std::min(daemon_level, client_level) >= since::goodbye) group.grp_flags |= grp_CanUseGoodbye;
}

void call_back(const grp_info& group, const Protocol& protocol) {
    const dqs_proposal_msg_hdr& header = protocol.header;
    if (protocol.type == PE_GS_N_PHASE_NOTIFICATION) {
        const pe_gs_n_phase_notification_t phase{header.notification_type, group.token,       header.protocol_type,
                                                 header.summary_code,      header.time_limit, &protocol.proposal};
        return call(group.callbacks.n_phase, phase, "n_phase", Message::no_n_phase_callback);
    }
    // Approval and rejection are shown in the same record and differ just in the callback. The
    // phase record above has a time limit as well.
    const pe_gs_approved_notification_t outcome{header.notification_type, group.token, header.protocol_type,
                                                header.summary_code, &protocol.proposal};
    if (protocol.type == PE_GS_APPROVED_NOTIFICATION)
        return call(group.callbacks.approved, outcome, "approved", Message::no_approved_callback);
    call(group.callbacks.rejected, outcome, "rejected", Message::no_rejected_callback);
}

// Brings the group's record up to date under its lock, then calls back with the lock released. If
// the fields can't be extracted, the record still follows the protocol, but the callback is left
// out and the result is out_of_memory.
Verdict deliver_protocol(grp_info& group, uint32_t type, ByteReader in) {
    Protocol protocol{type, in.native<dqs_proposal_msg_hdr>()};
    Writing writing{group.ginfo_lock};
    const bool decoded = extract_fields(in.rest(), protocol.proposal, group);
    // Adds the fields that the header says to take from the group's cache, so what follows sees
    // the completed proposal.
    add_cached(protocol.proposal, group.cache, protocol.header.use_cached_fields);
    follow_phase(group, protocol);
    // Must come before the tests with is_own below: for a pending join it sets the very provider
    // they compare with.
    follow_own_membership(group, protocol);
    set_goodbye_status(group);
    const bool turned_out = turns_out(group, protocol) && is_changing(group, protocol.proposal);
    // Marked while the lock is held, but the record is freed only after the callback, which still
    // reads the group's token and callbacks.
    if (turned_out) group.grp_flags |= grp_DeletePending;

    const bool ended = type != PE_GS_N_PHASE_NOTIFICATION;
    // After a goodbye the caller is told nothing more. The record is still kept up to date above,
    // because the end of the protocol is what lets it be freed.
    if (group.grp_flags & grp_SaidGoodbye) {
        drop_after_goodbye(type);
        if (ended) lazy_free_grp_info(group, true);
        return go_on;
    }
    // Worked out before the lock is released, as it depends on group.provider.
    const bool own_join =
        protocol.header.protocol_type == PE_GS_JOIN && is_own(group, protocol.proposal.gs_proposed_by);
    writing.release();

    if (decoded) call_back(group, protocol);
    if (ended && own_join) {
        debug(2, type == PE_GS_APPROVED_NOTIFICATION ? "token_recycle: try recycle provider's token\n"
                                                     : "token_recycle: rejected provider's token\n");
    }
    if (turned_out) lazy_free_grp_info(group, true);
    return decoded ? go_on : out_of_memory;
}

// ---- Announcements ----

Verdict deliver_announcement(const grp_info& group, ByteReader in) {
    const auto header = in.native<dqs_announcement_hdr>();
    const Counted<pe_gs_provider_t> providers{in};
    // Points at the providers inside the message, so the callback must not keep the pointer after
    // it returns.
    const pe_gs_membership_t membership{static_cast<uint32_t>(providers.count), providers.in_place()};
    call(group.callbacks.announcement, {header.notification_type, group.token, header.summary_code, &membership},
         "announcement", Message::no_announcement_callback);
    return go_on;
}

// ---- Subscriptions ----

Verdict acknowledge(ConnectionId connection, const dqs_subscription_notification_hdr& header) {
    const auto& [type, token, subscription_type, protocol_token, ack_required] = header;
    // Most of the header is of no use here; without this flag nothing is sent and the dispatch
    // simply goes on.
    if (!ack_required) return go_on;
    const Written written = write_sock(connection, DQS_MASTER_HOSTMBRSHIP_ACK, {token, protocol_token});
    // Serves the log line alone, which shows the bytes sent after a whole write and otherwise the
    // number of the write's result.
    constexpr int length = sizeof token + sizeof protocol_token;
    debug(5, "Reply master hostmembership ack. RC=%d\n",
          written == Written::whole ? length : static_cast<int>(written));
    return judge_answer(written, {"write_sock: _DD hits EOF\n", "write_sock_DB returns errno=%d ...ignore\n"});
}

Verdict deliver_subscription(ConnectionId connection, grp_info& group, ByteReader in) {
    const auto header = in.native<dqs_subscription_notification_hdr>();
    pe_gs_subscription_notification_t shown{header.notification_type, group.token, header.subscription_type};
    const bool dissolved = header.subscription_type & PE_GS_SUBSCRIPTION_DISSOLVED;

    Writing writing{group.ginfo_lock};
    // The first notification is what confirms a subscription: the pending insertion and the
    // submitted request both end, and the group counts as subscribed.
    if (group.grp_flags & grp_InsertPending)
        group.grp_flags = (group.grp_flags & ~(grp_InsertPending | grp_RequestSubmitted)) | grp_Subscribed;
    if (dissolved) group.grp_flags |= grp_DeletePending;
    const bool decoded = extract_sub_fields(in.rest(), shown, group);
    writing.release();

    if (decoded) call(group.callbacks.subscription, shown, "subscription", Message::no_subscription_callback);
    // Freed even if the fields could not be extracted, since a dissolved group sends nothing more
    // that could free it later.
    if (dissolved) lazy_free_grp_info(group, true);
    // The acknowledgement goes out after the callback has returned, and not at all if it could not
    // be called.
    return decoded ? acknowledge(connection, header) : out_of_memory;
}

// ---- The daemon's death ----

pe_gs_subscription_notification_t last_word_to_subscriber(pe_gs_token_t token, bool pending,
                                                          const pe_gs_membership_t* members) {
    pe_gs_subscription_notification_t shown{PE_GS_SUBSCRIPTION_NOTIFICATION, token,
                                            PE_GS_SUBSCRIPTION_GS_HAS_DIED | PE_GS_SUBSCRIPTION_DISSOLVED};
    // A subscriber still waiting for its first notification gets a full membership, which
    // deliver_death leaves empty. One that already knew the members is told that all of them
    // leave.
    shown.gs_subscription_type |= pending ? PE_GS_SUBSCRIPTION_MEMBERSHIP : PE_GS_SUBSCRIPTION_DELTA_LEAVE;
    (pending ? shown.gs_full_membership : shown.gs_changing_membership) = members;
    return shown;
}

Verdict deliver_death(grp_info& group) {
    Writing writing{group.ginfo_lock};
    // grp_SignalDeath is set under the same lock, so the death is told at most once per group, and
    // not at all to one that is no longer in its group.
    if (group.grp_flags & (grp_NotInGroup | grp_SignalDeath)) return go_on;
    group.grp_flags |= grp_SignalDeath;
    const bool pending = group.grp_flags & grp_InsertPending;
    const pe_gs_membership_t* members = group.cache.current_providers.ptr.get();
    // The cached members are shown if there are any. A pending group has not been told of members
    // yet and so gets the empty list.
    if (pending || !members) members = &nobody;
    writing.release();

    // The announcement callback goes first, and the subscription callback is used just in its
    // absence. They are called directly and not through call, so a group with neither is passed
    // over instead of ending the process.
    if (group.callbacks.announcement) {
        const pe_gs_announcement_notification_t shown{PE_GS_ANNOUNCEMENT_NOTIFICATION, group.token,
                                                      PE_GS_GROUP_SERVICES_HAS_DIED_HORRIBLY, members};
        group.callbacks.announcement(&shown);
    } else if (group.callbacks.subscription) {
        const pe_gs_subscription_notification_t shown = last_word_to_subscriber(group.token, pending, members);
        group.callbacks.subscription(&shown);
    }
    return go_on;
}

}  // namespace

Verdict deliver(ConnectionId connection, grp_info& group, const Notification& notification) {
    // An unwanted notification stops the dispatch with PE_GS_OK for a subscriber, while for a
    // provider it is logged and dropped.
    if (notification.unwanted) {
        if (group.i_am_subscriber) return Stop{PE_GS_OK, 0};
        drop_after_goodbye(notification.type);
        return go_on;
    }
    const ByteReader in{notification.body()};
    switch (notification.type) {
        case Notification::daemon_died: return deliver_death(group);
        case PE_GS_SUBSCRIPTION_NOTIFICATION: return deliver_subscription(connection, group, in);
        case PE_GS_ANNOUNCEMENT_NOTIFICATION: return deliver_announcement(group, in);
        // Everything else is handled as a protocol, and there a type that is neither a phase nor
        // an approval ends up at the rejected callback.
        default: return deliver_protocol(group, notification.type, in);
    }
}

}  // namespace qz::groups
