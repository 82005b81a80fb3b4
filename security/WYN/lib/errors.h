// The failures of message security.
#pragma once

#include "common/thread_error.h"
#include "security/WYN/lib/basics.h"

namespace qz::wyn {

enum class Message {
    bad_argument = 13,
    no_memory = 14,
    no_thread_key = 15,
    no_memory_for_thread_value = 16,
    thread_value_refused = 17,
    module_failed_before = 18,
    module_missing = 20,
    module_not_loaded = 21,
    module_incomplete = 22,
    invalid_key = 23,
    malformed_signature = 24,
    wrong_signature = 25,
    unknown_key_type = 26,
    no_version_after_active = 27,
    marshalled_key_too_short = 29,
    marshalled_key_invalid = 30,
    array_too_small = 31,
    key_file_missing = 32,
    key_file_denied = 33,
    key_file_no_memory = 34,
    internal_failure = 35,
    key_file_busy = 36,
    key_file_corrupt = 37,
    key_file_empty = 38,
    version_missing = 39,
    version_taken = 40,
    other_type_to_write = 41,
    other_type_to_delete = 42,
    version_to_delete_missing = 43,
    version_to_delete_active = 44,
    public_key_denied = 45,
    public_key_unreadable = 46,
    public_key_busy = 47,
    private_key_denied = 48,
    private_key_unreadable = 49,
    private_key_busy = 50,
    host_list_denied = 51,
    host_list_unreadable = 52,
    host_list_busy = 53,
    unknown_host = 54,
    cipher_failed = 77,
    schedule_failed = 78,
    malformed_cipher_buffer = 79,
};

// Records the thread's error and returns the status, even when it cannot be recorded.
template <class... Inserts>
[[gnu::cold]] Status fail(Status status, Message message, Inserts... inserts) {
    return fail_with({"qzwyn.cat", ob_mesgtbl_qzwyn_msg}, status, message, inserts...);
}

template <class T>
Status bad_argument(const char* routine, int position, T value) {
    return fail(SEC_S_ARGS_ERR, Message::bad_argument, routine, position, shown(value));
}

inline Status no_memory(const char* routine, size_t size) {
    return fail(SEC_S_MEMORY_ERR, Message::no_memory, routine, shown_size(size));
}

inline Status invalid_key(const sec_key_s& key, Status status = SEC_S_KEY_ERR) {
    return fail(status, Message::invalid_key, key.type);
}

inline Status malformed_signature(const sec_buffer_s& signature) {
    return fail(SEC_S_SIGNATURE_ERR, Message::malformed_signature, signature.length, signature.value);
}

// Tells the caller how long the array must be.
inline Status array_too_small(qz_int32_t needed, qz_int32_t& length) {
    length = needed;
    return fail(SEC_S_MEMORY_ERR, Message::array_too_small, needed);
}

inline Status internal_failure(const char* failed, int result, const char* caller) {
    return fail(SEC_S_INTERNAL_ERR, Message::internal_failure, failed, result, caller);
}

// Gives the record `size` bytes for the caller to fill, or leaves it empty.
[[nodiscard]] inline Status reserve(sec_buffer_s& buffer, size_t size, const char* routine) {
    return reserve_buffer(buffer, size) ? SEC_S_SUCCESS : no_memory(routine, size);
}

}  // namespace qz::wyn
