// Changing a group's state value or attributes, messages to its providers, and votes.

#include "dqs/dqslib/connection/node.h"
#include "dqs/dqslib/connection/versions.h"
#include "dqs/dqslib/requests/request.h"

namespace qz::groups {
namespace {

constexpr size_t state_change_padding = 4;

// A count and one slot, for which the daemon expects zeros.
constexpr size_t backlevel_providers_size = sizeof(uint32_t) + sizeof(pe_gs_provider_t);

// A state value or a message of the caller's, which travels behind its length.
struct Payload {
    int32_t length = 0;
    const char* data = nullptr;

    template <class Value>
    explicit Payload(const Value* value) {
        if (!value) return;
        const auto [its_length, its_data] = *value;
        length = its_length;
        data = its_data;
    }

    bool valid() const { return length == 0 || (length > 0 && data); }
    Bytes bytes() const { return bytes_at(data, length); }
    size_t size() const { return sizeof length + length; }
};

template <class Request>
pe_gs_rc_t propose_payload(const Member& member, dqs_msg_type type, const Request& request, Payload payload,
                           Bytes pad) {
    if (!is_num_phases(request.gs_num_phases)) return refuse(PE_GS_BAD_PARAMETER, Message::bad_phases);
    const size_t length = sizeof(dqs_request_hdr) + payload.size() + pad.size();
    if (!payload.valid() || !fits_a_message(length)) return PE_GS_BAD_PARAMETER;
    if (type == DQS_CHANGE_STATE_MSG) {
        const auto [instance, node] = member.provider.gs_parts;
        debug(8, "pe_gs_change_state_value(): msghdr=%d/%d\n", type, static_cast<int>(length));
        debug(8, "pe_gs_change_state_value(): provider_token=%d\n", member.group->token);
        debug(8, "pe_gs_change_state_value(): provider=%d/%d\n", instance, node);
    } else {
        debug(5, "after call memcpy(),size=%d\n", payload.length);
    }
    return propose(member, type, {proposal_header(member, request), payload.length, payload.bytes(), pad});
}

pe_gs_rc_t send_message(pe_gs_token_t token, const pe_gs_proposal_info_t* proposal_info) {
    Member member;
    if (const pe_gs_rc_t rc = begin_proposal(token, proposal_info, member)) return rc;
    const pe_gs_message_request_t& request = proposal_info->_gs_message_request;
    if (request.gs_message.gs_length > dqsd_limits().max_provider_message_length) {
        debug(5, "pe_gs_send_message() size cannot be larger than 2048 for old release.\n");
        return PE_GS_BAD_PARAMETER;
    }
    return propose_payload(member, DQS_PROVIDER_MSG_MSG, request, Payload{&request.gs_message}, {});
}

// The debug log's word for how pe_gs_send_message ends, if it has one.
const char* way_out_of_send_message(pe_gs_rc_t rc) {
    switch (rc) {
        case PE_GS_OK: return "success";
        case PE_GS_NOT_OK: return "write_error";
        case PE_GS_NO_INIT: return "no_init";
        case PE_GS_BAD_MEMBER_TOKEN: return "bad_member_toen";
        case PE_GS_NOT_A_MEMBER: return "not_a_member";
        case PE_GS_COLLIDE: return "collided";
        default: return nullptr;
    }
}

pe_gs_rc_t check_new_attributes(const pe_gs_group_attributes_t& attributes) {
    if (attributes.gs_batch_control >= PE_GS_COLLECT_VOTE_RESULT)
        return refuse(PE_GS_BAD_GROUP_ATTRIBUTES, Message::bad_batch_control);
    if (!is_num_phases(attributes.gs_num_phases)) return refuse(PE_GS_BAD_GROUP_ATTRIBUTES, Message::bad_phases);
    return check_voting_attributes(attributes);
}

void store_pending_batch_control(grp_info& group, pe_gs_batch_ctrl_t batch_control) {
    const Writing writing{group.ginfo_lock};
    group.grp_pending_batch_control = batch_control;
}

pe_gs_rc_t change_attributes(const Member& member, const pe_gs_attribute_change_request_t& request) {
    if (!is_num_phases(request.gs_num_phases)) return refuse(PE_GS_BAD_PARAMETER, Message::bad_phases);
    if (!request.gs_group_attributes) return PE_GS_BAD_PARAMETER;
    const pe_gs_group_attributes_t& attributes = *request.gs_group_attributes;
    if (const pe_gs_rc_t rc = check_new_attributes(attributes)) return rc;
    store_pending_batch_control(*member.group, attributes.gs_batch_control);
    for (const char* name : {attributes.gs_group_name, attributes.gs_source_group_name}) {
        if (has_text(name)) return refuse(PE_GS_INVALID_GROUP, Message::group_not_allowed, name);
    }

    dqs_request_hdr header = proposal_header(member, request);
    header.valid_src_ref_given = is_num_phases(attributes.gs_source_reflection_num_phases);
    dqs_gattr wanted = attributes_to_wire(attributes);
    if (!header.valid_src_ref_given) wanted.src_refl_num_phases = 0;
    const SpokenAttributes spoken{wanted};
    return propose(member, DQS_CHANGE_ATTRIBUTES_MSG, {header, spoken.bytes(), padding<backlevel_providers_size>});
}

bool is_vote(pe_gs_vote_value_t vote, bool in_merge) {
    if (vote == PE_GS_VOTE_APPROVE_AND_SWITCH_ALPHA_OMEGA || vote == PE_GS_VOTE_CONTINUE_AND_SWITCH_ALPHA_OMEGA)
        return in_merge;
    return vote == PE_GS_VOTE_APPROVE || vote == PE_GS_VOTE_CONTINUE || vote == PE_GS_VOTE_REJECT;
}

pe_gs_rc_t leave_vote(const char* way_out, pe_gs_rc_t rc) {
    debug(5, "pe_gs_vote() leaving (%s)\n", way_out);
    return rc;
}

pe_gs_rc_t check_vote(const Member& member, pe_gs_vote_value_t vote, pe_gs_vote_value_t default_vote) {
    const bool in_merge = member.protocol_type == PE_GS_MERGE;
    if (!(member.grp_flags & grp_InVotingProtocol) || !(member.grp_flags & grp_VoteRequired))
        return leave_vote("vote_not_expected", refuse(PE_GS_VOTE_NOT_EXPECTED, Message::vote_not_expected));
    if (!is_vote(vote, in_merge)) return leave_vote("bad_vote_value", refuse(PE_GS_BAD_PARAMETER, Message::bad_vote));
    if (in_merge && vote == PE_GS_VOTE_REJECT)
        return leave_vote("reject_vote_value for merge", refuse(PE_GS_VOTE_VALUE_NOT_ALLOWED, Message::bad_vote));
    if (default_vote != PE_GS_NULL_VOTE && !is_vote(default_vote, in_merge))
        return leave_vote("bad_default_vote_value", refuse(PE_GS_BAD_PARAMETER, Message::bad_default_vote));
    return PE_GS_OK;
}

}  // namespace
}  // namespace qz::groups

