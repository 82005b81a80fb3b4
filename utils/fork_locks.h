// The locks of this library that every fork holds, so that a child finds each of them free and what it guards whole.
#pragma once

#include <pthread.h>

#include "common/fork_handlers.h"

namespace qz {

namespace resources {
extern pthread_mutex_t module_init_mutex;  // over the generator's set-up
extern pthread_mutex_t UUID_mutex;         // over the generation of identifiers
}  // namespace resources

namespace node {
extern pthread_mutex_t ob_node_id_lock_mutex;  // over the node identifier's files
}  // namespace node

namespace conversion {
extern pthread_mutex_t ob_iconv_open_close_mutex;  // over every iconv_open and iconv_close of the library
}  // namespace conversion

// Their handlers, registered when the library is loaded.
extern ForkHandlers ob_fork_handlers;

// Holds one of those locks.
using ObForkHeldLock = ForkHeldLock<ob_fork_handlers>;

}  // namespace qz
