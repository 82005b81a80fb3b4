// pe_gs_setup: its checks, the first message, and the wait for the daemon's greeting.

#include <unistd.h>

#include "common/guards.h"
#include "dqs/dqslib/adapters/adapter_table.h"
#include "dqs/dqslib/connection/node.h"
#include "dqs/dqslib/connection/socket.h"
#include "dqs/dqslib/connection/versions.h"
#include "dqs/dqslib/dispatch/dispatch.h"
#include "dqs/dqslib/requests/request.h"

int pe_gs_library_version = PE_GS_INTERFACE_VERSION;
int pe_gs_compiled_version = PE_GS_INTERFACE_VERSION;
int pe_gs_runtime_version = PE_GS_INTERFACE_VERSION;

namespace qz::groups {
namespace {

constexpr uint32_t check_protocol_mask = 0xffff;
constexpr int default_wait_seconds = 120;
constexpr size_t init_padding = 9;

struct Options {
    int compiled_version;
    pe_gs_socket_ctrl_t socket_control;
    pe_gs_responsiveness_t responsiveness;
    const char* deactivate_script;
    supp_callbacks callbacks;
};

bool is_inside_setup;  // under setup_lock

int runtime_version_for(int compiled) { return std::min(compiled, pe_gs_library_version); }

void store_versions(int compiled) {
    std::atomic_ref{pe_gs_compiled_version} = compiled;
    std::atomic_ref{pe_gs_runtime_version} = runtime_version_for(compiled);
}

// The versions say how long the caller's records are, so those of a live or starting connection must stand.
void store_versions_if_idle(int compiled) {
    const Locked locked{setup_lock};
    if (!is_inside_setup && !pe_gs_initialized()) store_versions(compiled);
}

// Returns the former mark.
bool mark_setup(bool running) {
    const Locked locked{setup_lock};
    return std::exchange(is_inside_setup, running);
}

pe_gs_rc_t check_socket_control(const Options& options) {
    debug(6, "    socket_control=%x\n", options.socket_control);
    pe_gs_socket_ctrl_t allowed = PE_GS_SOCKET_MASK;
    if (geteuid() == 0 && options.callbacks.domain_control) allowed |= PE_GS_IMMEDIATE_DOMAIN_CONTROL;
    if (options.socket_control & ~allowed) return refuse(PE_GS_BAD_PARAMETER, Message::bad_socket_control);
    if (options.socket_control & PE_GS_SOCKET_SIGNAL)
        return refuse(PE_GS_NOT_SUPPORTED, Message::not_supported, "pe_gs_socket_ctrl_t option PE_GS_SOCKET_SIGNAL");
    return PE_GS_OK;
}

void describe(const Options& options) {
    const auto& [type, interval, time_limit, counter, counter_length] = options.responsiveness;
    debug(6, "    responsiveness type=%x interval=%d time_limit=%d counter=%x/%d\n", type, interval, time_limit,
          counter, counter_length);
    debug(6, "    deactivate_script=%s\n", or_empty(options.deactivate_script));
    const auto& [responsiveness, delayed_error, query, domain_control] = options.callbacks;
    debug(6, "    callbacks responsiveness=%x delayed_error=%x query=%x domain_control=%x\n", responsiveness,
          delayed_error, query, domain_control);
}

pe_gs_rc_t check_callbacks(const Options& options) {
    if (!options.callbacks.delayed_error) return refuse(PE_GS_BAD_PARAMETER, Message::no_delayed_error_callback);
    const uint32_t protocol = options.responsiveness.gs_responsiveness_type & check_protocol_mask;
    if (protocol != PE_GS_NO_RESPONSIVENESS && !options.callbacks.responsiveness)
        return refuse(PE_GS_BAD_PARAMETER, Message::no_responsiveness_callback);
    if (protocol == PE_GS_COUNTER_RESPONSIVENESS)
        return refuse(PE_GS_NOT_SUPPORTED, Message::not_supported,
                      "Responsiveness option PE_GS_COUNTER_RESPONSIVENESS");
    if (protocol > PE_GS_PING_RESPONSIVENESS)
        return refuse(PE_GS_BAD_PARAMETER, Message::not_supported, "Bad responsiveness type given");
    return check_responsiveness_actions(options.responsiveness);
}

pe_gs_rc_t send_init(Connection connection, const Options& options, std::string_view directory) {
    pe_gs_responsiveness_t responsiveness = options.responsiveness;
    responsiveness.gs_counter_location = nullptr;
    responsiveness.gs_counter_length = 0;
    const char* script = options.deactivate_script;
    const Bytes script_with_nul = script ? bytes_with_nul(script) : Bytes{};
    const dqs_init_msg init{.pid = getpid(),
                            .responsiveness = copy_responsiveness_to_transfer(responsiveness),
                            .deactivate_script_len = static_cast<int32_t>(script_with_nul.size()),
                            .supp_version = connection.version,
                            .supp_euid = geteuid(),
                            .supp_egid = getegid(),
                            .supp_cwd_len = static_cast<int32_t>(directory.size()),
                            .sock_ctrl = options.socket_control};
    return send_request(connection, DQS_INIT_MSG,
                        {init, script_with_nul, bytes_of(directory), '\0', padding<init_padding>});
}

pe_gs_rc_t get_node_number_and_adapter_info_from_daemon(ConnectionId connection, pe_gs_socket_ctrl_t socket_control) {
    using std::chrono::milliseconds;
    const std::chrono::seconds limit{number_in_environment("PEGS_NODE_MSG_WAIT_TIMER", default_wait_seconds)};
    const Microseconds start = monotonic_now();
    for (;;) {
        if (const pe_gs_rc_t rc = dispatch(connection, PE_GS_NON_BLOCKING)) return rc;

        // Keeps another dispatching thread from taking the greeting between the look and the wait.
        const Owning dispatching{dispatch_lock};
        if (got_initial_setup() && (!(socket_control & PE_GS_ENABLE_ADAPTER_INFO) || got_adapter_info()))
            return PE_GS_OK;
        const auto left = std::chrono::ceil<milliseconds>(limit - (monotonic_now() - start)).count();
        if (limit.count() <= 0) {
            wait_for_daemon(connection, no_time_limit);
        } else if (left > 0) {
            wait_for_daemon(connection, static_cast<int>(std::min<int64_t>(left, INT_MAX)));
        } else {
            debug(9, "get_node_..._info_from_daemon(): timeout.\n");
            return PE_GS_NOT_OK;
        }
    }
}

pe_gs_rc_t connect(const Options& options, pe_gs_descriptor_t& descriptor) {
    // The socket's number is free again after a failure, and the next file opened may take it.
    descriptor = -1;
    const Owned<char> directory{getcwd(nullptr, 0)};
    if (!directory && errno == ENOMEM) return refuse(PE_GS_NO_MEMORY, Message::no_memory);
    if (!directory) return refuse(PE_GS_NOT_OK, Message::no_working_directory);
    debug(6, "Current working directory: %s\n", directory.get());

    pe_gs_descriptor_t socket;
    if (const pe_gs_rc_t rc = socket_init(socket)) return rc;
    const Connection connection = pe_gs_store_init_data(options.callbacks, socket, runtime_version());
    OnExit undo{[&] {
        pe_gs_deinitialize(connection.id);
        descriptor = -1;
    }};
    descriptor = socket;

    if (const pe_gs_rc_t rc = send_init(connection, options, directory.get())) return rc;
    pe_gs_initialize(connection);
    if (const pe_gs_rc_t rc = get_node_number_and_adapter_info_from_daemon(connection.id, options.socket_control))
        return rc;
    undo.dismiss();
    dump_adapter_table();
    return PE_GS_OK;
}

pe_gs_rc_t pe_gs_setup_do(const Options& options, pe_gs_descriptor_t& descriptor) {
    debug(5, "pe_gs_setup() called\n");
    debug(6, " library-version=%d compiled-version=%d runtime-version=%d\n", pe_gs_library_version,
          options.compiled_version, runtime_version_for(options.compiled_version));
    if (const pe_gs_rc_t rc = check_socket_control(options)) return rc;
    describe(options);
    if (pe_gs_initialized()) return refuse(PE_GS_EXISTS, Message::already_initialized);
    // Once more, since the former connection may have ended only just now.
    store_versions(options.compiled_version);
    if (const pe_gs_rc_t rc = check_callbacks(options)) return rc;
    return connect(options, descriptor);
}

}  // namespace
}  // namespace qz::groups

