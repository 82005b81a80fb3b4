// group-daemon SOCKET
//
// Serves until it is killed. The socket appears once it accepts connections.

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <list>
#include <vector>

#include "platform/group_daemon/daemon.h"

namespace qz::group_daemon {
namespace {

// Runs the daemon in a single thread: run waits in poll, lets serve move bytes between each
// client's socket and its buffers, and then accepts a newcomer. handle_whole_requests cuts the
// inbox into requests for handle_request, whose answers lie in the outboxes until a later turn
// sends them. A closed connection or a senseless request ends in handle_death and the removal of
// the client.
File listen_at(const std::string& path) {
    const std::string early_path = path + "~";
    sockaddr_un address{.sun_family = AF_UNIX};
    // For perror in main, in case the path does not fit with its suffix and a NUL.
    errno = ENAMETOOLONG;
    if (early_path.size() >= sizeof address.sun_path) return {};
    early_path.copy(address.sun_path, early_path.size());
    unlink(address.sun_path);

    File listener{socket(AF_UNIX, SOCK_STREAM, 0)};
    const bool listening = listener &&
                           bind(listener.fd(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                           listen(listener.fd(), SOMAXCONN) == 0 && rename(address.sun_path, path.c_str()) == 0;
    return listening ? std::move(listener) : File{};
}

bool handle_whole_requests(Client& client) {
    for (;;) {
        ByteReader in{bytes_of(client.inbox)};
        const auto type = in.native<uint16_t>();
        uint32_t length = in.native<uint16_t>();
        // The first request has its length in 16 bits; later ones have 32 bits after that field,
        // whose value is then ignored.
        if (client.greeted) length = in.native<uint32_t>();
        const Bytes body = in.take(length);
        if (!in.ok()) return true;
        if (!handle_request(client, type, body)) return false;
        // Not before the request is handled, as the body lies in the inbox.
        client.inbox.erase(0, in.offset());
    }
}

// False when the client has gone or must go.
bool serve(Client& client) {
    const ssize_t sent = send(client.socket.fd(), client.outbox.data(), client.outbox.size(), MSG_NOSIGNAL);
    if (sent > 0) client.outbox.erase(0, sent);

    char buffer[BUFSIZ];
    const ssize_t got = recv(client.socket.fd(), buffer, sizeof buffer, 0);
    // Each turn serves every client, ready or not, so EAGAIN only means that nothing has come;
    // zero means that the peer has closed.
    if (got <= 0) return got < 0 && errno == EAGAIN;
    client.inbox.append(buffer, got);
    return handle_whole_requests(client);
}

[[noreturn]] void run(const File& listener) {
    // A list, since the groups keep pointers to the clients, which must not move.
    std::list<Client> clients;
    for (;;) {
        std::vector<pollfd> watched{{listener.fd(), POLLIN}};
        for (const Client& client : clients)
            watched.push_back({client.socket.fd(), short(client.outbox.empty() ? POLLIN : POLLIN | POLLOUT)});
        poll(watched.data(), watched.size(), -1);

        for (auto client = clients.begin(); client != clients.end();) {
            const bool alive = serve(*client);
            if (!alive) handle_death(*client);
            client = alive ? std::next(client) : clients.erase(client);
        }
        if (!watched.front().revents) continue;
        if (File socket{accept4(listener.fd(), nullptr, nullptr, SOCK_NONBLOCK)})
            clients.push_back({std::move(socket)});
    }
}

}  // namespace
}  // namespace qz::group_daemon

int main(int argc, char** argv) {
    if (argc != 2) {
        fputs("usage: group-daemon SOCKET\n", stderr);
        return 2;
    }
    if (const qz::File listener = qz::group_daemon::listen_at(argv[1])) qz::group_daemon::run(listener);
    perror(argv[1]);
    return 1;
}
