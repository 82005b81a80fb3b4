/* The group services client: processes join, vote in and watch groups that the node's daemon coordinates.
 *
 * Link one of two libraries: dqslib_r, which any number of threads may call, or dqslib, which takes no locks.
 *
 * A process has one connection at a time. pe_gs_setup makes it; each request then sends one message and returns
 * without waiting; pe_gs_dispatch reads what the daemon answers and calls the callbacks.
 *
 * Callbacks run with no lock of the library held and may call any function here. Those of one group run one at a
 * time, in the daemon's order. What a callback is handed, and all that it points to, lasts until it returns.
 *
 * Every call that needs the connection returns PE_GS_NO_INIT without one, unless it says otherwise. A null pointer
 * where something is required gives PE_GS_BAD_PARAMETER, but PE_GS_NOT_OK in pe_gs_get_node_number, pe_gs_get_limits
 * and the adapter queries. A request that could not be sent gives PE_GS_NOT_OK and leaves the group as it was. A
 * request may be cancelled while it waits for room in the socket; if part of it has gone, that shuts the socket, since
 * the daemon would take the next request for the rest of it. Most refusals also print a message: to standard error
 * when PE_GS_APIMSG is a non-zero number, otherwise to the debug log.
 *
 * Codes and flags are 32-bit unsigned numbers, since they are combined and a newer daemon may send unknown ones. */
#ifndef PE_GS_H
#define PE_GS_H

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ----------------------------------------------------------------------------------------------------------------
 * Results
 * ---------------------------------------------------------------------------------------------------------------- */

typedef uint32_t pe_gs_rc_t;
enum {
    PE_GS_OK = 0,
    PE_GS_OK_SO_FAR = 0,
    PE_GS_NOT_OK = 1,
    PE_GS_EXISTS = 2,
    PE_GS_NO_INIT = 3,
    PE_GS_NAME_TOO_LONG = 4,
    PE_GS_NO_MEMORY = 5,
    PE_GS_NOT_A_MEMBER = 6,
    PE_GS_BAD_CLIENT_TOKEN = 7,
    PE_GS_BAD_MEMBER_TOKEN = 8,
    PE_GS_BAD_PARAMETER = 9,
    PE_GS_UNKNOWN_GROUP = 10,
    PE_GS_INVALID_GROUP = 11,
    PE_GS_NO_SOURCE_GROUP_PROVIDER = 12,
    PE_GS_BAD_GROUP_ATTRIBUTES = 13,
    PE_GS_WRONG_OLD_STATE = 14,
    PE_GS_DUPLICATE_INSTANCE_NUMBER = 15,
    PE_GS_COLLIDE = 16,
    PE_GS_SOCK_CREATE_FAILED = 17,
    PE_GS_SOCK_INIT_FAILED = 18,
    PE_GS_CONNECT_FAILED = 19,
    PE_GS_VOTE_NOT_EXPECTED = 20,
    PE_GS_NOT_SUPPORTED = 21,
    PE_GS_INVALID_SOURCE_GROUP = 22,
    PE_GS_UNKNOWN_PROVIDER = 23,
    PE_GS_INVALID_DEACTIVATE_PHASE = 24,
    PE_GS_PROVIDER_APPEARS_TWICE = 25,
    PE_GS_BACKLEVEL_PROVIDERS = 26,
    PE_GS_NULL_ADAPTER_INFO = 27,
    PE_GS_ADAPTER_INFO_NOT_FOUND = 28,
    PE_GS_ADAPTER_INFO_NOT_SENT = 29,
    PE_GS_NOT_ADAPTER_GROUP = 30,
    PE_GS_VOTE_VALUE_NOT_ALLOWED = 31
};

/* ----------------------------------------------------------------------------------------------------------------
 * Versions and sizes
 * ---------------------------------------------------------------------------------------------------------------- */

/* The version of this interface: pass it to pe_gs_setup. A client that passes an older one is held to what that had:
 * names of more than 16 characters and pe_gs_expel came with 2, PE_GS_DEACTIVATE_ON_FAILURE with 3, pe_gs_goodbye and
 * pe_gs_change_attributes with 4, address lists and network names with 10, pe_gs_dissolve_domain with 11, and
 * gs_merge_default_vote with 14. */
#define PE_GS_INTERFACE_VERSION 14

extern int pe_gs_library_version;  /* what the library implements */
extern int pe_gs_compiled_version; /* what pe_gs_setup was told */
extern int pe_gs_runtime_version;  /* the smaller of the two */

#define PE_GS_NAME_LENGTH 32             /* of a group's or a provider's name, at most */
#define PE_GS_DEACTIVATE_FLAG_LENGTH 256 /* a longer flag is cut */
#define PE_GS_FFDC_ID_SIZE 43

/* A product version. quick_version holds the low byte of each number, `version` highest. */
typedef struct {
    struct {
        uint16_t version, release, modlevel, fixlevel;
    } vrmf;
    uint32_t quick_version;
} pe_gs_mivo_version_t;

typedef struct {
    int32_t max_provider_message_length;
    int32_t max_state_value_length;
    int32_t max_group_name_length;
} pe_gs_limits;

/* ----------------------------------------------------------------------------------------------------------------
 * Groups and their members
 * ---------------------------------------------------------------------------------------------------------------- */

typedef int pe_gs_descriptor_t;
typedef int32_t pe_gs_token_t;       /* names one membership or subscription of this process */
typedef uint16_t pe_gs_time_limit_t; /* seconds */

typedef union {
    int32_t gs_provider_id;
    struct {
        int16_t _gs_instance_number;
        int16_t _gs_node_number;
    } gs_parts;
} pe_gs_provider_t;

