/*
 * Writes each notification as one line of text and collects the lines for the tests to compare. A
 * callback hands its notification to hear, which picks the matching describe; that one builds the
 * line from show for single values, list for arrays, words for fixed fields and named for optional
 * ones. The descriptions follow the pointers inside a notification, so they also show that this
 * memory is readable during the callback. The collected lines are shared between threads and
 * guarded by one mutex.
 */
#include "tests/groups/listener.h"

#include <mutex>
#include <utility>

namespace qz::test {
namespace {

std::mutex lines_lock;
// Guarded by lines_lock, because a callback may run on another thread than the test that calls
// heard.
std::vector<std::string> lines;

// Integers of other types convert to this one. Its 64 bits keep a large unsigned number positive:
// 0xf0000000 is shown as 4026531840.
std::string show(int64_t number) { return std::to_string(number); }
std::string show(const std::string& text) { return text; }
// Quotes set C strings apart from the word null and from std::string, which is shown bare and
// serves for the labels made here.
std::string show(const char* text) { return text ? "'" + std::string{text} + "'" : "null"; }
std::string show(const pe_gs_ip_addr& address) { return show(address.ip4); }
// The length alone decides where the text ends, so the bytes need no terminator and may contain
// zeros.
std::string show(const pe_gs_state_value_t& v) { return "'" + std::string{v.gs_state, v.gs_state + v.gs_length} + "'"; }
std::string show(const pe_gs_provider_message_t& m) { return show(pe_gs_state_value_t{m.gs_length, m.gs_message}); }

std::string show(pe_gs_provider_t provider) {
    return show(provider.gs_parts._gs_instance_number) + "/" + show(provider.gs_parts._gs_node_number);
}

std::string show(pe_gs_leave_info_t leave) {
    return show(leave.gs_voluntary_or_failure) + ":" + show(leave.gs_voluntary_leave_code);
}

// Three items give "[a b c]". A count of zero gives "[]" without touching the pointer, which may
// then be null.
template <class Item>
std::string list(const Item* items, size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i) text += (i ? " " : "") + show(items[i]);
    return "[" + text + "]";
}

std::string show(const pe_gs_membership_t& m) { return list(m.gs_providers, m.gs_count); }
std::string show(const pe_gs_leave_array_t& l) { return list(l.gs_leave_codes, l.gs_count); }
std::string show(const pe_gs_adapter_ip_membership_t& m) { return list(m.gs_ip_members, m.gs_count); }

// Has to be declared ahead of words. For a type of the global namespace, a template finds only
// those overloads of show that precede it, and the definition below needs words itself.
std::string show(const pe_gs_group_attributes_t& a);

template <class... Values>
std::string words(const Values&... values) {
    // Each value brings a leading space and substr drops the first one: 1 and 2 make " 1 2", then
    // "1 2". The fold does not compile without at least one value.
    return ((" " + show(values)) + ...).substr(1);
}

std::string show(const pe_gs_expel_info_t& e) {
    return "(" + words(e.gs_deactivate_phase, e.gs_expel_flag_length, e.gs_expel_flag) + ")";
}

std::string show(const pe_gs_group_attributes_t& a) {
    return "(" +
           words(a.gs_version, a.gs_sizeof_group_attributes, a.gs_client_version, a.gs_batch_control, a.gs_num_phases,
                 a.gs_source_reflection_num_phases, a.gs_group_default_vote, a.gs_merge_control, a.gs_time_limit,
                 a.gs_source_reflection_time_limit, a.gs_group_name, a.gs_source_group_name, a.gs_merge_default_vote) +
           ")";
}

std::string show(const pe_gs_special_data_t& data) {
    std::string text = words(data.gs_length, data.gs_flag);
    for (const auto* block = data.gs_special_data; block; block = block->gs_next_special_block) {
        // The size in bytes is turned into 32-bit words for list: 3 entries of 8 bytes are 24
        // bytes, shown as 6 numbers. The cast makes the product a size_t.
        const size_t size = size_t(block->gs_special_num_entries) * block->gs_special_length;
        text += " " + show(block->gs_special_flag) + "x" + show(block->gs_special_length) +
                list(static_cast<const uint32_t*>(block->gs_special), size / 4);
    }
    return "(" + text + ")";
}

// What is null or zero is left out.
template <class Value>
std::string named(const char* name, const Value* value) {
    return value ? " " + std::string{name} + "=" + show(*value) : "";
}

// Passes a pointer on to the template above, so 3 gives " phases=3" and 0 gives nothing. The
// parameter lives until the text is built.
std::string named(const char* name, uint32_t number) { return named(name, number ? &number : nullptr); }

// The order is fixed and missing parts add nothing, so a line shows just what the proposal
// carried. gs_proposed_by is no pointer, which is why an identifier of zero stands for its
// absence.
std::string describe(const pe_gs_proposal_t& p) {
    return named("phases", p.gs_phase_info.gs_num_phases) + named("phase", p.gs_phase_info.gs_phase_number) +
           named("by", p.gs_proposed_by.gs_provider_id ? &p.gs_proposed_by : nullptr) +
           named("changed", p.gs_whats_changed) + named("current", p.gs_current_providers) +
           named("changing", p.gs_changing_providers) + named("leave", p.gs_leave_info) +
           named("expel", p.gs_expel_info) + named("state", p.gs_current_state_value) +
           named("proposed", p.gs_proposed_state_value) + named("source", p.gs_source_state_value) +
           named("message", p.gs_provider_message) + named("attributes", p.gs_new_group_attributes);
}

template <class Notification>
std::string describe_protocol(const std::string& kind, const Notification& n) {
    // The conversion to std::string keeps the protocol's name free of quotes. gs_proposal is
    // dereferenced unchecked and must not be null.
    return words(kind, n.gs_provider_token, std::string{pe_gs_get_protocol_name(n.gs_protocol_type)}) +
           named("summary", n.gs_summary_code) + describe(*n.gs_proposal);
}

std::string describe(const pe_gs_n_phase_notification_t& n) {
    return describe_protocol("vote", n) + named("limit", n.gs_time_limit);
}

std::string describe(const pe_gs_approved_notification_t& n) {
    // Both outcomes arrive in the same structure, and whatever is not an approval is written as
    // rejected.
    return describe_protocol(n.gs_notification_type == PE_GS_APPROVED_NOTIFICATION ? "approved" : "rejected", n);
}

std::string describe(const pe_gs_announcement_notification_t& n) {
    return "announcement " + words(n.gs_provider_token, n.gs_summary_code, *n.gs_announcement);
}

std::string describe(const pe_gs_subscription_notification_t& n) {
    std::string reasons;
    // The flags come without a count. It is taken from the special block that points to the same
    // array, and without such a block no reasons are shown. Null flags skip the loop, so the
    // special data is not dereferenced here.
    for (const auto* block = n.gs_reason_flags ? n.gs_subscription_special_data->gs_special_data : nullptr; block;
         block = block->gs_next_special_block) {
        if (block->gs_special == n.gs_reason_flags)
            reasons = " reasons=" + list(n.gs_reason_flags, block->gs_special_num_entries);
    }
    return "subscription " + words(n.gs_subscriber_token, n.gs_subscription_type) + named("state", n.gs_state_value) +
           named("full", n.gs_full_membership) + named("changing", n.gs_changing_membership) +
           named("special", n.gs_subscription_special_data) + named("ips", n.gs_full_ip_membership) +
           named("changing_ips", n.gs_changing_ip_membership) + reasons;
}

// The request types are unrelated but share these two leading fields, so a template serves them
// all.
template <class Request, class... Rest>
std::string proposal(const Request& request, const Rest&... rest) {
    return words(request.gs_num_phases, request.gs_time_limit, rest...);
}

std::string describe(pe_gs_request_t kind, const pe_gs_proposal_info_t& info) {
    // These references only shorten the cases below. No field is read before the switch has picked
    // the member that belongs to the kind.
    const auto& join = info._gs_join_request;
    const auto& expel = info._gs_expel_request;
    const auto& change = info._gs_attribute_change_request;
    switch (kind) {
        case PE_GS_JOIN:
            return words(*join.gs_group_attributes, join.gs_provider_instance, join.gs_provider_local_name);
        case PE_GS_LEAVE: return proposal(info._gs_leave_request, info._gs_leave_request.gs_leave_code);
        case PE_GS_EXPEL:
            return proposal(expel, expel.gs_expel_list, expel.gs_deactivate_phase, expel.gs_deactivate_flag);
        case PE_GS_STATE_VALUE_CHANGE:
            return proposal(info._gs_state_change_request, info._gs_state_change_request.gs_new_state);
        case PE_GS_PROVIDER_MESSAGE: return proposal(info._gs_message_request, info._gs_message_request.gs_message);
        case PE_GS_GROUP_ATTRIBUTE_CHANGE: return proposal(change, *change.gs_group_attributes);
        // Each kind without a case of its own is read as a subscription request.
        default:
            return words(info._gs_subscribe_request.gs_subscription_control,
                         info._gs_subscribe_request.gs_subscription_group);
    }
}

std::string describe(const pe_gs_delayed_error_notification_t& n) {
    return "refused " + words(n.gs_request_token, std::string{pe_gs_get_protocol_name(n.gs_protocol_type)},
                              n.gs_delayed_return_code, describe(n.gs_protocol_type, *n.gs_failing_request));
}

std::string describe(const pe_gs_domain_control_notification_t& n) {
    // Only names the two halves. A version event returns on the next line, before either is read.
    const auto& [own, other] = n.info.merge;
    if (n.domain_event_type == PE_GS_DOMAIN_VERSION) return "version " + show(n.info.vers.quick_version);
    return "domain " + words(n.domain_event_type, own.node_number, own.instance_id, own.size, other.node_number,
                             other.instance_id, other.size);
}

std::string describe(const pe_gs_responsiveness_notification_t& n) {
    // The binding must name all members in order, so a member added to the structure stops the
    // compilation here.
    const auto& [type, interval, time_limit, counter, counter_length] = n.gs_responsiveness_information;
    // The counter is read as a single int whatever its stated length, so it must have room for
    // one; a null counter is left out.
    return "check " + words(type, interval, time_limit, counter_length) +
           named("counter", static_cast<const int*>(counter));
}

// The line is stored before while_hearing runs, so the hook can already find it through heard.
template <class Notification>
void hear(const Notification& notification) {
    const std::string line = describe(notification);
    {
        // Held for the push alone. The hook runs unlocked, so it may call heard or set off another
        // callback without a deadlock.
        const std::lock_guard held{lines_lock};
        lines.push_back(line);
    }
    if (!while_hearing) return;
    while_hearing(line);
    // The hook may have called the library again, which must not have altered the notification
    // still in use.
    if (describe(notification) != line) abort();
}

}  // namespace

std::vector<std::string> heard() {
    const std::lock_guard held{lines_lock};
    // Taking and emptying are one step under the lock, so a line added at the same time goes to
    // this call or the next, never to both.
    return std::exchange(lines, {});
}

void hear_n_phase(const pe_gs_n_phase_notification_t* notification) { hear(*notification); }
void hear_outcome(const pe_gs_approved_notification_t* notification) { hear(*notification); }
void hear_announcement(const pe_gs_announcement_notification_t* notification) { hear(*notification); }
void hear_subscription(const pe_gs_subscription_notification_t* notification) { hear(*notification); }
void hear_delayed_error(const pe_gs_delayed_error_notification_t* notification) { hear(*notification); }
void hear_domain(const pe_gs_domain_control_notification_t* notification) { hear(*notification); }

pe_gs_callback_rc_t hear_responsiveness(const pe_gs_responsiveness_notification_t* notification) {
    hear(*notification);
    // Read after the hook has run, so the hook can still choose the answer to this very
    // notification.
    return responsiveness_answer;
}

}  // namespace qz::test
