// Recording a failure as the thread's error. Each routine returns the code, or -1 if the thread cannot hold an error.
#pragma once

#include "qz_tr.h"

namespace qz::tr {

// The one message that has no code of its own.
constexpr int unfit_file_system_message = 35;

int set_error(int error_code, int msg_code);

// These choose the code's own message.
int set_error(int error_code);
int set_error_int(int error_code, int insert);
int set_error_str(int error_code, const char* insert);

}  // namespace qz::tr