typedef struct {
    uint32_t gs_count;
    const pe_gs_provider_t* gs_providers;
} pe_gs_membership_t;

typedef struct {
    int32_t gs_length;
    const char* gs_state;
} pe_gs_state_value_t;

typedef struct {
    int32_t gs_length;
    const char* gs_message;
} pe_gs_provider_message_t;

typedef uint32_t pe_gs_num_phases_t;
enum { PE_GS_1_PHASE = 1, PE_GS_N_PHASE = 2 };

typedef uint32_t pe_gs_vote_value_t;
enum {
    PE_GS_NULL_VOTE = 0,
    PE_GS_VOTE_APPROVE = 1,
    PE_GS_VOTE_CONTINUE = 2,
    PE_GS_VOTE_REJECT = 3,
    /* In a merge only. */
    PE_GS_VOTE_APPROVE_AND_SWITCH_ALPHA_OMEGA = 129,
    PE_GS_VOTE_CONTINUE_AND_SWITCH_ALPHA_OMEGA = 130
};

typedef uint32_t pe_gs_batch_ctrl_t;
enum {
    PE_GS_NO_BATCHING = 0,
    PE_GS_BATCH_JOINS = 1,
    PE_GS_BATCH_LEAVES = 2,
    PE_GS_BATCH_BOTH = 3,
    PE_GS_DEACTIVATE_ON_FAILURE = 4,
    PE_GS_COLLECT_VOTE_RESULT = 8
};

typedef uint32_t pe_gs_merge_ctrl_t;
enum {
    PE_GS_DISSOLVE_MERGE = 0,
    PE_GS_LARGER_MERGE = 1,
    PE_GS_SMALLER_MERGE = 2,
    PE_GS_DONTCARE_MERGE = 3,
    PE_GS_ANYORDER_MERGE = 4
};

typedef struct {
    int16_t gs_version;
    int16_t gs_sizeof_group_attributes;
    int16_t gs_client_version;
    pe_gs_batch_ctrl_t gs_batch_control;
    pe_gs_num_phases_t gs_num_phases;
    pe_gs_num_phases_t gs_source_reflection_num_phases;
    pe_gs_vote_value_t gs_group_default_vote; /* approve or reject */
    pe_gs_merge_ctrl_t gs_merge_control;
    pe_gs_time_limit_t gs_time_limit;
    pe_gs_time_limit_t gs_source_reflection_time_limit;
    const char* gs_group_name;
    const char* gs_source_group_name;         /* null or empty for none */
    pe_gs_vote_value_t gs_merge_default_vote; /* approve or reject, for a larger or smaller merge */
} pe_gs_group_attributes_t;

/* The gs_client_version with which group services' own clients join the groups that are reserved for them.
 * A convention shared with the daemon, not a secret. */
#define PE_GS_INTERNAL_CLIENT_VERSION 0x7153

/* The kinds of protocol. */
typedef uint32_t pe_gs_request_t;
enum {
    PE_GS_RESPONSIVENESS = 0,
    PE_GS_JOIN = 1,
    PE_GS_FAILURE_LEAVE = 2,
    PE_GS_LEAVE = 3,
    PE_GS_EXPEL = 4,
    PE_GS_STATE_VALUE_CHANGE = 5,
    PE_GS_PROVIDER_MESSAGE = 6,
    PE_GS_CAST_OUT = 7,
    PE_GS_SOURCE_STATE_REFLECTION = 8,
    PE_GS_MERGE = 9,
    PE_GS_SUBSCRIPTION = 10,
    PE_GS_GROUP_ATTRIBUTE_CHANGE = 11,
    PE_GS_INTERNAL_REQUEST = 99
};

/* ----------------------------------------------------------------------------------------------------------------
 * What a provider is told
 * ---------------------------------------------------------------------------------------------------------------- */

typedef uint32_t pe_gs_notification_type_t;
enum {
    PE_GS_RESPONSIVENESS_NOTIFICATION = 0,
    PE_GS_QUERY_NOTIFICATION = 1,
    PE_GS_DELAYED_ERROR_NOTIFICATION = 2,
    PE_GS_N_PHASE_NOTIFICATION = 3,
    PE_GS_APPROVED_NOTIFICATION = 4,
    PE_GS_REJECTED_NOTIFICATION = 5,
    PE_GS_ANNOUNCEMENT_NOTIFICATION = 6,
    PE_GS_SUBSCRIPTION_NOTIFICATION = 7,
    PE_GS_MERGE_NOTIFICATION = 8,
    PE_GS_DOMAIN_NOTIFICATION = 9,
    PE_GS_NOTIFICATION_RESERVED_1 = 99,
    PE_GS_NOTIFICATION_RESERVED_2 = 100,
    PE_GS_NOTIFICATION_RESERVED_3 = 101,
    PE_GS_NOTIFICATION_RESERVED_4 = 102,
    PE_GS_NOTIFICATION_RESERVED_5 = 103
};

typedef uint32_t pe_gs_summary_code_t;
enum {
    PE_GS_EXPLICIT_APPROVE = 0x1,
    PE_GS_EXPLICIT_REJECT = 0x2,
    PE_GS_DEFAULT_APPROVE = 0x4,
    PE_GS_DEFAULT_REJECT = 0x8,
    PE_GS_TIME_LIMIT_EXCEEDED = 0x10,
    PE_GS_PROVIDER_FAILED = 0x20,
    PE_GS_RESPONSIVENESS_NO_RESPONSE = 0x40,
    PE_GS_RESPONSIVENESS_RESPONSE = 0x80,
    PE_GS_GROUP_DISSOLVED = 0x100,
    PE_GS_GROUP_SERVICES_HAS_DIED_HORRIBLY = 0x200,
    PE_GS_DEACTIVATE_UNSUCCESSFUL = 0x400,
    PE_GS_DEACTIVATE_TIME_LIMIT_EXCEEDED = 0x800,
    PE_GS_GROUP_ATTRIBUTES_CHANGED = 0x1000
};

