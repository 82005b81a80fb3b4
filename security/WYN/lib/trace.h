// The trace records of message security.
#pragma once

#include "common/text.h"
#include "qz_wyn.h"
#include "security/WYN/lib/trace_ids.h"
#include "security/common/trace.h"

namespace qz::wyn {

constexpr char trace_component[] = "_SEM";
constexpr qz_uint32_t api_category = 2;

// Registers the component at the first call, and leaves the thread's error as it is.
void register_trace_once();

inline const tr_detail_level_t& api_level() { return wyn__trace_detail_levels[api_category]; }

template <class... Arguments>
void trace_entry(const TraceIds& ids, const Arguments&... arguments) {
    register_trace_once();
    trace_call(trace_component, api_level(), ids.entry, ids.entry_data, arguments...);
}

template <class... Results>
void trace_exit(const TraceIds& ids, const Results&... results) {
    trace_call(trace_component, api_level(), ids.exit, ids.exit_data, results...);
}

// Runs `body` between an entry record of the arguments and an exit record of its status.
template <class Body, class... Arguments>
qz_int32_t traced(const TraceIds& ids, Body body, const Arguments&... arguments) {
    trace_entry(ids, arguments...);
    const qz_int32_t status = body();
    trace_exit(ids, status);
    return status;
}

// A further record that only level 8 adds.
template <class Value>
void trace_detail(qz_uint32_t id, const Value& value) {
    if (current_level(api_level()) == trace_with_data) trace_data(trace_component, id, value);
}

// The record that names the file or host of a call.
inline void trace_name(qz_uint32_t id, const char* name, const char* for_none) {
    trace_detail(id, bytes_with_nul(text_or(name, for_none)));
}

}  // namespace qz::wyn
