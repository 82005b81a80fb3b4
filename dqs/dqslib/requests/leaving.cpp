// The three ways out of a group.

#include "dqs/dqslib/connection/versions.h"
#include "dqs/dqslib/requests/request.h"

namespace qz::groups {
namespace {

constexpr size_t expel_padding = 4;

pe_gs_rc_t check_each_is_once(std::span<const pe_gs_provider_t> providers) {
    for (auto provider = providers.begin(); provider != providers.end(); ++provider) {
        const auto is_same = [&](pe_gs_provider_t other) { return other.gs_provider_id == provider->gs_provider_id; };
        if (std::any_of(providers.begin(), provider, is_same)) {
            return refuse(PE_GS_PROVIDER_APPEARS_TWICE, Message::provider_twice, provider->gs_parts._gs_instance_number,
                          provider->gs_parts._gs_node_number);
        }
    }
    return PE_GS_OK;
}

pe_gs_rc_t expel(const Member& member, const pe_gs_expel_request_t& request) {
    const int32_t phase = request.gs_deactivate_phase;
    const auto count = static_cast<int32_t>(request.gs_expel_list.gs_count);
    if (!is_num_phases(request.gs_num_phases)) return refuse(PE_GS_BAD_PARAMETER, Message::bad_phases);
    if (phase < 0 || (phase > 1 && request.gs_num_phases == PE_GS_1_PHASE))
        return refuse(PE_GS_INVALID_DEACTIVATE_PHASE, Message::bad_deactivate_phase);
    if (count <= 0) return refuse(PE_GS_BAD_PARAMETER, Message::nobody_to_expel);

    const pe_gs_provider_t* providers = request.gs_expel_list.gs_providers;
    const size_t list_size = count * sizeof *providers;
    const std::string_view flag = leading(request.gs_deactivate_flag, PE_GS_DEACTIVATE_FLAG_LENGTH);
    const auto flag_length = static_cast<int32_t>(flag.size());
    const size_t used =
        sizeof(dqs_request_hdr) + sizeof phase + sizeof count + list_size + sizeof flag_length + flag.size();
    if (!providers || !fits_a_message(used + expel_padding)) return PE_GS_BAD_PARAMETER;
    if (const pe_gs_rc_t rc = check_each_is_once({providers, providers + count})) return rc;

    debug(8, "Allocated %d bytes, used %d bytes\n", static_cast<int>(used + expel_padding), static_cast<int>(used));
    return propose(member, DQS_EXPEL_MSG,
                   {proposal_header(member, request), phase, count, bytes_at(providers, list_size), flag_length,
                    bytes_of(flag), padding<expel_padding>});
}

}  // namespace
}  // namespace qz::groups

using namespace qz::groups;

extern "C" pe_gs_rc_t pe_gs_leave(pe_gs_token_t provider_token, const pe_gs_proposal_info_t* proposal_info) {
    debug(5, "pe_gs_leave() entered\n");
    Member member;
    if (const pe_gs_rc_t rc = begin_proposal(provider_token, proposal_info, member)) return rc;
    const pe_gs_leave_request_t& request = proposal_info->_gs_leave_request;
    if (!is_num_phases(request.gs_num_phases)) return refuse(PE_GS_BAD_PARAMETER, Message::bad_phases);
    return propose(member, DQS_LEAVE_MSG, {proposal_header(member, request), request.gs_leave_code});
}

extern "C" pe_gs_rc_t pe_gs_expel(pe_gs_token_t provider_token, const pe_gs_proposal_info_t* proposal_info) {
    debug(5, "pe_gs_expel() entered\n");
    Member member;
    if (const pe_gs_rc_t rc =
            begin_proposal(provider_token, proposal_info, member, {since::expel, "Interface pe_gs_expel()"}))
        return rc;
    return expel(member, proposal_info->_gs_expel_request);
}

extern "C" pe_gs_rc_t pe_gs_goodbye(pe_gs_token_t provider_token) {
    debug(5, "pe_gs_goodbye() entered\n");
    debug(6, "    provider_token=%d\n", provider_token);
    const Connection connection = require_connection();
    if (!connection) return PE_GS_NO_INIT;
    if (connection.version < since::goodbye) return refuse(PE_GS_NOT_SUPPORTED, Message::goodbye_not_supported);
    Member member;
    if (const pe_gs_rc_t rc = get_proto_info(connection, provider_token, member)) return rc;
    if (!(member.grp_flags & grp_CanUseGoodbye)) return refuse(PE_GS_BACKLEVEL_PROVIDERS, Message::backlevel_providers);
    if (const pe_gs_rc_t rc = send_request(connection, DQS_GOODBYE_MSG, {provider_token})) return rc;
    submit_goodbye_request(*member.group);
    return PE_GS_OK;
}