typedef uint32_t pe_gs_updates_t;
enum {
    PE_GS_NO_CHANGE = 0,
    PE_GS_PROPOSED_MEMBERSHIP = 0x1,
    PE_GS_ONGOING_MEMBERSHIP = 0x2,
    PE_GS_PROPOSED_STATE_VALUE = 0x4,
    PE_GS_ONGOING_STATE_VALUE = 0x8,
    PE_GS_UPDATED_PROVIDER_MESSAGE = 0x10,
    PE_GS_UPDATED_MEMBERSHIP = 0x20,
    PE_GS_REJECTED_MEMBERSHIP = 0x40,
    PE_GS_UPDATED_STATE_VALUE = 0x80,
    PE_GS_REFLECTED_SOURCE_STATE_VALUE = 0x100,
    PE_GS_EXPEL_INFORMATION = 0x200,
    PE_GS_PROPOSED_GROUP_ATTRIBUTES = 0x400,
    PE_GS_ONGOING_GROUP_ATTRIBUTES = 0x800,
    PE_GS_UPDATED_GROUP_ATTRIBUTES = 0x1000,
    PE_GS_REJECTED_GROUP_ATTRIBUTES = 0x2000,
    PE_GS_CURRENT_STATE_VALUE = 0x4000,
    PE_GS_MERGE_GROUP_INFO = 0x10000,
    PE_GS_MERGE_ALPHA_OMEGA_SWITCHED = 0x20000
};

typedef uint32_t pe_gs_leave_reasons_t;
enum {
    PE_GS_VOLUNTARY_LEAVE = 0x1,
    PE_GS_PROVIDER_FAILURE = 0x2,
    PE_GS_HOST_FAILURE = 0x4,
    PE_GS_PROVIDER_EXPELLED = 0x8,
    PE_GS_SOURCE_PROVIDER_LEAVE = 0x10,
    PE_GS_PROVIDER_SAID_GOODBYE = 0x20,
    PE_GS_NETWORK_SUNDERED = 0x40
};

typedef struct {
    pe_gs_leave_reasons_t gs_voluntary_or_failure;
    uint32_t gs_voluntary_leave_code;
} pe_gs_leave_info_t;

typedef struct {
    uint32_t gs_count;
    const pe_gs_leave_info_t* gs_leave_codes;
} pe_gs_leave_array_t;

typedef struct {
    int32_t gs_deactivate_phase;
    int32_t gs_expel_flag_length;
    const char* gs_expel_flag; /* NUL-terminated */
} pe_gs_expel_info_t;

typedef struct {
    uint16_t gs_num_phases;
    uint16_t gs_phase_number;
} pe_gs_phase_info_t;

/* What a protocol is about. A pointer is null when the daemon said nothing of that matter. */
typedef struct {
    pe_gs_phase_info_t gs_phase_info;
    pe_gs_provider_t gs_proposed_by;
    pe_gs_updates_t gs_whats_changed;
    const pe_gs_membership_t* gs_current_providers;
    const pe_gs_membership_t* gs_changing_providers;
    const pe_gs_leave_array_t* gs_leave_info;
    const pe_gs_expel_info_t* gs_expel_info;
    const pe_gs_state_value_t* gs_current_state_value;
    const pe_gs_state_value_t* gs_proposed_state_value;
    const pe_gs_state_value_t* gs_source_state_value;
    const pe_gs_provider_message_t* gs_provider_message;
    const pe_gs_group_attributes_t* gs_new_group_attributes;
    const void* gs_merge_info;   /* always null */
    const void* gs_vote_results; /* always null */
} pe_gs_proposal_t;

/* A phase of a protocol has begun: answer with pe_gs_vote. */
typedef struct {
    pe_gs_notification_type_t gs_notification_type;
    pe_gs_token_t gs_provider_token;
    pe_gs_request_t gs_protocol_type;
    pe_gs_summary_code_t gs_summary_code;
    pe_gs_time_limit_t gs_time_limit;
    const pe_gs_proposal_t* gs_proposal;
} pe_gs_n_phase_notification_t;

/* A protocol has ended. */
typedef struct {
    pe_gs_notification_type_t gs_notification_type;
    pe_gs_token_t gs_provider_token;
    pe_gs_request_t gs_protocol_type;
    pe_gs_summary_code_t gs_summary_code;
    const pe_gs_proposal_t* gs_proposal;
} pe_gs_approved_notification_t, pe_gs_rejected_notification_t;

/* With PE_GS_GROUP_SERVICES_HAS_DIED_HORRIBLY, gs_announcement is the last known membership, which may be empty. */
typedef struct {
    pe_gs_notification_type_t gs_notification_type;
    pe_gs_token_t gs_provider_token;
    pe_gs_summary_code_t gs_summary_code;
    const pe_gs_membership_t* gs_announcement;
} pe_gs_announcement_notification_t;

/* Never delivered. */
typedef struct {
    pe_gs_notification_type_t gs_notification_type;
} pe_gs_merge_notification_t, pe_gs_query_notification_t;

typedef void (*pe_gs_n_phase_cb_t)(const pe_gs_n_phase_notification_t*);
typedef void (*pe_gs_approved_cb_t)(const pe_gs_approved_notification_t*);
typedef void (*pe_gs_rejected_cb_t)(const pe_gs_rejected_notification_t*);
typedef void (*pe_gs_announcement_cb_t)(const pe_gs_announcement_notification_t*);
typedef void (*pe_gs_merge_cb_t)(const pe_gs_merge_notification_t*);

