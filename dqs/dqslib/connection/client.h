// The client record: the process's one connection, from its first byte to its end.
#pragma once

#include <cstdint>

#include "pe_gs.h"

namespace qz::groups {

// No two connections of a process have the same id, so what was begun on one never touches a later one.
enum class ConnectionId : uint64_t { none };

struct Connection {
    ConnectionId id = ConnectionId::none;
    int version = 0;

    explicit operator bool() const { return id != ConnectionId::none; }
};

struct supp_callbacks {
    pe_gs_responsiveness_cb_t responsiveness;
    pe_gs_delayed_error_cb_t delayed_error;
    pe_gs_query_cb_t query;
    pe_gs_domain_control_cb_t domain_control;
};

// Takes over a connected socket. Only the holder of the result can use it until pe_gs_initialize.
Connection pe_gs_store_init_data(const supp_callbacks& callbacks, int socket, int version);
void pe_gs_initialize(Connection connection);

// The connection that requests use, if there is one.
Connection pe_gs_initialized();
// The same, but it says so when there is none.
Connection require_connection();

// Ends the connection unless it has ended: wakes the threads that use its socket, waits until they have let go of it,
// and drops all that belonged to it. Keeps errno.
void pe_gs_deinitialize(ConnectionId connection);

// -1 once the connection has ended. The descriptor stays open while the caller holds dispatch_lock or write_lock.
int socket_of(ConnectionId connection);
inline bool has_ended(ConnectionId connection) { return socket_of(connection) < 0; }

// All null once the connection has ended.
supp_callbacks callbacks_of(ConnectionId connection);

void set_ffdc_id(const char (&id)[PE_GS_FFDC_ID_SIZE]);

}  // namespace qz::groups
