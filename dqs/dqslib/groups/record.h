// The record of one membership or subscription.
#pragma once

#include <atomic>

#include "dqs/dqslib/groups/order.h"
#include "dqs/dqslib/wire/records.h"

namespace qz::groups {

using grp_status_flags_t = uint32_t;
enum : grp_status_flags_t {
    grp_InsertPending = 0x1,
    grp_Inserted = 0x2,
    grp_RequestSubmitted = 0x4,
    grp_InVotingProtocol = 0x8,
    grp_VoteRequired = 0x10,
    grp_DeletePending = 0x40,
    grp_NotInGroup = 0x80,
    grp_Subscribed = 0x100,
    grp_UnSubscribed = 0x200,
    grp_SignalDeath = 0x400,
    grp_CanUseGoodbye = 0x800,
    grp_SaidGoodbye = 0x1000,
    grp_SpecialData = 0x2000,
    grp_AdapterInfo = 0x4000,
};

constexpr pe_gs_provider_t no_provider{.gs_provider_id = -2};

struct grp_callbacks {
    pe_gs_n_phase_cb_t n_phase;
    pe_gs_approved_cb_t approved;
    pe_gs_rejected_cb_t rejected;
    pe_gs_announcement_cb_t announcement;
    pe_gs_merge_cb_t merge;
    pe_gs_subscription_cb_t subscription;
};

// What a callback is shown of one field, with the data behind it in the same allocation.
template <class View>
struct Cached {
    Owned<View> ptr;
    size_t capacity = 0;  // in items
};

struct DeleteSpecialData {
    void operator()(pe_gs_special_data_t* data) const;
};

// The daemon leaves out a field that has not changed, so the last of each kind is kept. Only the thread whose turn it
// is writes here, so its callback reads without a lock.
struct FieldCache {
    Cached<pe_gs_membership_t> current_providers, changing_providers;
    Cached<pe_gs_state_value_t> current_state, proposed_state, source_state;
    Cached<pe_gs_leave_array_t> leave_info;
    Cached<pe_gs_expel_info_t> expel_info;
    Cached<pe_gs_provider_message_t> message_info;
    Cached<pe_gs_adapter_ip_membership_t> current_ip, changing_ip;
    std::unique_ptr<pe_gs_special_data_t, DeleteSpecialData> special_info;
    OwnedAttributes attributes_info;
};

// What requests are checked against and filled in from.
struct pe_gs_protocol_info {
    dqs_protocol_token current_token{};    // of the last protocol that ended
    dqs_protocol_token transient_token{};  // of the one under way
    pe_gs_provider_t provider = no_provider;
    grp_status_flags_t grp_flags = grp_InsertPending | grp_RequestSubmitted;
    pe_gs_request_t protocol_type = 0;  // of the last n-phase notification
};

// A token is used again, a record is not: it lasts until the table and every thread have let go of it, so nothing that
// was begun for one membership can touch the next.
struct grp_info : pe_gs_protocol_info {
    // Fixed before the record is in the table.
    pe_gs_token_t token = -1;
    Name group_name;
    bool i_am_subscriber = false;
    grp_callbacks callbacks{};
    pe_gs_batch_ctrl_t grp_batch_control = PE_GS_NO_BATCHING;

    // Guards the protocol information and these.
    pe_gs_rwlock ginfo_lock;
    pe_gs_batch_ctrl_t grp_pending_batch_control = PE_GS_NO_BATCHING;
    bool reusable = false;
    Microseconds last_check_time{};  // when the membership began or ended
    dqs_lowest_group_level lowest_group_level{};
    FieldCache cache;

    // Telling of the daemon's death must not depend on memory. The notice outlives the order, which may hold it.
    Notification death_notice{.type = Notification::daemon_died};
    GroupOrder order{};

    std::atomic<bool> given_up = false;  // by a goodbye or by unsubscribing; the dispatcher looks without the lock
    std::atomic<int> holders = 1;
};

struct LetGo {
    void operator()(grp_info* record) const;
};

// One hold on a record.
using Group = std::unique_ptr<grp_info, LetGo>;

// A record that is not in the table yet, or null.
Group make_grp_info(std::string_view name, const grp_callbacks& callbacks, bool for_subscriber);
Group hold(grp_info& record);

// Each of these takes the record's lock.
void submit_proto_request(grp_info& group);
void cancel_proto_request(grp_info& group);
void submit_proto_vote(grp_info& group);
void cancel_proto_vote(grp_info& group);
void submit_unsubscribe_request(grp_info& group);
void submit_goodbye_request(grp_info& group);

// The membership has ended. Unless nothing more can come for it, its token rests before it is used again.
void lazy_free_grp_info(grp_info& group, bool now_reusable);

}  // namespace qz::groups