/* ----------------------------------------------------------------------------------------------------------------
 * What a subscriber is told
 * ---------------------------------------------------------------------------------------------------------------- */

typedef uint32_t pe_gs_subscription_ctrl_t;
enum {
    PE_GS_SUBSCRIBE_STATE = 0x1,
    PE_GS_SUBSCRIBE_DELTA_JOINS = 0x2,
    PE_GS_SUBSCRIBE_DELTA_LEAVES = 0x4,
    PE_GS_SUBSCRIBE_DELTAS_ONLY = 0x6,
    PE_GS_SUBSCRIBE_MEMBERSHIP = 0x8,
    PE_GS_SUBSCRIBE_ALL_MEMBERSHIP = 0xe,
    PE_GS_SUBSCRIBE_STATE_AND_MEMBERSHIP = 0xf,
    PE_GS_SUBSCRIBE_ADAPTER_INFO = 0x10,
    PE_GS_SUBSCRIBE_SPECIAL_DATA = 0x40,
    PE_GS_SUBSCRIBE_PERSISTENCE = 0x200
};

typedef uint32_t pe_gs_subscription_type_t;
enum {
    PE_GS_SUBSCRIPTION_STATE = 0x1,
    PE_GS_SUBSCRIPTION_DELTA_JOIN = 0x2,
    PE_GS_SUBSCRIPTION_DELTA_LEAVE = 0x4,
    PE_GS_SUBSCRIPTION_MEMBERSHIP = 0x8,
    PE_GS_SUBSCRIPTION_SPECIAL_DATA = 0x40,
    PE_GS_SUBSCRIPTION_DISSOLVED = 0x80,
    PE_GS_SUBSCRIPTION_GS_HAS_DIED = 0x100,
    PE_GS_SUBSCRIPTION_PERSISTENT = 0x200
};

typedef uint32_t pe_gs_subscription_special_type_t;
enum {
    PE_GS_ADAPTER_DEATH_ARRAY = 0x1,         /* of pe_gs_adapter_death_t */
    PE_GS_CURRENT_ADAPTER_ALIAS_ARRAY = 0x2, /* of IPv4 addresses */
    PE_GS_CHANGING_ADAPTER_ALIAS_ARRAY = 0x4 /* likewise */
};

typedef uint32_t pe_gs_adapter_death_t;
enum { PE_GS_ADAPTER_DEAD = 1, PE_GS_ADAPTER_REMOVED = 2 };

typedef struct pe_gs_special_block {
    pe_gs_subscription_special_type_t gs_special_flag;
    const struct pe_gs_special_block* gs_next_special_block;
    int32_t gs_special_num_entries;
    int32_t gs_special_length; /* bytes per entry */
    const void* gs_special;
} pe_gs_special_block_t;

typedef struct {
    int32_t gs_length;
    uint32_t gs_flag;
    const pe_gs_special_block_t* gs_special_data; /* the first block */
} pe_gs_special_data_t;

/* The library reads and writes ip4 only. */
typedef union {
    uint32_t ip4;
    uint8_t ip6[16];
} pe_gs_ip_addr;

typedef struct {
    uint32_t gs_count;
    const pe_gs_ip_addr* gs_ip_members;
} pe_gs_adapter_ip_membership_t;

/* A pointer is null when the daemon said nothing of that matter. The address lists and gs_reason_flags are for
 * subscribers to an adapter group's special data, who get both lists every time, if empty. */
typedef struct {
    pe_gs_notification_type_t gs_notification_type;
    pe_gs_token_t gs_subscriber_token;
    pe_gs_subscription_type_t gs_subscription_type;
    const pe_gs_state_value_t* gs_state_value;
    const pe_gs_membership_t* gs_full_membership;
    const pe_gs_membership_t* gs_changing_membership;
    const pe_gs_special_data_t* gs_subscription_special_data;
    const pe_gs_adapter_ip_membership_t* gs_full_ip_membership;
    const pe_gs_adapter_ip_membership_t* gs_changing_ip_membership;
    const pe_gs_adapter_death_t* gs_reason_flags; /* the entries of the PE_GS_ADAPTER_DEATH_ARRAY block */
    const void* gs_merge_info;                    /* always null */
} pe_gs_subscription_notification_t;

typedef void (*pe_gs_subscription_cb_t)(const pe_gs_subscription_notification_t*);

/* ----------------------------------------------------------------------------------------------------------------
 * What can be asked for
 * ---------------------------------------------------------------------------------------------------------------- */

typedef struct {
    const pe_gs_group_attributes_t* gs_group_attributes;
    int16_t gs_provider_instance;
    const char* gs_provider_local_name; /* may be null; cut to PE_GS_NAME_LENGTH */
    pe_gs_n_phase_cb_t gs_n_phase_protocol_callback;
    pe_gs_approved_cb_t gs_protocol_approved_callback;
    pe_gs_rejected_cb_t gs_protocol_rejected_callback;
    pe_gs_announcement_cb_t gs_announcement_callback;
    pe_gs_merge_cb_t gs_merge_callback; /* required unless the group has PE_GS_DISSOLVE_MERGE; never called */
} pe_gs_join_request_t;

typedef struct {
    pe_gs_num_phases_t gs_num_phases;
    pe_gs_time_limit_t gs_time_limit;
    pe_gs_state_value_t gs_new_state;
} pe_gs_state_change_request_t;

typedef struct {
    pe_gs_num_phases_t gs_num_phases;
    pe_gs_time_limit_t gs_time_limit;
    pe_gs_provider_message_t gs_message;
} pe_gs_message_request_t;

