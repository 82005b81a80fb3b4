// What the requests share. No lock is held between checking a record and sending: should two threads propose at once,
// the daemon refuses the second.
#pragma once

#include "dqs/dqslib/groups/record.h"
#include "dqs/dqslib/log/debug.h"
#include "dqs/dqslib/log/messages.h"
#include "dqs/dqslib/wire/framing.h"

namespace qz::groups {

// PE_GS_OK once all of it has gone out, otherwise PE_GS_NOT_OK.
pe_gs_rc_t send_request(Connection connection, dqs_msg_type type, Body body);

// The same for a request that has changed its record in advance, since another thread may dispatch the daemon's answer
// before the send returns. The change is undone if the request does not go out.
pe_gs_rc_t send_or_undo(Connection connection, dqs_msg_type type, Body body, grp_info& group, void (*undo)(grp_info&));

// ---- Beginning a membership ----

int name_length_limit(Connection connection);

// Enters a new record into the table and stores its token; on failure it stores -1 and says that memory ran out.
[[nodiscard]] bool reserve_token(const Group& group, pe_gs_token_t& token);

constexpr std::string_view all_adapters_group = "allAdapterMembership";
constexpr std::string_view raw_switch_group = "vqxRawMembership";

// A group that the daemon keeps for a kind of adapter, and the special subscriptions that it allows.
struct adapter_group_support_info {
    std::string_view name;
    pe_gs_subscription_ctrl_t subs_ctrl;
};
const adapter_group_support_info* find_adapter_group_info(std::string_view name);

// ---- Acting as a member ----

// A membership as it stood when a request began.
struct Member : pe_gs_protocol_info {
    Connection connection;
    Group group;
};

// Fills in the member, or returns PE_GS_BAD_MEMBER_TOKEN with its message when the membership has ended or never was.
pe_gs_rc_t get_proto_info(Connection connection, pe_gs_token_t token, Member& member);

// A call that older callers do not have.
struct Feature {
    int since_version;
    const char* name;
};

// The checks with which every proposal begins. On success the member is filled in and free to propose.
pe_gs_rc_t begin_proposal(pe_gs_token_t token, const pe_gs_proposal_info_t* proposal_info, Member& member,
                          Feature feature = {});

template <class Request>
dqs_request_hdr proposal_header(const Member& member, const Request& request) {
    return {member.group->token, member.current_token, member.provider, request.gs_num_phases, request.gs_time_limit};
}

pe_gs_rc_t propose(const Member& member, dqs_msg_type type, Body body);

// ---- Checks ----

constexpr bool is_num_phases(pe_gs_num_phases_t phases) { return phases == PE_GS_1_PHASE || phases == PE_GS_N_PHASE; }

// Whether a message of that length can be sent at all.
constexpr bool fits_a_message(uint64_t length) { return length <= INT32_MAX; }

// The default votes and the merge control.
pe_gs_rc_t check_voting_attributes(const pe_gs_group_attributes_t& attributes);

pe_gs_rc_t check_responsiveness_actions(const pe_gs_responsiveness_t& responsiveness);

}  // namespace qz::groups
