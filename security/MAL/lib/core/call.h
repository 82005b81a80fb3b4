// What the exported calls repeat: set-up, the entry and exit records, and the status record.
#pragma once

#include <bit>

#include "security/MAL/lib/core/state.h"
#include "security/MAL/lib/core/trace.h"

namespace qz::sec {

// How a call reports that it was given no status record.
enum class NoStatus {
    bad_parameter,      // as parameter 1, with an exit record
    invalid_arguments,  // without a position, and without an exit record
};

struct Call {
    const char* name;
    qz_uint32_t entry_id;  // the next id is that of the entry record with data
    NoStatus no_status = NoStatus::bad_parameter;

    // The next two ids are those of the exit record with the result, and with the status record too.
    constexpr qz_uint32_t exit_id() const { return entry_id + 3; }
};

namespace calls {
constexpr Call start{"sec_start", 11};
constexpr Call end{"sec_end", 17};
constexpr Call setup_socket{"sec_setup_socket", 23};
constexpr Call end_context{"sec_end_context", 28};
constexpr Call get_auth_methods{"sec_get_auth_methods", 34};
constexpr Call start_sec_context{"sec_start_sec_context", 39};
constexpr Call complete_sec_context{"sec_complete_sec_context", 45};
constexpr Call get_ctx_attribute{"sec_get_ctx_attribute", 51};
constexpr Call prepare_data{"sec_prepare_data", 57, NoStatus::invalid_arguments};
constexpr Call process_data{"sec_process_data", 63, NoStatus::invalid_arguments};
constexpr Call create_mech_buffer{"sec_create_mech_buffer", 69};
constexpr Call add_imposed_mechs{"sec_add_imposed_mechs", 74};
constexpr Call set_imposed_mechs{"sec_set_imposed_mechs", 79};
constexpr Call sign_data_v{"sec_sign_data_v", 87};
constexpr Call verify_data_v{"sec_verify_data_v", 93};
constexpr Call reconcile_auth_methods{"sec_reconcile_auth_methods", 99};
constexpr Call login_as_service{"sec_login_as_service", 104, NoStatus::invalid_arguments};
constexpr Call login_as_user{"sec_login_as_user", 110, NoStatus::invalid_arguments};
constexpr Call renew_identity{"sec_renew_identity", 116, NoStatus::invalid_arguments};
constexpr Call receive_sec_context{"sec_receive_sec_context", 122, NoStatus::invalid_arguments};
constexpr Call get_client_identity{"sec_get_client_identity", 128};
constexpr Call create_cidb{"sec_create_cidb", 134};
constexpr Call create_id_context{"sec_create_id_context", 140};
constexpr Call get_client_groups{"sec_get_client_groups", 146};
constexpr Call user_valid{"sec_user_valid", 151};
}  // namespace calls

template <class... Arguments>
void enter(const Call& call, const Arguments&... arguments) {
    initialise();
    trace_api(call.entry_id, call.entry_id + 1, arguments...);
}

inline Code leave(const Call& call, Code rc, const sec_status_s* st = nullptr) {
    if (trace_level(api) == 0) return rc;
    const qz_uint32_t id = call.exit_id();
    if (st) {
        trace_api(id, id + 2, rc, st->maj_stat, st->min_stat, st->mech_code, bytes_with_nul(st->desc));
    } else {
        trace_api(id, id + 1, rc);
    }
    return rc;
}

// `arguments` are what the entry record shows.
template <class Body, class... Arguments>
Code api_call(const Call& call, Body body, const Arguments&... arguments) {
    enter(call, arguments...);
    return leave(call, body());
}

// The same for a call whose first argument is a status record. The body finds that present and zero-filled.
template <class Body, class... Arguments>
Code status_call(const Call& call, sec_status_t st, Body body, const Arguments&... arguments) {
    enter(call, st, arguments...);
    if (!st && call.no_status == NoStatus::invalid_arguments) return invalid_arguments(call.name);
    if (!st) return leave(call, bad_parameter(call.name, 1));
    *st = {};
    return leave(call, body(), st);
}

constexpr bool has_exactly_one(qz_uint32_t flags, qz_uint32_t choices) { return std::has_single_bit(flags & choices); }

}  // namespace qz::sec