typedef struct {
    pe_gs_num_phases_t gs_num_phases;
    pe_gs_time_limit_t gs_time_limit;
    uint32_t gs_leave_code;
} pe_gs_leave_request_t;

typedef struct {
    pe_gs_num_phases_t gs_num_phases;
    pe_gs_time_limit_t gs_time_limit;
    pe_gs_membership_t gs_expel_list;
    int gs_deactivate_phase;
    const char* gs_deactivate_flag; /* may be null */
} pe_gs_expel_request_t;

typedef struct {
    pe_gs_subscription_ctrl_t gs_subscription_control;
    const char* gs_subscription_group;
    pe_gs_subscription_cb_t gs_subscription_callback;
} pe_gs_subscribe_request_t;

typedef struct {
    pe_gs_num_phases_t gs_num_phases;
    pe_gs_time_limit_t gs_time_limit;
    const pe_gs_group_attributes_t* gs_group_attributes;
    const pe_gs_membership_t* gs_backlevel_providers; /* not used */
} pe_gs_attribute_change_request_t;

/* Each call reads its own member, and keeps nothing of it but the callbacks. */
typedef union {
    pe_gs_join_request_t _gs_join_request;
    pe_gs_state_change_request_t _gs_state_change_request;
    pe_gs_message_request_t _gs_message_request;
    pe_gs_leave_request_t _gs_leave_request;
    pe_gs_expel_request_t _gs_expel_request;
    pe_gs_subscribe_request_t _gs_subscribe_request;
    pe_gs_attribute_change_request_t _gs_attribute_change_request;
} pe_gs_proposal_info_t;

/* ----------------------------------------------------------------------------------------------------------------
 * What the process as a whole is told
 * ---------------------------------------------------------------------------------------------------------------- */

/* The daemon has refused a request, which is given back without its callbacks. After a refused join or subscription
 * the token is void. */
typedef struct {
    pe_gs_notification_type_t gs_notification_type;
    pe_gs_token_t gs_request_token;
    pe_gs_request_t gs_protocol_type;
    pe_gs_rc_t gs_delayed_return_code;
    const pe_gs_proposal_info_t* gs_failing_request;
} pe_gs_delayed_error_notification_t;

/* One kind of check in the low 16 bits, and any of the actions. */
typedef uint32_t pe_gs_responsiveness_type_t;
enum {
    PE_GS_NO_RESPONSIVENESS = 0,
    PE_GS_PING_RESPONSIVENESS = 1,
    PE_GS_COUNTER_RESPONSIVENESS = 2, /* not supported */
    PE_GS_KEEP_CHECK_RESPONSIVENESS = 0x10000,
    PE_GS_ANNOUNCEMENT_WHEN_SLOW = 0x1000000,
    PE_GS_EXEC_SCRIPT_WHEN_SLOW = 0x2000000,
    PE_GS_DAEMON_MUST_DIE_WHEN_SLOW = 0x4000000 /* for root only */
};

typedef struct {
    pe_gs_responsiveness_type_t gs_responsiveness_type;
    uint32_t gs_responsiveness_interval;
    pe_gs_time_limit_t gs_responsiveness_response_time_limit;
    void* gs_counter_location;
    uint32_t gs_counter_length;
} pe_gs_responsiveness_t;

typedef struct {
    pe_gs_notification_type_t gs_notification_type;
    pe_gs_responsiveness_t gs_responsiveness_information;
} pe_gs_responsiveness_notification_t;

typedef uint32_t pe_gs_callback_rc_t;
enum { PE_GS_CALLBACK_NOT_OK = 0, PE_GS_CALLBACK_OK = 1 };

typedef uint32_t pe_gs_domain_event_type_t;
enum { PE_GS_DOMAIN_DISCOVER = 1, PE_GS_DOMAIN_MERGE = 2, PE_GS_DOMAIN_VERSION = 3, PE_GS_DOMAIN_NODE_CONFIG = 4 };

typedef struct {
    uint32_t node_number;
    uint32_t instance_id;
    uint32_t size;
} pe_gs_domain_spec_t;

typedef struct {
    pe_gs_domain_spec_t gs_domain;
    uint32_t ip_addr;
    uint32_t instance_id;
} pe_gs_domain_discover_info_t;

typedef struct {
    pe_gs_domain_spec_t gs_domain;
    pe_gs_domain_spec_t other_domain;
} pe_gs_domain_merge_info_t;

typedef struct {
    uint32_t gs_count;
    const int16_t* gs_nodes;
} pe_gs_node_membership_t;

typedef struct {
    const pe_gs_node_membership_t* current;
    const pe_gs_node_membership_t* added;
    const pe_gs_node_membership_t* removed;
} pe_gs_domain_membership_info_t;

typedef struct {
    pe_gs_notification_type_t notification_type;
    pe_gs_domain_event_type_t domain_event_type;
    union {
        pe_gs_domain_discover_info_t discover;
        pe_gs_domain_merge_info_t merge;
        pe_gs_mivo_version_t vers;
        pe_gs_domain_membership_info_t nodes; /* always null */
    } info;
} pe_gs_domain_control_notification_t;

/* The result goes to the daemon. */
typedef pe_gs_callback_rc_t (*pe_gs_responsiveness_cb_t)(const pe_gs_responsiveness_notification_t*);
typedef void (*pe_gs_delayed_error_cb_t)(const pe_gs_delayed_error_notification_t*);
typedef void (*pe_gs_query_cb_t)(const pe_gs_query_notification_t*);
typedef void (*pe_gs_domain_control_cb_t)(const pe_gs_domain_control_notification_t*);

/* ----------------------------------------------------------------------------------------------------------------
 * The connection
 * ---------------------------------------------------------------------------------------------------------------- */

