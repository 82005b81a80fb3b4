#include "dqs/dqslib/adapters/adapter_table.h"
#include "dqs/dqslib/connection/versions.h"
#include "dqs/dqslib/groups/group_table.h"
#include "dqs/dqslib/log/debug.h"

namespace qz::groups {
namespace {

bool has_adapter_info(grp_info& group) {
    const Reading reading{group.ginfo_lock};
    return group.grp_flags & grp_AdapterInfo;
}

// The daemon lists an adapter group's addresses in the order of its members.
pe_gs_rc_t get_ip_addr_from_grp_info(grp_info& group, pe_gs_provider_t id, pe_gs_ip_addr& address) {
    const Reading reading{group.ginfo_lock};
    const pe_gs_membership_t* members = group.cache.current_providers.ptr.get();
    const pe_gs_adapter_ip_membership_t* addresses = group.cache.current_ip.ptr.get();
    if (!members || !addresses) return PE_GS_NOT_A_MEMBER;
    for (uint32_t i = 0; i < std::min(members->gs_count, addresses->gs_count); ++i) {
        if (members->gs_providers[i].gs_provider_id != id.gs_provider_id) continue;
        address.ip4 = addresses->gs_ip_members[i].ip4;
        return PE_GS_OK;
    }
    return PE_GS_NOT_A_MEMBER;
}

}  // namespace
}  // namespace qz::groups

using namespace qz::groups;

extern "C" pe_gs_rc_t pe_gs_get_adapter_info_by_addr(const pe_gs_ip_addr* address, pe_gs_adapter_info* info) {
    if (!require_connection()) return PE_GS_NO_INIT;
    if (!address || !info || !got_adapter_info()) return PE_GS_NOT_OK;
    debug(9, "pe_gs_compiled_version:%d\n", compiled_version());
    return search_all_adapter_info(has_adapter_details(), address->ip4, *info);
}

extern "C" pe_gs_rc_t pe_gs_get_adapter_info(pe_gs_adapter_info* info) {
    if (!info) return PE_GS_NOT_OK;
    return pe_gs_get_adapter_info_by_addr(&info->ip_addr, info);
}

extern "C" pe_gs_rc_t pe_gs_get_adapter_info_by_id(pe_gs_token_t subscriber_token, const pe_gs_provider_t* id,
                                                   pe_gs_adapter_info* info) {
    if (!require_connection()) return PE_GS_NO_INIT;
    if (!id || !info) return PE_GS_NOT_OK;
    info->gs_member_id = *id;
    const Group group = get_grp_info(subscriber_token);
    if (!group) return PE_GS_BAD_MEMBER_TOKEN;
    info->gs_group_name = make_permant_interface_name(group->group_name.text);
    if (!has_adapter_info(*group) || !got_adapter_info()) return PE_GS_NOT_OK;
    if (const pe_gs_rc_t rc = get_ip_addr_from_grp_info(*group, *id, info->ip_addr)) return rc;
    if (const pe_gs_rc_t rc = search_all_adapter_info(true, info->ip_addr.ip4, *info)) return rc;
    debug(9, " leave pe_gs_get_adapter_info_by_group_id().\n");
    return PE_GS_OK;
}

extern "C" pe_gs_rc_t pe_gs_get_ipaddr_by_id(pe_gs_token_t subscriber_token, const pe_gs_provider_t* id,
                                             pe_gs_ip_addr* address) {
    if (!require_connection()) return PE_GS_NO_INIT;
    if (!id || !address) return PE_GS_NOT_OK;
    const Group group = get_grp_info(subscriber_token);
    if (!group) return PE_GS_BAD_MEMBER_TOKEN;
    if (!has_adapter_info(*group)) return PE_GS_NOT_OK;
    if (const pe_gs_rc_t rc = get_ip_addr_from_grp_info(*group, *id, *address)) return rc;
    debug(9, "pe_gs_get_ipaddr_by_group_id():_id.node=%d,_id.instance=%d,ip=%d\n", id->gs_parts._gs_node_number,
          id->gs_parts._gs_instance_number, address->ip4);
    return PE_GS_OK;
}
