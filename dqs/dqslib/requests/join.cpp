#include "dqs/dqslib/connection/versions.h"
#include "dqs/dqslib/groups/group_table.h"
#include "dqs/dqslib/requests/request.h"

namespace qz::groups {
namespace {

constexpr std::string_view host_group = "HostMembership";
constexpr std::string_view switch_configuration_group = "pegsglsm_cfg";

// The membership groups of the switch adapters.
bool is_vqx_group(std::string_view name) {
    constexpr std::string_view prefix = "vqx", suffix = "Membership";
    if (!name.starts_with(prefix) || !name.ends_with(suffix)) return false;
    name.remove_prefix(prefix.size());
    name.remove_suffix(suffix.size());
    return name.empty() || name == "All" || (name.size() == 1 && name[0] >= '0' && name[0] <= '9');
}

bool is_kept_by_daemon(std::string_view name) { return name == host_group || find_adapter_group_info(name); }

bool may_join(std::string_view name, std::string_view source, bool internal_client) {
    if (name == switch_configuration_group) return internal_client;
    if (is_vqx_group(name)) return internal_client && source == raw_switch_group;
    return !is_kept_by_daemon(name);
}

pe_gs_rc_t check_attributes(Connection connection, const pe_gs_group_attributes_t& attributes) {
    pe_gs_batch_ctrl_t allowed = PE_GS_BATCH_BOTH | PE_GS_COLLECT_VOTE_RESULT;
    if (connection.version >= since::deactivate_on_failure) allowed |= PE_GS_DEACTIVATE_ON_FAILURE;
    if (attributes.gs_batch_control & ~allowed) return refuse(PE_GS_BAD_GROUP_ATTRIBUTES, Message::bad_batch_control);
    if (!is_num_phases(attributes.gs_num_phases)) return refuse(PE_GS_BAD_GROUP_ATTRIBUTES, Message::bad_phases);
    if (has_text(attributes.gs_source_group_name) && !is_num_phases(attributes.gs_source_reflection_num_phases))
        return refuse(PE_GS_BAD_GROUP_ATTRIBUTES, Message::bad_source_phases);
    return check_voting_attributes(attributes);
}

pe_gs_rc_t check_names(Connection connection, const pe_gs_group_attributes_t& attributes) {
    const char* name = or_empty(attributes.gs_group_name);
    const char* source = or_empty(attributes.gs_source_group_name);
    const int limit = name_length_limit(connection);
    if (!*name) return refuse(PE_GS_INVALID_GROUP, Message::group_not_allowed, name);
    if (std::cmp_greater(strlen(name), limit))
        return refuse(PE_GS_NAME_TOO_LONG, Message::group_name_too_long, name, limit);
    if (!may_join(name, source, attributes.gs_client_version == PE_GS_INTERNAL_CLIENT_VERSION))
        return refuse(PE_GS_INVALID_GROUP, Message::group_not_allowed, name);
    if (std::cmp_greater(strlen(source), limit))
        return refuse(PE_GS_NAME_TOO_LONG, Message::source_name_too_long, source, limit);
    if (strcmp(source, name) == 0 || (is_kept_by_daemon(source) && !is_vqx_group(name)))
        return refuse(PE_GS_INVALID_SOURCE_GROUP, Message::source_not_allowed, source);
    return PE_GS_OK;
}

void report_missing(const grp_callbacks& callbacks) {
    if (!callbacks.n_phase) complain(Message::no_n_phase_callback);
    if (!callbacks.approved) complain(Message::no_approved_callback);
    if (!callbacks.rejected) complain(Message::no_rejected_callback);
    if (!callbacks.announcement) complain(Message::no_announcement_callback);
}

pe_gs_rc_t send_join(Connection connection, grp_info& group, const pe_gs_join_request_t& request) {
    const std::string_view name = group.group_name.text;
    const std::string_view source = or_empty(request.gs_group_attributes->gs_source_group_name);
    dqs_gattr attributes = attributes_to_wire(*request.gs_group_attributes);
    fill_field(attributes.group_name, name);
    if (source.empty()) attributes.src_refl_num_phases = 0;
    // A switch group names its source only to be let through.
    if (!is_vqx_group(name)) fill_field(attributes.src_grp_name, source);

    dqs_joiner joiner{.provider_instance = request.gs_provider_instance};
    fill_field(joiner.provider_name, leading(request.gs_provider_local_name, PE_GS_NAME_LENGTH));

    debug(4, "token_recycle: JOIN for %s/%d\n", group.group_name.text, group.token);
    const SpokenAttributes spoken{attributes};
    if (spoken.older()) debug(4, "use the old dqs_join_msg format\n");
    return send_or_undo(connection, DQS_JOIN_MSG, {group.token, spoken.bytes(), joiner}, group, free_grp_info);
}

}  // namespace
}  // namespace qz::groups

using namespace qz;
using namespace qz::groups;

extern "C" pe_gs_rc_t pe_gs_join(pe_gs_token_t* provider_token, const pe_gs_proposal_info_t* proposal_info) {
    const auto* attributes = proposal_info ? proposal_info->_gs_join_request.gs_group_attributes : nullptr;
    debug(5, "pe_gs_join() for %s entered\n", attributes ? or_empty(attributes->gs_group_name) : "");
    debug(6, "    &proposal_info=0x%x\n", proposal_info);
    const Connection connection = require_connection();
    if (!connection) return PE_GS_NO_INIT;
    if (!provider_token || !attributes) return PE_GS_BAD_PARAMETER;

    const pe_gs_join_request_t& request = proposal_info->_gs_join_request;
    if (!request.gs_merge_callback && attributes->gs_merge_control != PE_GS_DISSOLVE_MERGE)
        return refuse(PE_GS_BAD_PARAMETER, Message::no_merge_callback);
    if (const pe_gs_rc_t rc = check_attributes(connection, *attributes)) return rc;
    if (const pe_gs_rc_t rc = check_names(connection, *attributes)) return rc;

    const grp_callbacks callbacks{request.gs_n_phase_protocol_callback, request.gs_protocol_approved_callback,
                                  request.gs_protocol_rejected_callback, request.gs_announcement_callback,
                                  request.gs_merge_callback};
    const Group group = make_grp_info(attributes->gs_group_name, callbacks, false);
    if (group) group->grp_batch_control = attributes->gs_batch_control;
    if (!reserve_token(group, *provider_token)) return PE_GS_NO_MEMORY;
    report_missing(callbacks);
    return send_join(connection, *group, request);
}
