// The messages on the daemon's socket. Integers are in the host's byte order. What follows variable data is not
// aligned, so these records are copied out of a message and never laid over it.
#pragma once

#include <type_traits>

#include "pe_gs.h"

namespace qz::groups {

// Holds for a record of that size with no padding but its own members, which are sent as zero.
template <class T, size_t Size>
constexpr bool laid_out = sizeof(T) == Size&& std::has_unique_object_representations_v<T>;

// ---- Framing ----

struct dqs_msg_hdr {
    uint16_t type;
    uint16_t pad1;
    uint32_t length;
};

struct dqs_small_msg_hdr {
    uint16_t type;
    uint16_t length;
};

enum dqs_msg_type : uint16_t {
    DQS_FIRST_MSG,
    DQS_INIT_MSG,
    DQS_JOIN_MSG,
    DQS_CHANGE_STATE_MSG,
    DQS_PROVIDER_MSG_MSG,
    DQS_LEAVE_MSG,
    DQS_EXPEL_MSG,
    DQS_MERGE_MSG,
    DQS_SUBSCRIBE_MSG,
    DQS_UNSUBSCRIBE_MSG,
    DQS_VOTE_MSG,
    DQS_RESPONSIVENESS_ACK_MSG,
    DQS_CHANGE_ATTRIBUTES_MSG,
    DQS_GOODBYE_MSG,
    DQS_CHANGE_RESPONSIVENESS_MSG,
    DQS_DISSOLVE_DOMAIN_MSG,
    DQS_MASTER_HOSTMBRSHIP_ACK,
    DQS_LAST_MSG,
};

constexpr uint16_t ffdc_notification = PE_GS_NOTIFICATION_RESERVED_1;
constexpr uint16_t initial_setup_notification = PE_GS_NOTIFICATION_RESERVED_2;
constexpr uint16_t adapter_info_notification = PE_GS_NOTIFICATION_RESERVED_3;

// ---- Records that several messages share ----

struct dqs_protocol_token {
    int32_t sequence_number;
    int32_t group_state_level;
};

struct pe_gs_responsiveness_transfer_t {
    uint32_t gs_responsiveness_type;
    uint32_t gs_responsiveness_interval;
    uint16_t gs_responsiveness_response_time_limit;
    uint16_t pad;
    uint32_t unused_gs_counter_location;
    uint32_t gs_counter_length;
};
static_assert(laid_out<pe_gs_responsiveness_transfer_t, 20>);

struct dqs_gattr {
    int16_t dqs_version;
    int16_t supp_version;
    int32_t length;
    uint16_t batch_control;
    uint16_t num_phases;
    uint16_t src_refl_num_phases;
    uint16_t default_vote;
    uint16_t merge_ctrl;
    uint16_t time_limit;
    uint16_t src_refl_time_limit;
    uint16_t gs_merge_default_vote;
    char group_name[PE_GS_NAME_LENGTH];
    char src_grp_name[PE_GS_NAME_LENGTH];
};
static_assert(laid_out<dqs_gattr, 88>);

// What a daemon with small headers has in its place.
struct pre_brell_dqs_gattr {
    int16_t dqs_version;
    int16_t length;
    int16_t supp_version;
    uint16_t batch_control, num_phases, src_refl_num_phases, default_vote, merge_ctrl, time_limit, src_refl_time_limit;
    char group_name[PE_GS_NAME_LENGTH];
    char src_grp_name[PE_GS_NAME_LENGTH];
};
static_assert(laid_out<pre_brell_dqs_gattr, 84>);

// ---- Requests ----

// Followed by the script with its NUL, the directory with its NUL, and nine bytes of padding.
struct dqs_init_msg {
    int32_t pid;
    pe_gs_responsiveness_transfer_t responsiveness;
    int32_t deactivate_script_len;
    int32_t supp_version;
    uint32_t supp_euid;
    uint32_t supp_egid;
    int32_t supp_cwd_len;
    uint32_t sock_ctrl;
};
static_assert(laid_out<dqs_init_msg, 48>);

// A join is the token, the group's attributes, and this.
struct dqs_joiner {
    int16_t provider_instance;
    char provider_name[PE_GS_NAME_LENGTH];
    uint16_t pad;
};
static_assert(laid_out<dqs_joiner, 36>);

// How every proposal begins.
struct dqs_request_hdr {
    pe_gs_token_t token;
    dqs_protocol_token protocol_token;
    pe_gs_provider_t provider;
    uint32_t num_phases;
    uint16_t time_limit;
    int16_t valid_src_ref_given;  // in a change of attributes; padding otherwise
};
static_assert(laid_out<dqs_request_hdr, 24>);

// Followed by the state value and the message, each behind its length.
struct dqs_vote_msg {
    pe_gs_token_t token;
    dqs_protocol_token protocol_token;
    pe_gs_provider_t provider;
    uint32_t vote_value;
    uint32_t default_vote_value;
};
static_assert(laid_out<dqs_vote_msg, 24>);

struct dqs_subscribe_msg {
    pe_gs_token_t subscriber_token;
    uint32_t subscription_ctrl;
    char group_name[PE_GS_NAME_LENGTH];
};
static_assert(laid_out<dqs_subscribe_msg, 40>);

// ---- Notifications ----

struct dqs_responsive_hdr {
    uint32_t notification_type;
    pe_gs_responsiveness_transfer_t responsiveness;
    dqs_protocol_token protocol_token;
};
static_assert(laid_out<dqs_responsive_hdr, 32>);

// Followed by the body of the refused request.
struct dqs_delayed_error_hdr {
    uint32_t notification_type;
    pe_gs_token_t request_token;
    pe_gs_request_t protocol_type;
    pe_gs_rc_t delayed_error_rc;
};

// Followed by tagged fields.
struct dqs_proposal_msg_hdr {
    uint32_t notification_type;
    pe_gs_token_t provider_token;
    pe_gs_request_t protocol_type;
    pe_gs_summary_code_t summary_code;
    uint16_t time_limit;
    uint16_t pad;
    uint32_t present_fields;
    uint32_t use_cached_fields;
};
static_assert(laid_out<dqs_proposal_msg_hdr, 28>);

// Followed by a count and that many providers.
struct dqs_announcement_hdr {
    uint32_t notification_type;
    pe_gs_token_t provider_token;
    pe_gs_summary_code_t summary_code;
};

// Followed by tagged fields.
struct dqs_subscription_notification_hdr {
    uint32_t notification_type;
    pe_gs_token_t subscriber_token;
    pe_gs_subscription_type_t subscription_type;
    dqs_protocol_token group_protocol_token;
    int32_t ack_required;
};
static_assert(laid_out<dqs_subscription_notification_hdr, 24>);

// Followed by what the event brings.
struct dqs_domain_event_hdr {
    uint32_t notification_type;
    pe_gs_domain_event_type_t domain_event_type;
};

struct dqs_mivo_version_event_body {
    pe_gs_mivo_version_t version;
    pe_gs_limits limits;
};
static_assert(laid_out<dqs_mivo_version_event_body, 24>);

struct dqs_ffdc_notification_hdr {
    uint32_t notification_type;
    int16_t ffdc_id_len;
    char ffdc_id[PE_GS_FFDC_ID_SIZE];
    char pad[3];
};
static_assert(laid_out<dqs_ffdc_notification_hdr, 52>);

// An older daemon sends this alone. A current one adds daemon_compiled_gs_level, of 32 bits.
struct dqs_initial_setup_notification_hdr {
    uint32_t notification_type;
    int16_t node_number;
    uint16_t pad1;
    pe_gs_limits limits;
    int16_t master_delegated;
    char master_prog_name[40];
    uint16_t pad2;
    pe_gs_mivo_version_t active_version;
};
static_assert(laid_out<dqs_initial_setup_notification_hdr, 76>);

// Followed in package 1 by the networks' names and then their types, and in every other package by adapters.
struct dqs_adapter_info_notification_hdr {
    uint32_t notification_type;
    int32_t number_of_configured_adapters;
    int32_t number_of_configured_nodes;
    int32_t new_number_of_configured_adapters;
    int32_t number_of_packages;
    int32_t package_number;
    int32_t number_of_entries;
    int32_t adapter_config_id;
    int32_t number_of_hb_network_names;
    int32_t number_of_hb_network_types;
    int32_t hb_network_name_len;
    int32_t hb_network_type_len;
};
static_assert(laid_out<dqs_adapter_info_notification_hdr, 48>);

struct AdapterInfo {
    static constexpr size_t name_width = 16;

