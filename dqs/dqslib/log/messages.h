// Catalog messages.
#pragma once

#include "pe_gs.h"

namespace qz::groups {

enum class Message : int {
    already_initialized = 1,
    no_responsiveness_callback,
    no_delayed_error_callback,
    no_responsiveness_counter,
    not_initialized,
    no_memory,
    no_merge_callback,
    bad_batch_control,
    bad_phases,
    bad_source_phases,
    bad_group_default_vote,
    group_name_too_long,
    unknown_notification,
    no_such_token,
    vote_not_expected,
    bad_socket_control,
    bad_dispatch_flag,
    bad_vote,
    bad_default_vote,
    bad_subscription_control,
    not_supported,
    group_not_allowed,
    source_not_allowed,
    source_name_too_long,
    bad_deactivate_phase,
    no_working_directory,
    nobody_to_expel,
    provider_twice,
    unsupported_version,
    goodbye_not_supported,
    backlevel_providers,
    no_subscription_callback,
    no_n_phase_callback,
    no_approved_callback,
    no_rejected_callback,
    no_announcement_callback,
    no_cluster_info,
};

// Prints a message to standard error or the debug log. Keeps errno and is no cancellation point; so does the next.
void printerr(int number, ...);

const char* get_my_program_name();

// Prints a message with the program's name as its first insert.
template <class... Inserts>
void complain(Message message, Inserts... inserts) {
    printerr(static_cast<int>(message), get_my_program_name(), inserts...);
}

template <class... Inserts>
[[nodiscard]] pe_gs_rc_t refuse(pe_gs_rc_t rc, Message message, Inserts... inserts) {
    complain(message, inserts...);
    return rc;
}

}  // namespace qz::groups
