// The failures of host authentication and of the pieces of a typed key file.
#pragma once

#include "common/thread_error.h"
#include "qz_zuv.h"
#include "security/WYN/lib/basics.h"

namespace qz::zuv {

using wyn::Status;

enum class Message {
    bad_argument = 10,
    no_memory = 11,
    internal_failure = 12,
    code_set_unsupported = 14,
    converter_unavailable = 15,
    not_convertible = 16,
    file_inaccessible = 17,
    host_list_corrupt = 18,
    no_space = 19,
    lock_timeout = 37,
    host_list_misconfigured = 45,
    key_file_corrupt = 55,
    no_space_for_key = 56,
    key_folder_missing = 57,
    key_folder_denied = 58,
    unknown_host = 60,
};

// Records the thread's error. Returns the status, or -1 when it cannot be recorded.
template <class... Inserts>
[[gnu::cold]] Status fail(Status status, Message message, Inserts... inserts) {
    return record_error({"qzzuv.cat", ob_mesgtbl_qzzuv_msg}, status, message, inserts...);
}

// A routine as its failures name it, with the status that it gives a bad argument.
struct Routine {
    const char* name;
    Status for_bad_argument;

    template <class T>
    Status bad_argument(int position, T value) const {
        return fail(for_bad_argument, Message::bad_argument, name, position, shown(value));
    }
};

constexpr Routine public_call(const char* name) { return {name, SEC_S_ARGS_ERR}; }
constexpr Routine internal_routine(const char* name) { return {name, SEC_S_INTERNAL_ERR}; }

// A place that can take a result without losing an earlier one.
template <class T>
bool is_vacant(T* const* place) {
    return place && !*place;
}

inline Status no_memory(const char* routine, int64_t size) {
    return fail(SEC_S_MEMORY_ERR, Message::no_memory, routine, shown_size(size));
}

inline Status internal_failure(const char* failed, int result, const char* caller) {
    return fail(SEC_S_INTERNAL_ERR, Message::internal_failure, failed, result, caller);
}

// Gives the record `size` zero bytes, or leaves it empty.
[[nodiscard]] inline Status reserve(sec_buffer_s& buffer, int64_t size, const char* routine) {
    return allocate_buffer(buffer, static_cast<size_t>(size)) ? SEC_S_SUCCESS : no_memory(routine, size);
}

}  // namespace qz::zuv
