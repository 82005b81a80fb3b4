// The shape of every public call.
#pragma once

#include "common/guards.h"
#include "security/WYN/lib/errors.h"
#include "security/WYN/lib/state.h"
#include "security/WYN/lib/trace.h"

namespace qz::wyn {

// Entry record, set-up, `body`, exit record. The thread's error stays unless `body` fails.
template <class Body, class... Arguments>
Status api_call_keeping_error(const TraceIds& ids, Body body, const Arguments&... arguments) {
    const auto run = [&]() -> Status {
        set_up_once();
        return body();
    };
    return traced(ids, run, arguments...);
}

// The same, with the thread's error cleared first.
template <class Body, class... Arguments>
Status api_call(const TraceIds& ids, Body body, const Arguments&... arguments) {
    const auto run = [&]() -> Status {
        ob_set_no_error_1();
        return body();
    };
    return api_call_keeping_error(ids, run, arguments...);
}

// Runs `body`, and handler(argument) only if the thread is cancelled in it.
template <class Body>
Status with_cleanup(void (*handler)(void*), void* argument, Body body) {
    OnExit cancelled{[=] { handler(argument); }};
    const Status status = body();
    cancelled.dismiss();
    return status;
}

}  // namespace qz::wyn
