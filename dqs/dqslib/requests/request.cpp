/*
 * Carries a request from its first checks to the daemon's socket. A proposal starts in
 * begin_proposal, which uses get_proto_info to turn a token into a Member, and ends in propose,
 * which marks the record and sends through send_or_undo. propose checks nothing itself, so
 * begin_proposal must have succeeded first. The remaining functions serve the start of a
 * membership or check attributes that a caller supplies.
 */
#include "dqs/dqslib/requests/request.h"

#include <unistd.h>

#include "common/guards.h"
#include "dqs/dqslib/connection/versions.h"
#include "dqs/dqslib/groups/group_table.h"

namespace qz::groups {
namespace {

constexpr int short_name_length = 16;

// Entries without a second value get zero controls, so check_subscription refuses them both
// special subscriptions, just as it does for a name that is not listed.
constexpr adapter_group_support_info adapter_groups[] = {
    {all_adapters_group, PE_GS_SUBSCRIBE_ADAPTER_INFO | PE_GS_SUBSCRIBE_SPECIAL_DATA},
    {"enMembership", PE_GS_SUBSCRIBE_SPECIAL_DATA},
    {"kx0Membership", PE_GS_SUBSCRIBE_SPECIAL_DATA},
    {raw_switch_group, PE_GS_SUBSCRIBE_SPECIAL_DATA},
    {"vqx1RawMembership", PE_GS_SUBSCRIBE_SPECIAL_DATA},
    {"myriMembership"},
    {"fcMembership"},
    {"bondMembership"},
    {"eipMembership"},
    {"trMembership"},
    {"fddiMembership"},
    {"rs232Membership"},
    {"tmscsiMembership"},
    {"tmzraMembership"},
    {"slipMembership"},
    {"atmMembership"},
};

bool is_decision(pe_gs_vote_value_t vote) { return vote == PE_GS_VOTE_APPROVE || vote == PE_GS_VOTE_REJECT; }

}  // namespace

pe_gs_rc_t send_request(Connection connection, dqs_msg_type type, Body body) {
    return write_sock(connection.id, type, body) == Written::whole ? PE_GS_OK : PE_GS_NOT_OK;
}

pe_gs_rc_t send_or_undo(Connection connection, dqs_msg_type type, Body body, grp_info& group, void (*undo)(grp_info&)) {
    // Armed before the send and dismissed on PE_GS_OK alone, so a closed peer and a failed write
    // both run undo.
    OnExit unsent{[&] { undo(group); }};
    const pe_gs_rc_t rc = send_request(connection, type, body);
    if (rc == PE_GS_OK) unsent.dismiss();
    return rc;
}

int name_length_limit(Connection connection) {
    return connection.version >= since::long_names ? PE_GS_NAME_LENGTH : short_name_length;
}

bool reserve_token(const Group& group, pe_gs_token_t& token) {
    // A null group takes the same path as a failed alloc_grp_info, so callers need not test the
    // group beforehand.
    const bool reserved = group && alloc_grp_info(*group);
    token = reserved ? group->token : -1;
    if (!reserved) complain(Message::no_memory);
    return reserved;
}

const adapter_group_support_info* find_adapter_group_info(std::string_view name) {
    for (const adapter_group_support_info& group : adapter_groups) {
        if (group.name == name) return &group;
    }
    return nullptr;
}

pe_gs_rc_t get_proto_info(Connection connection, pe_gs_token_t token, Member& member) {
    if (Group group = get_grp_info(token)) {
        const Reading reading{group->ginfo_lock};
        // The flags are tested and the record copied under one read lock, so that the snapshot in
        // member is consistent.
        if (!(group->grp_flags & (grp_DeletePending | grp_NotInGroup | grp_SaidGoodbye))) {
            // A braced list is evaluated from left to right, so the record is copied before group
            // is moved from. The member then holds on to the record, and with it the lock that
            // reading has yet to release.
            member = {*group, connection, std::move(group)};
            return PE_GS_OK;
        }
    }
    return refuse(PE_GS_BAD_MEMBER_TOKEN, Message::no_such_token, token);
}

pe_gs_rc_t begin_proposal(pe_gs_token_t token, const pe_gs_proposal_info_t* proposal_info, Member& member,
                          Feature feature) {
    const Connection connection = require_connection();
    if (!connection) return PE_GS_NO_INIT;
    if (connection.version < feature.since_version)
        return refuse(PE_GS_NOT_SUPPORTED, Message::not_supported, feature.name);
    if (!proposal_info) return PE_GS_BAD_PARAMETER;
    // Relies on PE_GS_OK being zero.
    if (const pe_gs_rc_t rc = get_proto_info(connection, token, member)) return rc;
    // Tested on the copy in member and not on the live record, so later changes to the record do
    // not show here.
    if (!(member.grp_flags & grp_Inserted)) return PE_GS_NOT_A_MEMBER;
    return member.grp_flags & (grp_RequestSubmitted | grp_InVotingProtocol) ? PE_GS_COLLIDE : PE_GS_OK;
}

pe_gs_rc_t propose(const Member& member, dqs_msg_type type, Body body) {
    submit_proto_request(*member.group);
    return send_or_undo(member.connection, type, body, *member.group, cancel_proto_request);
}

pe_gs_rc_t check_voting_attributes(const pe_gs_group_attributes_t& attributes) {
    const pe_gs_merge_ctrl_t merge = attributes.gs_merge_control;
    const bool votes_on_merge = merge == PE_GS_LARGER_MERGE || merge == PE_GS_SMALLER_MERGE;
    // The merge default vote matters only for a larger or smaller merge; with another merge
    // control it may hold anything.
    if (!is_decision(attributes.gs_group_default_vote) ||
        (votes_on_merge && !is_decision(merge_default_vote(attributes))))
        return refuse(PE_GS_BAD_GROUP_ATTRIBUTES, Message::bad_group_default_vote);
    // Compares by order, so PE_GS_ANYORDER_MERGE has to stay the highest valid control.
    return merge > PE_GS_ANYORDER_MERGE ? PE_GS_BAD_GROUP_ATTRIBUTES : PE_GS_OK;
}

pe_gs_rc_t check_responsiveness_actions(const pe_gs_responsiveness_t& responsiveness) {
    // Only a process whose effective user ID is 0 may ask for this.
    if ((responsiveness.gs_responsiveness_type & PE_GS_DAEMON_MUST_DIE_WHEN_SLOW) && geteuid() != 0)
        return refuse(PE_GS_NOT_SUPPORTED, Message::not_supported, "");
    return PE_GS_OK;
}

}  // namespace qz::groups
