// Callbacks that read all they are handed and write it down as a line of text.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "pe_gs.h"

namespace qz::test {

// The lines since the last call.
std::vector<std::string> heard();

// Runs inside every callback, which then reads its notification once more and aborts if that has changed.
inline std::function<void(const std::string& line)> while_hearing;

inline pe_gs_callback_rc_t responsiveness_answer = PE_GS_CALLBACK_OK;

void hear_n_phase(const pe_gs_n_phase_notification_t* notification);
void hear_outcome(const pe_gs_approved_notification_t* notification);
void hear_announcement(const pe_gs_announcement_notification_t* notification);
void hear_subscription(const pe_gs_subscription_notification_t* notification);
void hear_delayed_error(const pe_gs_delayed_error_notification_t* notification);
void hear_domain(const pe_gs_domain_control_notification_t* notification);
pe_gs_callback_rc_t hear_responsiveness(const pe_gs_responsiveness_notification_t* notification);

}  // namespace qz::test
