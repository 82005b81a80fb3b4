// Groups, their protocols and their subscribers.

#include <algorithm>
#include <deque>
#include <map>
#include <optional>

#include "platform/group_daemon/messages.h"

namespace qz::group_daemon {
namespace {

// Keeps the groups and carries each change to them through its votes. handle_request decodes a
// message, and its handler refuses it, changes the subscribers, counts a vote or queues a
// protocol; run_all_protocols then moves the groups on until each waits for a vote or has nothing
// left to do. handle_death starts the same machinery by marking the providers whose client is
// gone. All of it works on the one map of groups, which holds bare pointers to clients, so a
// client must be reported dead before it is destroyed.
constexpr int16_t node_number = 1;
constexpr pe_gs_limits limits{
    .max_provider_message_length = 2048, .max_state_value_length = 256, .max_group_name_length = PE_GS_NAME_LENGTH};

// How a client names one of its memberships.
struct Handle {
    Client* client;  // null once it has died
    pe_gs_token_t token;

    bool operator==(const Handle&) const = default;
};

struct Provider {
    Handle handle;
    pe_gs_provider_t id;
    // Set by begin_phase for the voters of an n-phase protocol and cleared by count_vote; a dead
    // voter's debt is settled by all_have_voted.
    bool owes_vote = false;
};

struct Subscriber {
    Handle handle;
    pe_gs_subscription_ctrl_t control;
};

struct Protocol {
    pe_gs_request_t type;
    pe_gs_num_phases_t phases;
    // A copy, because a provider that leaves is erased from the group in phase 1 and must still be
    // told the outcome. For a join it is the only record of the joiner until conclude adds it to
    // the group.
    Provider proposer;
    std::optional<pe_gs_leave_info_t> leave;
    std::optional<std::string> state;
    std::optional<std::string> message;
    uint16_t phase = 0;  // 0 until it has begun
    pe_gs_vote_value_t tally = PE_GS_NULL_VOTE;
    pe_gs_summary_code_t summary = 0;