using namespace qz::groups;

extern "C" pe_gs_rc_t pe_gs_change_state_value(pe_gs_token_t provider_token,
                                               const pe_gs_proposal_info_t* proposal_info) {
    debug(5, "pe_gs_change_state_value() entered\n");
    Member member;
    if (const pe_gs_rc_t rc = begin_proposal(provider_token, proposal_info, member)) return rc;
    const pe_gs_state_change_request_t& request = proposal_info->_gs_state_change_request;
    return propose_payload(member, DQS_CHANGE_STATE_MSG, request, Payload{&request.gs_new_state},
                           padding<state_change_padding>);
}

extern "C" pe_gs_rc_t pe_gs_send_message(pe_gs_token_t provider_token, const pe_gs_proposal_info_t* proposal_info) {
    debug(5, "pe_gs_send_message() entered\n");
    const pe_gs_rc_t rc = send_message(provider_token, proposal_info);
    if (const char* way_out = way_out_of_send_message(rc)) debug(5, "pe_gs_send_message() leaving(%s)\n", way_out);
    return rc;
}

extern "C" pe_gs_rc_t pe_gs_change_attributes(pe_gs_token_t provider_token,
                                              const pe_gs_proposal_info_t* proposal_info) {
    debug(5, "pe_gs_change_attributes() entered\n");
    debug(6, "    &proposal_info=0x%x\n", proposal_info);
    constexpr Feature feature{since::attribute_change, "Interface pe_gs_change_attributes()"};
    Member member;
    if (const pe_gs_rc_t rc = begin_proposal(provider_token, proposal_info, member, feature)) return rc;
    return change_attributes(member, proposal_info->_gs_attribute_change_request);
}

extern "C" pe_gs_rc_t pe_gs_vote(pe_gs_token_t provider_token, pe_gs_vote_value_t vote_value,
                                 const pe_gs_state_value_t* proposed_state_value,
                                 const pe_gs_provider_message_t* provider_message,
                                 pe_gs_vote_value_t default_vote_value) {
    debug(5, "pe_gs_vote() entered\n");
    const Connection connection = require_connection();
    if (!connection) return leave_vote("no_init", PE_GS_NO_INIT);
    Member member;
    if (const pe_gs_rc_t rc = get_proto_info(connection, provider_token, member))
        return leave_vote("bad_member_token", rc);
    if (const pe_gs_rc_t rc = check_vote(member, vote_value, default_vote_value)) return rc;

    const dqs_vote_msg vote{provider_token, member.transient_token, member.provider, vote_value, default_vote_value};
    const Payload state{proposed_state_value}, message{provider_message};
    if (!state.valid() || !message.valid() || !fits_a_message(sizeof vote + state.size() + message.size()))
        return PE_GS_BAD_PARAMETER;
    submit_proto_vote(*member.group);
    const pe_gs_rc_t rc =
        send_or_undo(connection, DQS_VOTE_MSG, {vote, state.length, state.bytes(), message.length, message.bytes()},
                     *member.group, cancel_proto_vote);
    return leave_vote(rc == PE_GS_OK ? "success" : "write_sock_error", rc);
}
