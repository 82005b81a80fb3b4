/*
 * Starts and ends subscriptions to a group. pe_gs_subscribe validates the request, builds a
 * record, enters it into the table to obtain a token, checks the controls against the kind of
 * group and then sends DQS_SUBSCRIBE_MSG. Once the token is reserved, a refusal or a failed send
 * frees the record again. pe_gs_unsubscribe looks the token up, sends, and changes the record only
 * when the message is out.
 */
#include "dqs/dqslib/groups/group_table.h"
#include "dqs/dqslib/requests/request.h"

namespace qz::groups {
namespace {

constexpr pe_gs_subscription_ctrl_t special_controls = PE_GS_SUBSCRIBE_ADAPTER_INFO | PE_GS_SUBSCRIBE_SPECIAL_DATA;
// A bit outside this mask makes pe_gs_subscribe refuse the request before a record is made.
constexpr pe_gs_subscription_ctrl_t SUB_CTRL_MASK =
    PE_GS_SUBSCRIBE_STATE_AND_MEMBERSHIP | special_controls | PE_GS_SUBSCRIBE_PERSISTENCE;

pe_gs_subscription_ctrl_t with_implied_controls(pe_gs_subscription_ctrl_t control, std::string_view name) {
    // The bit added below passes check_subscription, because the table allows it for this group.
    if (name != all_adapters_group || (control & PE_GS_SUBSCRIBE_ADAPTER_INFO)) return control;
    debug(9, "enable PE_GS_SUBSCRIBE_ADAPTER_INFO flag. ");
    return control | PE_GS_SUBSCRIBE_ADAPTER_INFO;
}

grp_status_flags_t flags_for(pe_gs_subscription_ctrl_t control) {
    // Adapter info counts as special data too, so both flags are set even if the caller asked for
    // the first alone.
    if (control & PE_GS_SUBSCRIBE_ADAPTER_INFO) return grp_AdapterInfo | grp_SpecialData;
    return control & PE_GS_SUBSCRIBE_SPECIAL_DATA ? grp_SpecialData : grp_status_flags_t{};
}

pe_gs_rc_t check_subscription(const grp_info& group, pe_gs_subscription_ctrl_t control) {
    if (!group.callbacks.subscription) return refuse(PE_GS_BAD_PARAMETER, Message::no_subscription_callback);
    debug(4, "token_recycle: SUBSCRIBE %d\n", group.token);
    const adapter_group_support_info* adapter_group = find_adapter_group_info(group.group_name.text);
    const pe_gs_subscription_ctrl_t allowed = adapter_group ? adapter_group->subs_ctrl : 0;
    // For enMembership the table allows special data only, so a request for adapter info leaves
    // that bit over and is refused. For an unlisted group nothing is allowed, and either special
    // bit is refused.
    return control & special_controls & ~allowed ? PE_GS_NOT_SUPPORTED : PE_GS_OK;
}

pe_gs_rc_t leave_unsubscribe(pe_gs_token_t token, const char* way_out, pe_gs_rc_t rc) {
    debug(5, "pe_gs_unsubscribe(%d) left (%s)\n", token, way_out);
    return rc;
}

}  // namespace
}  // namespace qz::groups

using namespace qz;
using namespace qz::groups;

extern "C" pe_gs_rc_t pe_gs_subscribe(pe_gs_token_t* subscriber_token, const pe_gs_proposal_info_t* proposal_info) {
    debug(5, "pe_gs_subscribe() entered\n");
    const Connection connection = require_connection();
    if (!connection) return PE_GS_NO_INIT;
    if (!subscriber_token || !proposal_info) return PE_GS_BAD_PARAMETER;
    const pe_gs_subscribe_request_t& request = proposal_info->_gs_subscribe_request;
    if (request.gs_subscription_control & ~SUB_CTRL_MASK)
        return refuse(PE_GS_BAD_PARAMETER, Message::bad_subscription_control);
    const char* name = or_empty(request.gs_subscription_group);
    if (!*name) return PE_GS_BAD_PARAMETER;
    // A name of exactly the limit passes. One of 17 characters is refused on a connection older
    // than since::long_names, where the limit is 16, and passes on a newer one.
    if (const int limit = name_length_limit(connection); std::cmp_greater(strlen(name), limit))
        return refuse(PE_GS_NAME_TOO_LONG, Message::group_name_too_long, name, limit);

    const pe_gs_subscription_ctrl_t control = with_implied_controls(request.gs_subscription_control, name);
    const Group group = make_grp_info(name, {.subscription = request.gs_subscription_callback}, true);
    // Set before reserve_token enters the record into the table, so that a thread finding it there
    // sees the flags. A null group is left for reserve_token to report.
    if (group) group->grp_flags |= flags_for(control);
    if (!reserve_token(group, *subscriber_token)) return PE_GS_NO_MEMORY;
    if (const pe_gs_rc_t rc = check_subscription(*group, control)) {
        // The record is in the table by now, and the undo of send_or_undo is not yet armed.
        free_grp_info(*group);
        return rc;
    }
    // Has to live until the send returns, since the body refers to it and does not copy it.
    dqs_subscribe_msg message{group->token, control};
    fill_field(message.group_name, name);
    return send_or_undo(connection, DQS_SUBSCRIBE_MSG, {message}, *group, free_grp_info);
}

extern "C" pe_gs_rc_t pe_gs_unsubscribe(pe_gs_token_t token) {
    debug(5, "pe_gs_unsubscribe(%d) entered\n", token);
    const Connection connection = require_connection();
    if (!connection) return leave_unsubscribe(token, "no_init", PE_GS_NO_INIT);
    Member member;
    pe_gs_rc_t rc = get_proto_info(connection, token, member);
    // A live membership that is no subscription gets the same answer as an unknown token.
    if (rc == PE_GS_OK && !(member.grp_flags & grp_Subscribed))
        rc = refuse(PE_GS_BAD_MEMBER_TOKEN, Message::no_such_token, token);
    if (rc != PE_GS_OK) return leave_unsubscribe(token, "bad_member_token", rc);
    if (send_request(connection, DQS_UNSUBSCRIBE_MSG, {token}) != PE_GS_OK)
        return leave_unsubscribe(token, "not_ok", PE_GS_NOT_OK);
    // Comes after the send, so a failed one leaves the record as it was.
    submit_unsubscribe_request(*member.group);
    return leave_unsubscribe(token, "ok", PE_GS_OK);
}
