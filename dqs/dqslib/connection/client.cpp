#include "dqs/dqslib/connection/client.h"

#include <sys/socket.h>

#include "common/guards.h"
#include "dqs/dqslib/adapters/adapter_table.h"
#include "dqs/dqslib/connection/node.h"
#include "dqs/dqslib/connection/socket.h"
#include "dqs/dqslib/groups/group_table.h"
#include "dqs/dqslib/log/debug.h"
#include "dqs/dqslib/log/messages.h"
#include "dqs/dqslib/wire/framing.h"

namespace qz::groups {
namespace {

// Written under supp_lock. The first two are needed for every message and are read without it.
struct supp_info {
    std::atomic<ConnectionId> id = ConnectionId::none;
    std::atomic<pe_gs_descriptor_t> sock_fd = -1;
    uint64_t connections_made = 0;
    supp_callbacks callbacks{};
    bool ffdc_id_available = false;
    char ffdc_id[PE_GS_FFDC_ID_SIZE]{};
};

supp_info supplicant;

Connection init_value;  // under init_lock

// From here on the connection counts as ended. Returns its socket, or -1 if it had ended before.
int withdraw(ConnectionId connection) {
    const Locked locked{supp_lock};
    if (supplicant.id != connection) return -1;
    supplicant.id = ConnectionId::none;
    return supplicant.sock_fd.exchange(-1);
}

}  // namespace

Connection pe_gs_store_init_data(const supp_callbacks& callbacks, int socket, int version) {
    const Locked locked{supp_lock};
    supplicant.callbacks = callbacks;
    supplicant.sock_fd = socket;
    supplicant.id = ConnectionId{++supplicant.connections_made};
    return {supplicant.id, version};
}

void pe_gs_initialize(Connection connection) {
    const Locked initializing{init_lock};
    init_value = connection;
    debug_thread(4, "Thread id=[%x] setting daemon_dead_value to OFF.\n");
    const Locked locked{supp_lock};
    supplicant.ffdc_id_available = false;
}

Connection pe_gs_initialized() {
    const Locked locked{init_lock};
    return init_value;
}

Connection require_connection() {
    const Connection connection = pe_gs_initialized();
    if (!connection) complain(Message::not_initialized);
    return connection;
}

void pe_gs_deinitialize(ConnectionId connection) {
    const KeepErrno kept;
    const Uninterrupted uninterrupted;
    const Locked ending{init_lock};
    const int socket = withdraw(connection);
    if (socket < 0) return;
    init_value = {};

    shutdown(socket, SHUT_RDWR);
    const Owning no_reader{dispatch_lock};
    {
        const Owning no_writer{write_lock};
        close_supp_sock(socket);
    }
    deinit_partial_msg_buffer();
    free_all_groups();
    forget_initial_setup();
    forget_adapters();
}

int socket_of(ConnectionId connection) {
    // In this order, so that the socket cannot be a later connection's.
    const int socket = supplicant.sock_fd;
    return supplicant.id == connection ? socket : -1;
}

supp_callbacks callbacks_of(ConnectionId connection) {
    const Locked locked{supp_lock};
    return supplicant.id == connection ? supplicant.callbacks : supp_callbacks{};
}

void set_ffdc_id(const char (&id)[PE_GS_FFDC_ID_SIZE]) {
    const Locked locked{supp_lock};
    store(supplicant.ffdc_id, id);
    supplicant.ffdc_id_available = true;
}

}  // namespace qz::groups

using namespace qz;
using namespace qz::groups;

extern "C" pe_gs_rc_t pe_gs_get_ffdc_id(char* id) {
    if (!id) return PE_GS_BAD_PARAMETER;
    const Locked locked{supp_lock};
    if (!supplicant.ffdc_id_available) return PE_GS_NOT_OK;
    store(id, supplicant.ffdc_id);
    return PE_GS_OK;
}

extern "C" pe_gs_rc_t pe_gs_quit() {
    if (const Connection connection = pe_gs_initialized()) pe_gs_deinitialize(connection.id);
    return PE_GS_OK;
}
