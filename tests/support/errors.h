// The calling thread's current error, as a test looks at it. Link with qz_ob.
#pragma once

#include <memory>
#include <string>

#include "qz_ob.h"

namespace qz::test {

struct ReleaseError {
    void operator()(ob_error_t* error) const { ob_rel_error_1(error); }
};
using HeldError = std::unique_ptr<ob_error_t, ReleaseError>;

inline HeldError current_error() {
    ob_error_t* error = nullptr;
    ob_get_error_1(&error);
    return HeldError{error};
}

// Takes over a text of the message engine.
inline std::string taken_message(char* text) {
    std::string message = text;
    ob_rel_errmsg_1(text);
    return message;
}

inline std::string message_of(const ob_error_t* error) {
    char* text = nullptr;
    ob_get_errmsg_1(error, &text);
    return taken_message(text);
}

inline int current_error_id() { return current_error()->ob_error_id; }
inline int current_message_number() { return current_error()->ob_msg_num; }
inline std::string current_message() { return message_of(current_error().get()); }

// Leaves an error with this id behind, to show whether the next call clears, keeps or replaces it.
constexpr int stale_error_id = 9999;
inline void set_stale_error() { ob_set_error_1(stale_error_id, nullptr, nullptr, 0, 0, "stale"); }

}  // namespace qz::test