using namespace qz;
using namespace qz::groups;

extern "C" pe_gs_rc_t pe_gs_setup(int compiled_version, int argcount, pe_gs_descriptor_t* descriptor,
                                  pe_gs_socket_ctrl_t socket_control, const pe_gs_responsiveness_t* responsiveness,
                                  const char* deactivate_script, pe_gs_responsiveness_cb_t responsiveness_callback,
                                  pe_gs_delayed_error_cb_t delayed_error_callback, pe_gs_query_cb_t query_callback,
                                  ...) {
    store_versions_if_idle(compiled_version);
    const int version = runtime_version_for(compiled_version);
    if (version < since::first_version || version > PE_GS_INTERFACE_VERSION)
        return refuse(PE_GS_NOT_SUPPORTED, Message::unsupported_version);
    if (argcount < PE_GS_SETUP_ARGS) return refuse(PE_GS_BAD_PARAMETER, Message::no_responsiveness_callback);

    supp_callbacks callbacks{responsiveness_callback, delayed_error_callback, query_callback};
    if (argcount >= PE_GS_SETUP_ARGS_WITH_DOMAIN_CONTROL) {
        va_list more;
        va_start(more, query_callback);
        callbacks.domain_control = va_arg(more, pe_gs_domain_control_cb_t);
        va_end(more);
    }
    if (!descriptor || !responsiveness) return PE_GS_BAD_PARAMETER;

    describe_locks();
    if (mark_setup(true)) return refuse(PE_GS_EXISTS, Message::already_initialized);
    const OnExit unmark{[] { mark_setup(false); }};
    return pe_gs_setup_do({compiled_version, socket_control, *responsiveness, deactivate_script, callbacks},
                          *descriptor);
}
