// The daemon refuses a request by sending it back, and the caller is shown it as it was made.

#include "dqs/dqslib/dispatch/dispatch.h"
#include "dqs/dqslib/groups/group_table.h"
#include "dqs/dqslib/log/debug.h"

namespace qz::groups {
namespace {

// The request, and what it points to outside the message.
struct Rebuilt {
    // Its pointers lead into the message or into the fields below, so both must stay alive until
    // the callback has returned.
    pe_gs_proposal_info_t request{};
    OwnedAttributes attributes;
    Name name;
    Owned<char> deactivate_flag;
    // Turns false when the copy of the deactivate flag fails. It is not acted on at once, because
    // the refused request has to be cancelled first.
    bool enough_memory = true;
};

void rebuild_join(ByteReader& in, Rebuilt& rebuilt) {
    // The group is looked up by the token in the refusal's own header, so this one is passed over.
    // The reads that follow must keep the order of the message: attributes first, then the joiner.
    in.skip(sizeof(pe_gs_token_t));
    dqs_gattr attributes = read_spoken_attributes(in);
    // The caller is shown a null vote here, whatever the message held.
    attributes.gs_merge_default_vote = PE_GS_NULL_VOTE;
    const auto joiner = in.native<dqs_joiner>();
    // Copied because joiner is a local, and a pointer to its name would dangle once this function
    // returns.
    rebuilt.name = Name{joiner.provider_name};
    rebuilt.request._gs_join_request = {copy_the_group_attributes(rebuilt.attributes, attributes),
                                        joiner.provider_instance, rebuilt.name.text};
}

void rebuild_leave(ByteReader& in, Rebuilt& rebuilt) {
    const auto header = in.native<dqs_request_hdr>();
    rebuilt.request._gs_leave_request = {header.num_phases, header.time_limit, in.native<uint32_t>()};
}

// Reads in message order: header, phase, counted providers, then the length of the flag and its
// bytes. The providers are not copied but shown where they lie in the message.
void rebuild_expel(ByteReader& in, Rebuilt& rebuilt) {
    const auto header = in.native<dqs_request_hdr>();
    const auto deactivate_phase = in.native<int32_t>();
    const Counted<pe_gs_provider_t> expelled{in};
    // A negative length counts as zero. A length of -1 therefore takes no bytes, and the request
    // shows a null flag, just as it does for a length of 0.
    if (const Bytes flag = in.take(std::max(in.native<int32_t>(), 0)); !flag.empty()) {
        rebuilt.deactivate_flag = copy_text(text_of(flag));
        rebuilt.enough_memory = rebuilt.deactivate_flag != nullptr;
    }
    rebuilt.request._gs_expel_request = {header.num_phases,
                                         header.time_limit,
                                         {static_cast<uint32_t>(expelled.count), expelled.in_place()},
                                         deactivate_phase,
                                         rebuilt.deactivate_flag.get()};
}

// State changes and provider messages have the same layout, a header and then counted bytes, so
// the member pointer is all that differs. The bytes stay in the message.
template <auto member>
void rebuild_with_bytes(ByteReader& in, Rebuilt& rebuilt) {
    const auto header = in.native<dqs_request_hdr>();
    const Counted<char> value{in};
    rebuilt.request.*member = {header.num_phases, header.time_limit, {value.count, value.in_place()}};
}

void rebuild_subscribe(ByteReader& in, Rebuilt& rebuilt) {
    const auto message = in.native<dqs_subscribe_msg>();
    // The same lifetime rule as for a join: message is a local, so the request must point to the
    // copy.
    rebuilt.name = Name{message.group_name};
    rebuilt.request._gs_subscribe_request = {message.subscription_ctrl, rebuilt.name.text};
}

// In contrast to rebuild_join, the merge default vote is left as it was read.
void rebuild_attribute_change(ByteReader& in, Rebuilt& rebuilt) {
    const auto header = in.native<dqs_request_hdr>();
    rebuilt.request._gs_attribute_change_request = {
        header.num_phases, header.time_limit,
        copy_the_group_attributes(rebuilt.attributes, read_spoken_attributes(in))};
}

// Ties a request type to the function that rebuilds it and to its names in the log. A null
// frees_token also decides something: the group's record then survives the refusal.
struct Kind {
    pe_gs_request_t protocol;
    void (*rebuild)(ByteReader&, Rebuilt&);
    const char* on_arrival;  // the debug log has two names for each
    const char* at_callback;
    const char* frees_token = nullptr;  // what it says when the refusal ends the membership
};

// Join and subscribe are the two that free the token, since a refusal leaves them with no
// membership. For the others the group goes on as before.
constexpr Kind kinds[] = {
    {PE_GS_JOIN, rebuild_join, "join", "join", "token_recycle: join delayedErrCb\n"},
    {PE_GS_LEAVE, rebuild_leave, "leave", "leave"},
    {PE_GS_EXPEL, rebuild_expel, "expel", "expel"},
    {PE_GS_STATE_VALUE_CHANGE, rebuild_with_bytes<&pe_gs_proposal_info_t::_gs_state_change_request>, "state change",
     "state-change"},
    {PE_GS_PROVIDER_MESSAGE, rebuild_with_bytes<&pe_gs_proposal_info_t::_gs_message_request>, "pbm",
     "provider_message"},
    {PE_GS_SUBSCRIPTION, rebuild_subscribe, "subscribe", "subscription", "token_recycle: subscribe error \n"},
    {PE_GS_GROUP_ATTRIBUTE_CHANGE, rebuild_attribute_change, "change attribute", "group-attribute"},
};

// Null for a type that is not in the table, which the caller must allow for.
const Kind* kind_of(pe_gs_request_t protocol) {
    for (const Kind& kind : kinds) {
        if (kind.protocol == protocol) return &kind;
    }
    return nullptr;
}

}  // namespace

Verdict handle_delayed_error(Pass& pass) {
    ByteReader in{pass.notification->body()};
    const auto header = in.native<dqs_delayed_error_hdr>();
    const Kind* kind = kind_of(header.protocol_type);
    Rebuilt rebuilt;
    // An unknown type is not an error: nothing is rebuilt, but the request is still cancelled
    // below before the dispatch goes on.
    if (kind) kind->rebuild(in, rebuilt);
    if (!in.ok()) return skip(*pass.notification);

    const Group group = get_grp_info(header.request_token);
    if (!group) return stop_for_unknown_token(header.request_token);
    // Comes before the early returns for an unknown kind and for missing memory, so the request is
    // no longer pending in those cases either.
    cancel_proto_request(*group);
    pass.dispatching.release();
    if (!kind) return go_on;
    if (!rebuilt.enough_memory) return out_of_memory;

    debug(8, "Delayed error (%s) notification for token [%d] arrived.\n", kind->on_arrival, group->token);
    if (const auto callback = callbacks_of(pass.connection).delayed_error) {
        const pe_gs_delayed_error_notification_t shown{header.notification_type, header.request_token,
                                                       header.protocol_type, header.delayed_error_rc, &rebuilt.request};
        debug(8, "delayedCb(%s) called\n", kind->at_callback);
        callback(&shown);
        debug(8, "delayedCb(%s) returned\n", kind->at_callback);
    }
    // Done after the callback, which is still shown the token, and also when no callback is
    // registered.
    if (kind->frees_token) {
        debug(2, kind->frees_token);
        lazy_free_grp_info(*group, true);
    }
    return go_on;
}

}  // namespace qz::groups