    uint32_t ip_addr;
    int16_t node_number;
    int16_t configured;
    int16_t number_of_adapters_in_node;
    char interface_name[name_width + 2];  // with the padding behind it, where a full name gets its NUL
    int32_t hb_network_name_index;
    int32_t hb_network_type_index;
};
static_assert(laid_out<AdapterInfo, 36>);

// ---- Tagged fields ----

struct dqs_msg_field {
    uint32_t id;
    int32_t length;
};

enum DQS_NOTIFICATION_FIELD_IDS : uint32_t {
    DQS_PROTOCOL_TOKEN_FIELD = 0x1,
    DQS_PHASE_INFO_FIELD = 0x2,
    DQS_PROPOSING_PROVIDER_FIELD = 0x4,
    DQS_WHATS_CHANGED_FIELD = 0x8,
    DQS_CURRENT_PROVIDERS_FIELD = 0x10,
    DQS_CHANGING_PROVIDERS_FIELD = 0x20,
    DQS_LEAVE_INFO_FIELD = 0x40,
    DQS_EXPEL_INFO_FIELD = 0x80,
    DQS_CURRENT_GROUP_STATE_FIELD = 0x100,
    DQS_PROPOSED_GROUP_STATE_FIELD = 0x200,
    DQS_SOURCE_GROUP_STATE_FIELD = 0x400,
    DQS_PROVIDER_MESSAGE_FIELD = 0x800,
    DQS_SUBSCRIPTION_SPECIAL_FIELD = 0x1000,
    DQS_NEW_ATTRIBUTES_FIELD = 0x2000,
    DQS_CURRENT_ADAPTER_ALIAS_INFO = 0x4000,
    DQS_CHANGING_ADAPTER_ALIAS_INFO = 0x8000,
    DQS_LOWEST_GROUP_LEVEL_FIELD = 0x10000,
    DQS_MIN_FIELD_ID = DQS_PROTOCOL_TOKEN_FIELD,
    DQS_MAX_FIELD_ID = DQS_LOWEST_GROUP_LEVEL_FIELD,
};

// Followed by the entries.
struct pe_gs_special_block_transfer_t {
    uint32_t gs_special_flag;
    uint32_t gs_next_alias_ip_block;
    int32_t gs_special_num_entries;
    int32_t gs_special_length;
};

struct dqs_lowest_group_level {
    uint16_t lowest_daemon_level;
    uint16_t lowest_client_level;
};

}  // namespace qz::groups
