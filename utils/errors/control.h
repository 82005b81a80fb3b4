// The hidden record around each error object.
#pragma once

#include <pthread.h>

#include <cstddef>

#include "qz_ob.h"

namespace qz::errors {

enum ControlFlag : unsigned {
    owns_copies = 1,  // of its inserts, and of its texts, which follow the record in its allocation
    is_static = 2,    // never counted, locked or freed
};

// A count that has overflowed stays at this value, and its object is never freed.
constexpr int uncounted = -1;

struct ob_error_ctrl_t {
    pthread_mutex_t ob_error_mutex;  // over the two counts; nothing else ever changes
    int ob_error_intref;             // threads whose current error this is
    int ob_error_extref;             // holds of callers
    unsigned ob_error_flags;
    ob_error_t ob_error;
};

inline ob_error_ctrl_t& control_of(ob_error_t& error) {
    return *reinterpret_cast<ob_error_ctrl_t*>(reinterpret_cast<char*>(&error) - offsetof(ob_error_ctrl_t, ob_error));
}

}  // namespace qz::errors
