// The library's messages, and how a failure is recorded.
#pragma once

#include "common/thread_error.h"
#include "qz_sec.h"
#include "security/common/arguments.h"

namespace qz::sec {

// A SEC_S_ status.
using Code = qz_int32_t;

// The rows of ob_mesgtbl_qzsec_msg that the library records, with their inserts.
enum class Message {
    invalid_arguments = 3,  // routine
    invalid_token = 4,
    no_memory = 5,
    corrupt_buffer = 6,
    invalid_mechanism = 7,
    invalid_version = 8,
    socket_failed = 9,
    not_authenticated = 11,
    client_unauthenticated = 20,
    forced_unauthenticated = 21,
    bad_configuration = 23,
    routine_missing = 24,
    needs_authentication = 26,
    internal_error = 27,
    no_token_to_continue = 28,
    no_token_for_peer = 29,
    too_many_steps = 30,  // mnemonic
    empty_input = 31,
    mechanism_mismatch = 32,
    declined_too_late = 33,
    unauthenticated_refused = 34,
    bad_acl_argument = 35,   // routine, position, value
    allocation_failed = 36,  // routine, size
    duplicate_entry = 37,
    no_such_entry = 39,  // mechanism, identity
    corrupt_acl = 42,
    not_a_des_key = 43,
    crypto_failed = 44,
    invalid_signature = 45,
    wrong_key = 46,
    wrong_digest = 47,
    plugin_not_found = 48,     // path, errno
    plugin_not_loaded = 49,    // path, errno, the loader's text
    plugin_without_init = 50,  // the same
    bad_parameter = 51,        // routine, position, value
    invalid_context = 52,
    needs_security_context = 53,
    needs_identity_context = 54,
    area_too_small = 55,  // size
    no_privilege_set = 56,
    needs_one_source = 57,
    empty_client_name = 58,  // mechanism
    no_mechanism_identity = 59,
    conflicting_map_flags = 60,
    identity_mechanism_unknown = 61,  // mechanism
    context_without_mechanism = 62,
    identity_without_name = 63,  // mechanism
    putenv_failed = 64,
    variable_name_too_long = 65,   // variable
    variable_value_too_long = 66,  // variable
    mnemonic_too_long = 67,        // mnemonic
    inner_call_failed = 68,        // routine, its code, its caller
    conversion_failed = 70,
    unknown_mnemonic = 71,    // mnemonic
    piece_without_base = 72,  // index
    no_typed_id = 73,
    empty_signature = 74,
    same_priority = 75,   // mnemonic and code of both records, priority
    same_mechanism = 76,  // mnemonic and code of both records
    unauthenticated_forbidden = 77,
    foreign_identity = 78,  // mechanism, 64-bit node identifier
};

constexpr MessageSet messages{"qzsec.cat", ob_mesgtbl_qzsec_msg};

// Records the thread's error and returns `code`, even when nothing could be recorded.
template <class... Inserts>
Code fail(Code code, Message message, Inserts... inserts) {
    return fail_with(messages, code, message, inserts...);
}

inline Code no_memory() { return fail(SEC_S_MEMORY_ERR, Message::no_memory); }
inline Code no_memory(const char* routine, size_t size) {
    return fail(SEC_S_MEMORY_ERR, Message::allocation_failed, routine, shown_size(size));
}
inline Code invalid_arguments(const char* routine) { return fail(SEC_S_ARGS_ERR, Message::invalid_arguments, routine); }
inline Code invalid_token() { return fail(SEC_S_TOKEN_ERR, Message::invalid_token); }
inline Code corrupt_buffer() { return fail(SEC_S_BUFFER_ERR, Message::corrupt_buffer); }
inline Code invalid_mechanism() { return fail(SEC_S_MECH_ERR, Message::invalid_mechanism); }
inline Code internal_error() { return fail(SEC_S_INTERNAL_ERR, Message::internal_error); }

template <class Value = std::nullptr_t>
Code bad_parameter(const char* routine, int position, Value value = {}) {
    return fail(SEC_S_ARGS_ERR, Message::bad_parameter, routine, position, shown(value));
}

}  // namespace qz::sec
