/*
 * Makes a client's stream socket to the daemon over a Unix-domain address and gives it up again.
 * The socket is bound to a file in the client directory, named after the process id, before it is
 * connected to the daemon's path. Connecting happens while the socket still blocks, and
 * non-blocking mode is set as the last step. The name of the bound file is kept in one variable
 * for the whole process, which ties the set-up to the closing: whoever closes the socket also
 * removes that file.
 */
#include "dqs/dqslib/connection/socket.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>

#include "common/guards.h"
#include "dqs/dqslib/basics.h"
#include "dqs/dqslib/connection/places.h"
#include "dqs/dqslib/log/debug.h"

namespace qz::groups {
namespace {

constexpr int send_buffer_size = 32768;
constexpr int receive_buffer_size = 65535;
constexpr mode_t client_socket_mode = S_IRUSR | S_IWUSR;
constexpr int default_reconnect_microseconds = 1000;
constexpr int most_fallback_names = 100;

// Empty while there is no such file. One connection at a time is being made or ended.
Path client_socket_name;

bool set_option(int socket, int option, int value) {
    return setsockopt(socket, SOL_SOCKET, option, &value, sizeof value) == 0;
}

// bind or connect.
bool attach(int (*call)(int, const sockaddr*, socklen_t), int socket, const Path& path) {
    sockaddr_un address{.sun_family = AF_UNIX};
    fill_field(address.sun_path, path.text);
    // The length leaves out the terminating zero. With sun_path at offset 2, a path of 20
    // characters gives 22.
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + strlen(path.text));
    return call(socket, reinterpret_cast<const sockaddr*>(&address), length) == 0;
}

// The names need not be hard to guess: bind takes none that exists.
bool bind_to_fallback_name(int socket, const Path& folder, Path& path) {
    static constexpr std::string_view alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    auto seed = static_cast<unsigned>(monotonic_now().count());
    for (int tries = 0; tries < most_fallback_names; ++tries) {
        char unique[] = "XXXXX";
        // Fills five characters and leaves the terminator, so process 123 tries names like
        // u00123_t followed by five letters or digits.
        std::generate_n(unique, sizeof unique - 1, [&] { return alphabet[rand_r(&seed) % alphabet.size()]; });
        if (!path.print("%s/u%05d_t%s", folder.text, getpid(), unique)) return false;
        debug(5, "Rebinding the client socket %s\n", path.text);
        if (attach(bind, socket, path)) return true;
        // Just a taken name is worth another draw; a missing folder or a lack of permission would
        // fail the same way each time.
        if (errno != EADDRINUSE) break;
    }
    debug(5, "Binding to %s failed (errno=%d).\n", path.text, errno);
    return false;
}

bool bind_client_socket(int socket, const Path& folder) {
    Path path;
    if (!path.print("%s/u%05d", folder.text, getpid())) return false;
    // A file left by an earlier process with the same id would make bind fail with EADDRINUSE. The
    // usual case of no such file is harmless, as the result is ignored.
    unlink(path.text);
    debug(5, "Binding the client socket %s\n", path.text);
    if (!attach(bind, socket, path)) {
        debug(5, "Binding to %s failed.\n", path.text);
        unlink(path.text);
        if (!bind_to_fallback_name(socket, folder, path)) return false;
    }
    // Recorded before the chmod, so that a failure there still lets close_supp_sock find and
    // remove the file.
    client_socket_name = path;

    debug(5, "Changing the client socket permission[euid=%d,egid]=%d to 0x%x.\n", geteuid(), getegid(),
          client_socket_mode);
    if (chmod(path.text, client_socket_mode) != 0) {
        debug(5, "Permission not changed(errno=%d).\n", errno);
        return false;
    }
    debug(5, "The client socket is successfully bound.\n");
    return true;
}

bool connect_to_daemon(int socket, const Path& path) {
    const int most_tries = number_in_environment("DQSD_CONNECT_TRIES", 1);
    const int interval = number_in_environment("DQSD_RECONNECT_INTERVAL_USECS", 0);
    for (int tries = 1; !attach(connect, socket, path); ++tries) {
        // ECONNREFUSED means that the path exists but nobody listens on it, which may pass while a
        // daemon starts. With most_tries at 3, two refusals are followed by a wait and the third
        // gives up; at 1 there is no retry.
        if (errno != ECONNREFUSED || tries >= most_tries) {
            debug(5, "Connection[euid=%d,egid=%d] to %s(fd=%d) is failed (errno=%d). ...given-up\n", geteuid(),
                  getegid(), path.text, socket, errno);
            return false;
        }
        debug(5, "Connection[euid=%d,egid=%d] to %s(fd=%d) is failed (errno=%d). retry..\n", geteuid(), getegid(),
              path.text, socket, errno);
        // Zero or a negative interval becomes 1000 microseconds, which keeps the loop from
        // spinning.
        usleep(interval > 0 ? interval : default_reconnect_microseconds);
    }
    debug(5, "Connection[euid=%d,egid=%d] to %s is succeeded with FD=%d.\n", geteuid(), getegid(), path.text, socket);
    return true;
}

}  // namespace

pe_gs_rc_t socket_init(pe_gs_descriptor_t& socket) {
    socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0) {
        perror("socket_init");
        return PE_GS_SOCK_CREATE_FAILED;
    }
    // Covers each early return below, including one after the file was bound. close_supp_sock
    // keeps errno, so the caller still sees the reason for the failure.
    OnExit undo{[&] { close_supp_sock(socket); }};
    if (!set_option(socket, SO_REUSEADDR, true) || !set_option(socket, SO_SNDBUF, send_buffer_size) ||
        !set_option(socket, SO_RCVBUF, receive_buffer_size))
        return PE_GS_SOCK_INIT_FAILED;

    Places places;
    if (const pe_gs_rc_t rc = find_places(places)) return rc;
    debug(5, "The PEGS server socket is %s\n", places.daemon.text);
    debug(5, "Client socket directory is %s\n", places.clients.text);
    if (!bind_client_socket(socket, places.clients) || !connect_to_daemon(socket, places.daemon))
        return PE_GS_CONNECT_FAILED;
    // Not earlier: a connect that cannot finish at once would fail on a non-blocking socket, and
    // connect_to_daemon retries nothing but refusals.
    set_socket_blocking(socket, false);
    undo.dismiss();
    return PE_GS_OK;
}

void close_supp_sock(int socket) {
    const KeepErrno kept;
    const Uninterrupted uninterrupted;
    close(socket);
    // Empty when the set-up failed before bind succeeded; then there is just the descriptor to
    // close.
    if (!client_socket_name.text[0]) return;
    unlink(client_socket_name.text);
    debug(8, "pe_gs_quit unlink a client_socket %s\n", client_socket_name.text);
    // Forgotten once removed, so that a later call doesn't unlink a file of the same name again.
    client_socket_name = {};
}

void set_socket_blocking(int socket, bool blocking) {
    // FIONBIO takes a pointer to an int in which nonzero means non-blocking, hence the inversion.
    int non_blocking = !blocking;
    ioctl(socket, FIONBIO, &non_blocking);
}

// Returns what poll returns: 1 when something happened, 0 when the time ran out, -1 on failure. A
// hang-up or an error on the socket also counts as 1, even if events didn't ask for it.
int wait_for_socket(int socket, short events, int milliseconds) {
    pollfd watched{.fd = socket, .events = events};
    return poll(&watched, 1, milliseconds);
}

}  // namespace qz::groups