typedef uint32_t pe_gs_socket_ctrl_t;
enum {
    PE_GS_SOCKET_NO_SIGNAL = 0,
    PE_GS_SOCKET_SIGNAL = 0x1,       /* not supported */
    PE_GS_ENABLE_ADAPTER_INFO = 0x2, /* pe_gs_setup also waits for the adapter table */
    PE_GS_ENABLE_DOMAIN_EVENT = 0x1000,
    PE_GS_SOCKET_MASK = 0x1003,
    PE_GS_IMMEDIATE_DOMAIN_CONTROL = 0x10000000 /* for root only, with a domain-control callback */
};

/* The argcount of pe_gs_setup, without and with a pe_gs_domain_control_cb_t as its last argument. */
enum { PE_GS_SETUP_ARGS = 7, PE_GS_SETUP_ARGS_WITH_DOMAIN_CONTROL = 8 };

/* Connects to the daemon and waits for its greeting, for PEGS_NODE_MSG_WAIT_TIMER seconds at most (120 when not set;
 * 0 or less is for ever). *descriptor becomes the socket: poll it for reading, and leave all else to the library.
 * The script and the query callback may be null, and so may the responsiveness callback when nothing is checked.
 * Let no other thread begin a blocking pe_gs_dispatch before this has returned: this would have to wait for it.
 *
 * The subsystem is PE_GS_SUBSYS or DQSD_SUBSYS, or "pegs" if the domain comes from PE_SYSPAR_NAME; the domain is
 * PE_DOMAIN_NAME or PE_SYSPAR_NAME. With no subsystem, with "qzpegs", or with QZ_DOMAIN true, the node is in a cluster.
 *                 the daemon's socket                            the folder for the client's socket
 *   in a cluster  /var/qz/CLUSTER/soc/qzpegs/qzpegsdsocket       /var/qz/CLUSTER/soc/qzpegs/qzpegs.clients
 *   otherwise     /var/pe/soc/SUBSYSTEMdsocket.[DOMAIN]          /var/pe/soc/SUBSYSTEM.clients[.DOMAIN]
 * DQSD_SUPP_SOCK names another socket of the daemon; outside a cluster the domain is appended to it. A refused
 * connection is tried DQSD_CONNECT_TRIES times in all, DQSD_RECONNECT_INTERVAL_USECS apart.
 *
 * Returns PE_GS_OK, PE_GS_EXISTS, PE_GS_BAD_PARAMETER, PE_GS_NOT_SUPPORTED, PE_GS_NO_MEMORY, PE_GS_SOCK_CREATE_FAILED,
 * PE_GS_SOCK_INIT_FAILED, PE_GS_CONNECT_FAILED (with errno), PE_GS_NOT_OK when no greeting came, or a failure of
 * pe_gs_dispatch. A failure leaves no file. PE_GS_EXISTS, PE_GS_BAD_PARAMETER and PE_GS_NOT_SUPPORTED leave
 * *descriptor as it was; every other failure leaves it -1. */
pe_gs_rc_t pe_gs_setup(int compiled_version, int argcount, pe_gs_descriptor_t* descriptor,
                       pe_gs_socket_ctrl_t socket_control, const pe_gs_responsiveness_t* responsiveness,
                       const char* deactivate_script, pe_gs_responsiveness_cb_t responsiveness_callback,
                       pe_gs_delayed_error_cb_t delayed_error_callback, pe_gs_query_cb_t query_callback, ...);

/* Ends the connection, if there is one, and with it every membership and subscription; no callback is told. Threads in
 * pe_gs_dispatch return PE_GS_NOT_OK, each once its callback has. Always returns PE_GS_OK. */
pe_gs_rc_t pe_gs_quit(void);

typedef uint32_t pe_gs_dispatch_flag_t;
enum { PE_GS_NON_BLOCKING = 0, PE_GS_BLOCKING = 1 };

/* Handles the daemon's notifications: those that have arrived whole or, blocking, all that are yet to come as well.
 * A thread may be cancelled here. While one thread waits for data, other dispatching threads wait for that one.
 * Called from a group's callback, it leaves the notifications of any group that is in a callback, and the news of the
 * daemon's death, to be delivered after that has returned.
 *
 *   result                  errno
 *   PE_GS_OK                EAGAIN  nothing is left
 *   PE_GS_OK                0       a notification came for a subscription that was given up; call again
 *   PE_GS_BAD_MEMBER_TOKEN  -1      a notification came for an unknown token; call again
 *   PE_GS_NO_MEMORY         -1      a notification is lost
 *   PE_GS_NOT_OK            0       the socket was shut, by the daemon or by a cancelled request; every group is
 *                                   told, here or by another thread that also read the end
 *   PE_GS_NOT_OK            ENOENT  there is no connection, whatever the flag
 *   PE_GS_NOT_OK            EBADF   the connection was ended meanwhile: by pe_gs_quit, or by another thread that had
 *                                   found the daemon gone
 *   PE_GS_NOT_OK            other   the socket failed or (EIO) cannot be read any further; call pe_gs_quit
 *   PE_GS_BAD_PARAMETER             the flag is unknown */
pe_gs_rc_t pe_gs_dispatch(pe_gs_dispatch_flag_t dispatch_flag);

/* Changes how the daemon checks this process. Returns PE_GS_OK or PE_GS_NOT_SUPPORTED. */
pe_gs_rc_t pe_gs_change_responsiveness(const pe_gs_responsiveness_t* responsiveness);

/* Asks the daemon to dissolve a domain. Returns PE_GS_OK, PE_GS_NOT_SUPPORTED, or PE_GS_NOT_OK unless the caller is
 * root and runs the program that the daemon named as the domain's master. A caller who is not root gets PE_GS_NOT_OK
 * before the connection is looked for, so never PE_GS_NO_INIT. */