    bool joins() const { return type == PE_GS_JOIN; }
};

struct Group {
    pe_gs_num_phases_t phases;  // of joins and failures
    pe_gs_vote_value_t default_vote;
    std::vector<Provider> providers;
    std::vector<Subscriber> subscribers;
    std::string state;
    std::deque<Protocol> protocols;  // the first is running
    int32_t sequence_number = 0;
};

std::map<std::string, Group> groups;

// ---- Telling ----

std::string members_of(const Group& group) {
    std::vector<pe_gs_provider_t> ids;
    for (const Provider& provider : group.providers) ids.push_back(provider.id);
    return counted(ids);
}

std::string changing_in(const Protocol& protocol) { return counted(std::vector{protocol.proposer.id}); }

pe_gs_updates_t whats_changed(const Protocol& protocol, pe_gs_notification_type_t type) {
    // Phase 1 proposes and later phases are ongoing; a final notification replaces both with the
    // outcome. A rejected state change thus reports no change, while a leave reports an updated
    // membership even when rejected, since the leaver is already out.
    pe_gs_updates_t membership = protocol.phase == 1 ? PE_GS_PROPOSED_MEMBERSHIP : PE_GS_ONGOING_MEMBERSHIP;
    pe_gs_updates_t state = protocol.phase == 1 ? PE_GS_PROPOSED_STATE_VALUE : PE_GS_ONGOING_STATE_VALUE;
    if (type != PE_GS_N_PHASE_NOTIFICATION) {
        const bool approved = type == PE_GS_APPROVED_NOTIFICATION;
        membership = approved || protocol.leave ? PE_GS_UPDATED_MEMBERSHIP : PE_GS_REJECTED_MEMBERSHIP;
        state = approved ? PE_GS_UPDATED_STATE_VALUE : PE_GS_NO_CHANGE;
    }
    return (protocol.joins() || protocol.leave ? membership : 0) | (protocol.state ? state : 0) |
           (protocol.message ? PE_GS_UPDATED_PROVIDER_MESSAGE : PE_GS_NO_CHANGE);
}

void tell_provider(Handle handle, pe_gs_notification_type_t type, const Group& group, const Protocol& protocol) {
    if (!handle.client) return;
    Fields fields;
    fields.add(Field::protocol_token, pack(group.sequence_number, int32_t{protocol.phase}));
    fields.add(Field::phase, pack(static_cast<uint16_t>(protocol.phases), protocol.phase));
    fields.add(Field::proposer, pack(protocol.proposer.id));
    fields.add(Field::whats_changed, pack(whats_changed(protocol, type)));
    fields.add(Field::current_providers, members_of(group));
    fields.add(Field::current_state, counted(group.state));
    if (protocol.joins() || protocol.leave) fields.add(Field::changing_providers, changing_in(protocol));
    if (protocol.leave) fields.add(Field::leave_info, counted(std::vector{*protocol.leave}));
    if (protocol.state) fields.add(Field::proposed_state, counted(*protocol.state));
    if (protocol.message) fields.add(Field::provider_message, counted(*protocol.message));
    constexpr uint32_t no_time_limit = 0, nothing_cached = 0;
    notify(*handle.client, type,
           pack(handle.token, protocol.type, protocol.summary, no_time_limit, fields.present, nothing_cached) +
               fields.bytes);
}

// A subscriber's controls have the values of the news that they ask for.
void tell_subscriber(const Subscriber& subscriber, pe_gs_subscription_type_t news, const Group& group,
                     const std::string& changing = {}) {
    // Cuts the news down to what was asked for, except that dissolution reaches every subscriber.
    news &= subscriber.control | PE_GS_SUBSCRIPTION_DISSOLVED;
    Fields fields;
    if (news & PE_GS_SUBSCRIPTION_STATE) fields.add(Field::current_state, counted(group.state));
    if (news & PE_GS_SUBSCRIPTION_MEMBERSHIP) fields.add(Field::current_providers, members_of(group));
    if (news & PE_GS_SUBSCRIBE_DELTAS_ONLY) fields.add(Field::changing_providers, changing);
    constexpr int32_t state_level = 0, no_acknowledgement = 0;
    // The client is not null here, as handle_death erases a dead client's subscriptions before it
    // runs any protocol.
    notify(*subscriber.handle.client, PE_GS_SUBSCRIPTION_NOTIFICATION,
           pack(subscriber.handle.token, news, group.sequence_number, state_level, no_acknowledgement) + fields.bytes);
}

void refuse(Handle handle, pe_gs_request_t type, pe_gs_rc_t rc, Bytes request) {
    notify(*handle.client, PE_GS_DELAYED_ERROR_NOTIFICATION, pack(handle.token, type, rc).append(text_of(request)));
}

// ---- Protocols ----

// The providers, and one that is joining. One that is leaving is no longer among them.
std::vector<Provider*> voters_of(Group& group) {
    std::vector<Provider*> voters;
    for (Provider& provider : group.providers) voters.push_back(&provider);
    // Joiners further back in the queue do not vote yet, as their protocols have not begun.
    if (!group.protocols.empty() && group.protocols.front().joins())
        voters.push_back(&group.protocols.front().proposer);
    return voters;
}

// The values rise from approve over continue to reject, and the highest prevails.
void count_vote(Protocol& protocol, Provider& voter, pe_gs_vote_value_t vote) {
    voter.owes_vote = false;
    protocol.tally = std::max(protocol.tally, vote);
}

void begin_phase(Group& group, Protocol& protocol) {
    // The sequence number rises once per protocol, not per phase. A leaver is taken out now,
    // before the voters are gathered, so it neither votes nor appears among the current providers.
    if (++protocol.phase == 1) {
        ++group.sequence_number;
        const auto leaves = [&](const Provider& p) {
            // Compared by id, which join keeps unique in a group. Handles of dead providers have
            // lost their client, so two of them can be equal.
            return p.id.gs_provider_id == protocol.proposer.id.gs_provider_id;
        };
        if (protocol.leave) std::erase_if(group.providers, leaves);
    }
    // Approve is the floor that count_vote raises. If nobody has to vote, as in a one-phase
    // protocol, it stands and run_protocols concludes with approval on its next turn.
    protocol.tally = PE_GS_VOTE_APPROVE;
    if (protocol.phases != PE_GS_N_PHASE) return;
    for (Provider* voter : voters_of(group)) {
        // The dead are given the debt too, so that the default vote is counted for them.
        voter->owes_vote = true;
        tell_provider(voter->handle, PE_GS_N_PHASE_NOTIFICATION, group, protocol);
    }
    // The message has gone out with this phase. Clearing it keeps it from being repeated and
    // leaves room for one that comes with a vote, which goes out with the next notification.
    protocol.message.reset();
}

bool all_have_voted(Group& group, Protocol& protocol) {
    bool all = true;
    for (Provider* voter : voters_of(group)) {
        // A dead voter gets the group's default vote, which may be what completes the phase. The
        // loop does not stop at the first missing vote, so the dead are settled even while the
        // living are awaited.
        if (voter->owes_vote && !voter->handle.client) {
            count_vote(protocol, *voter, group.default_vote);
            protocol.summary |= PE_GS_PROVIDER_FAILED;
            protocol.summary |= group.default_vote == PE_GS_VOTE_REJECT ? PE_GS_DEFAULT_REJECT : PE_GS_DEFAULT_APPROVE;
        }
        all = all && !voter->owes_vote;
    }
    return all;
}

void conclude(Group& group, Protocol& protocol) {
    const bool approved = protocol.tally != PE_GS_VOTE_REJECT;
    // Noted only when nothing else was: a dead voter with an approving default leaves
    // PE_GS_PROVIDER_FAILED and PE_GS_DEFAULT_APPROVE, and no explicit approval.
    if (approved && !protocol.summary) protocol.summary = PE_GS_EXPLICIT_APPROVE;
    pe_gs_subscription_type_t news = 0;
    if (approved && protocol.state) {
        group.state = *protocol.state;
        news |= PE_GS_SUBSCRIPTION_STATE;
    }
    if (approved && protocol.joins()) {
        // Added before anyone is told, so that the joiner gets its approval in the loop below and
        // is in the lists sent out.
        group.providers.push_back(protocol.proposer);
        news |= PE_GS_SUBSCRIPTION_DELTA_JOIN | PE_GS_SUBSCRIPTION_MEMBERSHIP;
    }
    if (protocol.leave) news |= PE_GS_SUBSCRIPTION_DELTA_LEAVE | PE_GS_SUBSCRIPTION_MEMBERSHIP;

    const pe_gs_notification_type_t type = approved ? PE_GS_APPROVED_NOTIFICATION : PE_GS_REJECTED_NOTIFICATION;
    for (const Provider& provider : group.providers) tell_provider(provider.handle, type, group, protocol);
    // No vote keeps a provider that wants to leave.
    if (protocol.leave) tell_provider(protocol.proposer.handle, PE_GS_APPROVED_NOTIFICATION, group, protocol);
    // A rejected joiner is not in the provider list, so the loop above has missed it.
    if (protocol.joins() && !approved) tell_provider(protocol.proposer.handle, type, group, protocol);
    for (const Subscriber& subscriber : group.subscribers) {
        if (news & subscriber.control) tell_subscriber(subscriber, news, group, changing_in(protocol));
    }
}

// Providers that have died are put out one at a time, when nothing else is going on.
bool propose_failure(Group& group) {
    for (const Provider& provider : group.providers) {
        if (provider.handle.client) continue;
        // The queue is empty here, so this becomes the running protocol. Take an n-phase group
        // with A alive and B and C dead: B goes first, while C still counts as a voter, by default
        // vote, and goes in the next protocol. Even a rejecting default does not keep B in.
        group.protocols.push_back({PE_GS_FAILURE_LEAVE, group.phases, provider, {{PE_GS_PROVIDER_FAILURE, 0}}});
        return true;
    }
    return false;
}

// Goes on until a vote is awaited or nothing is left to do. Returns whether the group has dissolved.
bool run_protocols(Group& group) {
    while (!group.protocols.empty() || propose_failure(group)) {
        Protocol& protocol = group.protocols.front();
        if (!all_have_voted(group, protocol)) return false;
        // Phase 0 leads to the first phase, whatever the tally. An n-phase join begins phase 1 and
        // waits for the votes; if the highest is continue, phase 2 begins; if it is approve or
        // reject, the join is concluded and the next protocol gets its turn.
        if (protocol.phase == 0 || protocol.tally == PE_GS_VOTE_CONTINUE) {
            begin_phase(group, protocol);
        } else {
            conclude(group, protocol);
            group.protocols.pop_front();
        }
    }
    // The queue is empty by now. Without providers the group is over: the last one has left or
    // died, or the very first join was rejected.
    if (!group.providers.empty()) return false;
    for (const Subscriber& subscriber : group.subscribers)
        tell_subscriber(subscriber, PE_GS_SUBSCRIPTION_DISSOLVED, group);
    return true;
}

void run_all_protocols() {
    for (auto entry = groups.begin(); entry != groups.end();)
        entry = run_protocols(entry->second) ? groups.erase(entry) : std::next(entry);
}

// ---- Requests ----

constexpr size_t after_protocol_token_and_provider = 16;

std::string read_name(ByteReader& in) { return std::string{text_in_field(text_of(in.take(PE_GS_NAME_LENGTH)))}; }
std::string read_counted(ByteReader& in) { return std::string{text_of(in.take(in.native<uint32_t>()))}; }

std::pair<Group*, Provider*> find_voter(Handle handle) {
    for (auto& [name, group] : groups) {
        // The voters include the running joiner, which can thus vote, and whose own proposals end
        // in PE_GS_COLLIDE rather than PE_GS_NOT_A_MEMBER.
        for (Provider* voter : voters_of(group)) {
            if (voter->handle == handle) return {&group, voter};
        }
    }
    return {};
}

void greet(Client& client, ByteReader& in) {
    constexpr size_t socket_control_offset = 44;
    constexpr char no_domain_master[44]{};
    constexpr pe_gs_mivo_version_t version{{1, 0, 0, 0}, 0x01000000};
    notify(client, initial_setup,
           pack(node_number, uint16_t{}, limits, no_domain_master, version, int32_t{PE_GS_INTERFACE_VERSION}));
    // Set between the two notifications: the first must go out with the small header, the second
    // with the large one.
    client.greeted = true;

    in.seek(socket_control_offset);
    // No adapters and one node, in the second of two packages.
    constexpr int32_t empty_table[11] = {0, 1, 0, 2, 2};
    if (in.native<uint32_t>() & PE_GS_ENABLE_ADAPTER_INFO) notify(client, adapter_information, pack(empty_table));
}

pe_gs_rc_t join(Handle handle, ByteReader& in) {
    constexpr size_t phases_offset = 14, default_vote_offset = 18, name_offset = 28;
    in.seek(phases_offset);
    const auto phases = in.native<uint16_t>();
    in.seek(default_vote_offset);
    const auto default_vote = in.native<uint16_t>();
    in.seek(name_offset);
    const std::string name = read_name(in);
    const std::string source = read_name(in);
    const Provider joiner{handle, {.gs_parts = {in.native<int16_t>(), node_number}}};
    if (!in.ok() || !source.empty()) return PE_GS_NOT_SUPPORTED;

    // The first join fixes the group's phases and default vote, and later joins must bring the
    // same values.
    Group& group = groups.try_emplace(name, Group{phases, default_vote}).first->second;
    if (group.phases != phases || group.default_vote != default_vote) return PE_GS_BAD_GROUP_ATTRIBUTES;
    const auto is_twin = [&](const Provider& other) { return other.id.gs_provider_id == joiner.id.gs_provider_id; };
    const auto brings_twin = [&](const Protocol& other) { return other.joins() && is_twin(other.proposer); };
    // Joins queue up where other proposals collide, so a twin may still be waiting in the queue.
    if (std::any_of(group.providers.begin(), group.providers.end(), is_twin) ||
        std::any_of(group.protocols.begin(), group.protocols.end(), brings_twin))
        return PE_GS_DUPLICATE_INSTANCE_NUMBER;
    group.protocols.push_back({PE_GS_JOIN, phases, joiner});
    return PE_GS_OK;
}

template <pe_gs_request_t type>
pe_gs_rc_t propose(Handle handle, ByteReader& in) {
    const auto [group, proposer] = find_voter(handle);
    if (!group) return PE_GS_NOT_A_MEMBER;
    // Unlike a join, such a proposal is not queued behind another protocol; the proposer has to
    // try again.
    if (!group->protocols.empty()) return PE_GS_COLLIDE;
    in.seek(after_protocol_token_and_provider);
    Protocol protocol{type, in.native<uint32_t>(), *proposer};
    in.skip(sizeof(uint32_t));  // the time limit
    if (type == PE_GS_LEAVE) protocol.leave = {PE_GS_VOLUNTARY_LEAVE, in.native<uint32_t>()};
    if (type == PE_GS_STATE_VALUE_CHANGE) protocol.state = read_counted(in);
    if (type == PE_GS_PROVIDER_MESSAGE) protocol.message = read_counted(in);
    if (!in.ok() || (protocol.state && std::ssize(*protocol.state) > limits.max_state_value_length))
        return PE_GS_BAD_PARAMETER;
    group->protocols.push_back(protocol);
    return PE_GS_OK;
}

pe_gs_rc_t vote(Handle handle, ByteReader& in) {
    const auto [group, voter] = find_voter(handle);
    // Whoever owes a vote has a running protocol, so the front of the queue exists below. A
    // provider that has begun to leave is no longer a voter and is refused here.
    if (!group || !voter->owes_vote) return PE_GS_VOTE_NOT_EXPECTED;
    Protocol& protocol = group->protocols.front();
    in.seek(after_protocol_token_and_provider);
    const auto value = in.native<uint32_t>();
    in.skip(sizeof(uint32_t));  // the default vote
    // An empty string means that the voter offers none. A later voter's state or message replaces
    // an earlier one, and the state takes effect only if the protocol is approved.
    if (const std::string state = read_counted(in); !state.empty()) protocol.state = state;
    if (const std::string message = read_counted(in); !message.empty()) protocol.message = message;
    if (value == PE_GS_VOTE_REJECT) protocol.summary |= PE_GS_EXPLICIT_REJECT;
    count_vote(protocol, *voter, value);
    return PE_GS_OK;
}

pe_gs_rc_t subscribe(Handle handle, ByteReader& in) {
    const Subscriber subscriber{handle, in.native<uint32_t>()};
    const auto entry = groups.find(read_name(in));
    if (entry == groups.end()) return PE_GS_UNKNOWN_GROUP;
    entry->second.subscribers.push_back(subscriber);
    // Sent at once as a starting point, even when the subscriber's controls leave nothing of it.
    tell_subscriber(subscriber, PE_GS_SUBSCRIPTION_STATE | PE_GS_SUBSCRIPTION_MEMBERSHIP, entry->second);
    return PE_GS_OK;
}

pe_gs_rc_t unsubscribe(Handle handle, ByteReader&) {
    for (auto& [name, group] : groups)
        std::erase_if(group.subscribers, [&](const Subscriber& subscriber) { return subscriber.handle == handle; });
    return PE_GS_OK;
}

pe_gs_rc_t not_supported(Handle, ByteReader&) { return PE_GS_NOT_SUPPORTED; }

// The requests that begin with a token. No other can be refused, since a refusal names one.
constexpr struct {
    Request request;
    pe_gs_request_t refused_as;
    pe_gs_rc_t (*handle)(Handle, ByteReader&);
} handlers[] = {
    {Request::join, PE_GS_JOIN, join},
    {Request::change_state, PE_GS_STATE_VALUE_CHANGE, propose<PE_GS_STATE_VALUE_CHANGE>},
    {Request::provider_message, PE_GS_PROVIDER_MESSAGE, propose<PE_GS_PROVIDER_MESSAGE>},
    {Request::leave, PE_GS_LEAVE, propose<PE_GS_LEAVE>},
    {Request::vote, PE_GS_INTERNAL_REQUEST, vote},
    {Request::subscribe, PE_GS_SUBSCRIPTION, subscribe},
    {Request::unsubscribe, PE_GS_INTERNAL_REQUEST, unsubscribe},
    {Request::expel, PE_GS_EXPEL, not_supported},
    {Request::change_attributes, PE_GS_GROUP_ATTRIBUTE_CHANGE, not_supported},
    {Request::goodbye, PE_GS_INTERNAL_REQUEST, not_supported},
};

}  // namespace

bool handle_request(Client& client, uint16_t type, Bytes body) {
    ByteReader in{body};
    // The first request must be init and no later one may be: any other type fails before the
    // greeting, and a second init fails after it.
    if (client.greeted == (Request{type} == Request::init)) return false;
    if (!client.greeted) greet(client, in);
    for (const auto& handler : handlers) {
        if (handler.request != Request{type}) continue;
        const Handle handle{&client, in.native<pe_gs_token_t>()};
        if (const pe_gs_rc_t rc = handler.handle(handle, in)) refuse(handle, handler.refused_as, rc, body);
    }
    run_all_protocols();
    // False after a body that ended too early, which makes main.cpp drop the client.
    return in.ok();
}

void handle_death(Client& client) {
    const auto mark = [&](Provider& provider) {
        if (provider.handle.client == &client) provider.handle.client = nullptr;
    };
    for (auto& [name, group] : groups) {
        // Subscriptions can simply go, but providers are only marked: the others have to be told
        // and, with n phases, to vote.
        std::erase_if(group.subscribers,
                      [&](const Subscriber& subscriber) { return subscriber.handle.client == &client; });
        for (Provider& provider : group.providers) mark(provider);
        // A queued joiner exists only here. Its join still runs, with the default vote in place of
        // its own; if approved, the joiner is then put out by a failure protocol.
        for (Protocol& protocol : group.protocols) mark(protocol.proposer);
    }
    run_all_protocols();
}

}  // namespace qz::group_daemon
