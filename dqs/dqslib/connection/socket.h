// The socket to the daemon, and the file that is its name.
#pragma once

#include <cerrno>

#include "pe_gs.h"

namespace qz::groups {

// Finds the daemon and connects to it. A failure leaves no descriptor and no file, and its reason in errno.
pe_gs_rc_t socket_init(pe_gs_descriptor_t& socket);

// Closes what socket_init made and removes its file. Keeps errno.
void close_supp_sock(int socket);

void set_socket_blocking(int socket, bool blocking);

constexpr int no_time_limit = -1;

// poll for one descriptor.
int wait_for_socket(int socket, short events, int milliseconds);

// Whether reading or writing is worth trying again.
constexpr bool is_transient(int error) { return error == EAGAIN || error == ENOBUFS || error == ENOMEM; }

}  // namespace qz::groups