pe_gs_rc_t pe_gs_dissolve_domain(const pe_gs_domain_spec_t* domain);

/* What the daemon's greeting said. Each returns PE_GS_NOT_OK for a null pointer, PE_GS_NO_INIT without a connection,
 * and PE_GS_NOT_OK while pe_gs_setup still waits for the greeting. */
pe_gs_rc_t pe_gs_get_node_number(int* node_number);
pe_gs_rc_t pe_gs_get_limits(pe_gs_limits* limits);

/* Copies the daemon's failure-data id: exactly PE_GS_FFDC_ID_SIZE bytes, with no NUL if it fills them. The id outlasts
 * its connection until the next one. Returns PE_GS_NOT_OK when there is none. */
pe_gs_rc_t pe_gs_get_ffdc_id(char* ffdc_id);

/* The product version that the domain runs. Returns PE_GS_NO_INIT without a connection, for a null pointer too;
 * PE_GS_BAD_PARAMETER for a null pointer; PE_GS_NOT_OK until a daemon has told the version. */
pe_gs_rc_t pe_gs_get_mivo_active_version(pe_gs_mivo_version_t* version);

/* The product version on this node. Needs no connection, and clears the thread's error. */
pe_gs_rc_t pe_gs_get_mivo_installed_version(pe_gs_mivo_version_t* version);

/* Packs "2.3.4.2" as a quick_version. Missing numbers count as 0. */
uint32_t cvtMIVOVerStringToNumeric(const char* text);

/* These do nothing and return PE_GS_OK. */
pe_gs_rc_t pe_gs_query_group_list(void);
pe_gs_rc_t pe_gs_query_group_info(const char* group_name);

/* ----------------------------------------------------------------------------------------------------------------
 * Providers
 * ---------------------------------------------------------------------------------------------------------------- */

/* Asks to join a group. *provider_token is set before any callback can use it.
 * Give the n-phase, approved, rejected and announcement callbacks: a missing one is only reported here, but the process
 * is stopped with abort when a notification needs it.
 * Returns PE_GS_OK, PE_GS_BAD_PARAMETER, PE_GS_BAD_GROUP_ATTRIBUTES, PE_GS_NAME_TOO_LONG, PE_GS_NO_MEMORY, or
 * PE_GS_INVALID_GROUP or PE_GS_INVALID_SOURCE_GROUP for a name that is missing or reserved. */
pe_gs_rc_t pe_gs_join(pe_gs_token_t* provider_token, const pe_gs_proposal_info_t* proposal_info);

/* The next five propose a protocol. Besides PE_GS_OK each returns PE_GS_BAD_MEMBER_TOKEN, PE_GS_NOT_A_MEMBER until the
 * join is approved, PE_GS_COLLIDE until the last proposal or vote has ended, and PE_GS_BAD_PARAMETER for a wrong number
 * of phases or a length that is negative or beyond any message. */

/* The token is void from the leave's first notification on. */
pe_gs_rc_t pe_gs_leave(pe_gs_token_t provider_token, const pe_gs_proposal_info_t* proposal_info);

/* Also PE_GS_NOT_SUPPORTED, PE_GS_INVALID_DEACTIVATE_PHASE, PE_GS_PROVIDER_APPEARS_TWICE, and PE_GS_BAD_PARAMETER for
 * an empty list. */
pe_gs_rc_t pe_gs_expel(pe_gs_token_t provider_token, const pe_gs_proposal_info_t* proposal_info);

pe_gs_rc_t pe_gs_change_state_value(pe_gs_token_t provider_token, const pe_gs_proposal_info_t* proposal_info);

/* Also PE_GS_BAD_PARAMETER for a message above the daemon's max_provider_message_length. */
pe_gs_rc_t pe_gs_send_message(pe_gs_token_t provider_token, const pe_gs_proposal_info_t* proposal_info);

/* Also PE_GS_NOT_SUPPORTED, PE_GS_BAD_GROUP_ATTRIBUTES (PE_GS_COLLECT_VOTE_RESULT cannot be changed), and
 * PE_GS_INVALID_GROUP unless both names are null or empty. */
pe_gs_rc_t pe_gs_change_attributes(pe_gs_token_t provider_token, const pe_gs_proposal_info_t* proposal_info);

/* Answers an n-phase notification, once. The state value and the message may be null; the default vote may be
 * PE_GS_NULL_VOTE. Returns PE_GS_OK, PE_GS_BAD_MEMBER_TOKEN, PE_GS_VOTE_NOT_EXPECTED, PE_GS_BAD_PARAMETER, or
 * PE_GS_VOTE_VALUE_NOT_ALLOWED for rejecting a merge. */
pe_gs_rc_t pe_gs_vote(pe_gs_token_t provider_token, pe_gs_vote_value_t vote_value,
                      const pe_gs_state_value_t* proposed_state_value, const pe_gs_provider_message_t* provider_message,
                      pe_gs_vote_value_t default_vote_value);

/* Leaves at once, with no protocol; the token is void and its notifications are dropped.
 * Returns PE_GS_OK, PE_GS_NOT_SUPPORTED, PE_GS_BAD_MEMBER_TOKEN, or PE_GS_BACKLEVEL_PROVIDERS until the daemon has said
 * that every provider understands it. */
pe_gs_rc_t pe_gs_goodbye(pe_gs_token_t provider_token);

/* Keeps attributes beyond a callback. Release the target's two names with free; its former ones are not released, and a
 * null name stays null. Returns PE_GS_OK, or PE_GS_NO_MEMORY with the target unchanged. */
