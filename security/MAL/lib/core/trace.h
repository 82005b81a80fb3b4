// The library's trace component.
#pragma once

#include "security/MAL/lib/core/messages.h"
#include "security/common/trace.h"

namespace qz::sec {

constexpr const char* trace_component = "_SEA";

enum Category : qz_uint32_t { errors, info, api, buffers, service_tokens, context_tokens, category_count };

constexpr const char* nil_string = "<nil>";
constexpr const char* empty_string = "";

extern "C" {
extern tr_detail_level_t sec__trace_detail_levels[category_count];

qz_int32_t sec__trace_unregister_qzsec();

// These return the trace call's code, or 0 when there is nothing to record.
qz_int32_t sec__trace_buffer(const sec_buffer_s* buffer);
qz_int32_t sec__trace_service_token(const void* token);
qz_int32_t sec__trace_context_token(const void* token);
}

qz_int32_t sec__trace_register_qzsec();

// The one record of a routine that has no ids of its own.
qz_int32_t sec__trace_routine_end(const char* name, Code rc, const sec_status_s* st);

inline tr_detail_level_t trace_level(Category category) { return current_level(sec__trace_detail_levels[category]); }

inline Bytes traced_or_nil(const char* text) { return bytes_with_nul(text ? text : nil_string); }

// A record that is written at any level but 0.
template <class... Values>
void trace_event(Category category, qz_uint32_t id, const Values&... values) {
    if (trace_level(category) == 0) return;
    if constexpr (sizeof...(Values) == 0) {
        tr_record_id_1(trace_component, id);
    } else {
        trace_data(trace_component, id, values...);
    }
}

template <class... Values>
void trace_api(qz_uint32_t id, qz_uint32_t data_id, const Values&... values) {
    trace_call(trace_component, sec__trace_detail_levels[api], id, data_id, values...);
}

}  // namespace qz::sec
