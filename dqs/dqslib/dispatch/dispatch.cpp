/*
 * Runs the loop behind pe_gs_dispatch: each pass reads one notification from the connection's
 * socket under dispatch_lock and hands it to the handler for its type. An empty Verdict lets the
 * loop read on, while a Stop ends it and supplies the return code and errno. If the stream has
 * ended although the connection has not been ended here, dispatch tells the groups through
 * kill_grp_info, after the last pass has let go of the lock.
 */
#include "dqs/dqslib/dispatch/dispatch.h"

#include "common/guards.h"
#include "dqs/dqslib/connection/socket.h"
#include "dqs/dqslib/groups/group_table.h"
#include "dqs/dqslib/log/debug.h"
#include "dqs/dqslib/log/messages.h"

namespace qz::groups {
namespace {

// Recognised by its value in dispatch, so a handler that stops with PE_GS_NOT_OK for another
// reason needs an error other than 0, or the groups are told that the daemon has died.
constexpr Stop daemon_has_gone{PE_GS_NOT_OK, 0};

// Counts the calls in progress over all threads, nested ones included, and serves the debug log
// only.
std::atomic<int> call_depth;

Verdict ignore(const Pass& pass, const char* report) {
    if (pass.notification->length < sizeof(pe_gs_notification_type_t)) return skip(*pass.notification);
    debug(8, report);
    return go_on;
}

Verdict handle(Pass& pass) {
    switch (pass.notification->type) {
        case PE_GS_N_PHASE_NOTIFICATION:
        case PE_GS_APPROVED_NOTIFICATION:
        case PE_GS_REJECTED_NOTIFICATION:
        case PE_GS_ANNOUNCEMENT_NOTIFICATION:
        case PE_GS_SUBSCRIPTION_NOTIFICATION: return handle_group_notification(pass);
        case PE_GS_RESPONSIVENESS_NOTIFICATION: return handle_responsiveness(pass);
        case PE_GS_DELAYED_ERROR_NOTIFICATION: return handle_delayed_error(pass);
        case PE_GS_DOMAIN_NOTIFICATION: return handle_domain_event(pass);
        case PE_GS_QUERY_NOTIFICATION: return ignore(pass, "Query notification arrived??\n");
        case PE_GS_MERGE_NOTIFICATION: return ignore(pass, "Merge notification arrived??\n");
        case ffdc_notification: return handle_ffdc_id(pass);
        case initial_setup_notification: return handle_initial_setup(pass);
        case adapter_info_notification: return handle_adapter_info(pass);
        default: return skip(*pass.notification);
    }
}

Verdict run_pass(ConnectionId connection, bool blocking, bool first) {
    // A busy daemon may never let a blocking call wait.
    cancellation_point();
    Owning dispatching{dispatch_lock};
    if (first) set_socket_blocking(socket_of(connection), false);
    if (debugging(8)) print_grp_info();

    Received received = read_sock(connection, blocking);
    // Ending a connection wakes its reader with the end of the stream, though the daemon may live. That reader has
    // lost its socket, as any later one has.
    if (received.end_of_stream() && has_ended(connection)) received.error = EBADF;
    if (received.end_of_stream()) return daemon_has_gone;
    // Without a notification the call ends. A transient error still counts as PE_GS_OK, and its
    // number reaches the caller in errno either way.
    if (!received.notification) return Stop{is_transient(received.error) ? PE_GS_OK : PE_GS_NOT_OK, received.error};
    // The handler may take the notification over and free it, so the address is noted before the
    // move and afterwards only printed.
    const void* buffer = received.notification->body().data();
    Pass pass{connection, dispatching, std::move(received.notification)};
    const Verdict verdict = handle(pass);
    debug(8, "Freeing buffer at [%x] \n", buffer);
    return verdict;
}

Stop run_passes(ConnectionId connection, pe_gs_dispatch_flag_t flag) {
    const int depth = ++call_depth;
    debug(2, "ENTER pe_gs_dispatch L=%d (dispatch_flag=%x)\n", depth, flag);
    const OnExit leave{[] { debug(2, "LEAVE pe_gs_dispatch L=%d\n", --call_depth); }};
    // The braces evaluate from left to right, so errno is read after refuse has run.
    if (flag != PE_GS_BLOCKING && flag != PE_GS_NON_BLOCKING)
        return {refuse(PE_GS_BAD_PARAMETER, Message::bad_dispatch_flag), errno};

    Verdict stop;
    for (bool first = true; !stop; first = false) stop = run_pass(connection, flag == PE_GS_BLOCKING, first);
    debug(8,
          thread_safe ? "Exit of while loop rc=%d errno=%d buffer addr[%x] thread [%x]\n"
                      : "Exit of while loop rc=%d errno=%d buffer addr[%x]\n",
          stop->rc, stop->error, nullptr, thread_id());
    return *stop;
}

}  // namespace

pe_gs_rc_t dispatch(ConnectionId connection, pe_gs_dispatch_flag_t flag) {
    const Stop stop = run_passes(connection, flag);
    if (stop == daemon_has_gone) {
        debug(3, "dispatch: disconnection detected\n");
        kill_grp_info(connection);
    }
    // Set last, because the logging and the work of kill_grp_info may change errno.
    errno = stop.error;
    return stop.rc;
}

Verdict skip(const Notification& notification) {
    printerr(static_cast<int>(Message::unknown_notification), "pe_gs_dispatch()", notification.type,
             notification.length);
    return go_on;
}

// The caller of pe_gs_dispatch finds -1 in errno, which tells this refusal from a system error.
Stop stop_for_unknown_token(pe_gs_token_t token) {
    return {refuse(PE_GS_BAD_MEMBER_TOKEN, Message::no_such_token, token), no_system_error};
}

Verdict judge_answer(Written written, const AnswerReports& reports) {
    // The next read sees that the daemon has gone.
    if (written == Written::peer_closed) debug(3, reports.peer_closed);
    if (written != Written::failed) return go_on;
    debug(3, reports.failed, errno);
    return Stop{PE_GS_NOT_OK, errno};
}

}  // namespace qz::groups

using namespace qz::groups;

extern "C" pe_gs_rc_t pe_gs_dispatch(pe_gs_dispatch_flag_t dispatch_flag) {
    if (const Connection connection = require_connection()) return dispatch(connection.id, dispatch_flag);
    errno = ENOENT;
    return PE_GS_NOT_OK;
}