pe_gs_rc_t pe_gs_copy_group_attributes(pe_gs_group_attributes_t* target, const pe_gs_group_attributes_t* source);

/* ----------------------------------------------------------------------------------------------------------------
 * Subscribers
 * ---------------------------------------------------------------------------------------------------------------- */

/* Asks to be told about a group. *subscriber_token is set before any callback can use it.
 * Returns PE_GS_OK, PE_GS_BAD_PARAMETER, PE_GS_NAME_TOO_LONG, PE_GS_NO_MEMORY, or PE_GS_NOT_SUPPORTED when the group
 * has no such adapter information or special data. */
pe_gs_rc_t pe_gs_subscribe(pe_gs_token_t* subscriber_token, const pe_gs_proposal_info_t* proposal_info);

/* Returns PE_GS_OK or PE_GS_BAD_MEMBER_TOKEN, the latter also before the subscription's first notification. */
pe_gs_rc_t pe_gs_unsubscribe(pe_gs_token_t subscriber_token);

/* ----------------------------------------------------------------------------------------------------------------
 * Adapters
 * ---------------------------------------------------------------------------------------------------------------- */

/* The names belong to the library and last as long as the process. (If memory has run out, they last only as long as
 * the daemon's present table.) */
typedef struct {
    pe_gs_ip_addr ip_addr;
    int16_t node_number;
    const char* interface_name;
    pe_gs_provider_t gs_member_id;
    const char* gs_group_name;
    const char* hb_network_name;
    const char* hb_network_type;
    void* __reserved_1__;
    void* __reserved_2__;
} pe_gs_adapter_info;

/* Fills in the node, the interface and the network of an address; for a caller that gave pe_gs_setup a version below
 * 10, the node and the interface only. Returns PE_GS_OK; PE_GS_NO_INIT without a connection, whatever the pointers;
 * PE_GS_NOT_OK for a null pointer or before the table has come (see PE_GS_ENABLE_ADAPTER_INFO); or
 * PE_GS_ADAPTER_INFO_NOT_FOUND: for an address that is unknown or not configured, with node -1 and a null interface,
 * and from version 10 on member -1 and null network names too; for an address whose network is missing from the
 * daemon's tables, with node and interface filled in and the network names as they were. */
pe_gs_rc_t pe_gs_get_adapter_info_by_addr(const pe_gs_ip_addr* address, pe_gs_adapter_info* info);

/* The same for info->ip_addr, but a null info gives PE_GS_NOT_OK even without a connection. */
pe_gs_rc_t pe_gs_get_adapter_info(pe_gs_adapter_info* info);

/* The same, with the address, member and group as well, for a member of "allAdapterMembership" as last notified.
 * Also returns PE_GS_BAD_MEMBER_TOKEN, PE_GS_NOT_A_MEMBER, and PE_GS_NOT_OK for the token of any other group. */
pe_gs_rc_t pe_gs_get_adapter_info_by_id(pe_gs_token_t subscriber_token, const pe_gs_provider_t* id,
                                        pe_gs_adapter_info* info);

/* Only that member's address, for which the table is not needed. */
pe_gs_rc_t pe_gs_get_ipaddr_by_id(pe_gs_token_t subscriber_token, const pe_gs_provider_t* id, pe_gs_ip_addr* address);

/* ----------------------------------------------------------------------------------------------------------------
 * Messages
 *
 * The texts of catalog "pe_gs.cat", numbers 1 to 37; they belong to the library. A catalog index is -1 for the built-in
 * texts, 0 for the catalog of the process's locale and, in dqslib only, 1 to 20 for those of other locales.
 * ---------------------------------------------------------------------------------------------------------------- */

const char* getmsg_pe_gs_pegsapi(int number);                         /* in the current choice of locale */
const char* getmsg_pe_gs_pegsapi_nls(int number, const char* locale); /* in that locale */
const char* getmsg_pe_gs_pegsapi_def(int number);                     /* built in */
const char* getmsg_pe_gs_pegsapi_catidx(int number, int catalog_index);

/* -1 for "C" and "POSIX"; 0 for no name and for a locale that can have no catalog of its own. */
int find_catidx_pe_gs_pegsapi(const char* locale);

/* The current choice: "C" for the built-in texts, "" for the process's locale. Setting it returns the former one. */
const char* getcurrentlocale_pe_gs_pegsapi(void);
const char* setmsg_locale_pe_gs_pegsapi(const char* locale);

/* ----------------------------------------------------------------------------------------------------------------
 * Debugging
 *
 * The first use of the log takes its level from PE_GSDBGLVL (1 when not set) and its file from PE_GSDBGFILE, in place
 * of whatever was set before.
 * ---------------------------------------------------------------------------------------------------------------- */

/* 1 when lines of that level are written, otherwise 0. */
int pe_gs_debugging(int level);
void pe_gs_set_debug_level(int level);

/* Starts the file NAME.PID afresh. With null, or if that fails, lines go to standard error. */
void pe_gs_set_debug_file(const char* name);

/* Writes one line, as printf does; the format brings its own newline. */
void pe_gs_debug(int level, const char* format, ...);
void pe_gs_vdebugf(int level, const char* format, va_list arguments);

/* A protocol's name for the log. It lasts until the thread's next call. */
const char* pe_gs_get_protocol_name(pe_gs_request_t protocol);

/* malloc and its companions. Each writes a line in the log at level 1, but gsi_realloc only where it allocates anew,
 * for a null address; gsi_free then writes, at level 100, all that is not yet freed. */
void* gsi_malloc(size_t size);
void* gsi_calloc(size_t count, size_t size);
void* gsi_realloc(void* address, size_t size);
void gsi_free(void* address);

#ifdef __cplusplus
}
#endif

#endif
