/*
 * Sends one request to the daemon as a header followed by the pieces of its body. write_sock
 * measures the body, picks the header's size and lists everything as iovecs; _write_sock_data then
 * alternates between sending and waiting for room until the list is empty. The write lock is held
 * throughout, waits included, so requests from different threads cannot mix on the stream. The
 * outcome is a Written value, with errno giving the reason for a failure.
 */
#include <poll.h>
#include <sys/socket.h>

#include "common/file.h"
#include "dqs/dqslib/connection/socket.h"
#include "dqs/dqslib/log/debug.h"
#include "dqs/dqslib/wire/framing.h"

namespace qz::groups {
namespace {

// The header and the pieces of the longest request, an expel.
constexpr size_t most_pieces = 8;

// The cast is needed because iov_base is not const, though sendmsg only reads. The iovec borrows
// the piece's bytes, which must last until the send is over.
iovec as_iovec(const Piece& piece) { return {const_cast<uint8_t*>(piece.bytes.data()), piece.bytes.size()}; }

std::span<iovec> rest_after(std::span<iovec> pieces, size_t written) {
    // With pieces of 12, 100 and 50 bytes and 40 written, the first is dropped and the second
    // loses 28, leaving 72 and 50. The >= also drops a piece that is exactly used up; otherwise an
    // empty rest would be sent, and its result of 0 taken for a closed peer.
    for (; !pieces.empty() && written >= pieces.front().iov_len; pieces = pieces.subspan(1))
        written -= pieces.front().iov_len;
    if (!pieces.empty()) {
        pieces.front().iov_base = static_cast<uint8_t*>(pieces.front().iov_base) + written;
        pieces.front().iov_len -= written;
    }
    return pieces;
}

// A cancellation within the system call would hide how much has gone out.
ssize_t send_some(int fd, std::span<iovec> pieces) {
    const msghdr message{.msg_iov = pieces.data(), .msg_iovlen = pieces.size()};
    const Uninterrupted uninterrupted;
    // MSG_NOSIGNAL turns a SIGPIPE into EPIPE. MSG_DONTWAIT makes a full socket return at once, so
    // that the waiting happens in wait_for_room, where a cancellation can be handled.
    return despite_signals([&] { return sendmsg(fd, &message, MSG_NOSIGNAL | MSG_DONTWAIT); });
}

void wait_for_room(int fd, bool in_mid_message) {
    // The daemon would take the next request for the rest of an abandoned one.
    OnExit cancelled{[&] {
        if (in_mid_message) shutdown(fd, SHUT_RDWR);
    }};
    debug(5, "_write_sock_data() calls poll on fd=%d\n", fd);
    const int ready = wait_for_socket(fd, POLLOUT, no_time_limit);
    debug(5, "_write_sock_data() poll() returned with pollRC=%d errno=%d\n", ready, errno);
    // Reached only when the wait returns normally; a cancellation unwinds past it and lets the
    // guard act.
    cancelled.dismiss();
}

Written with_errno(Written result, int error) {
    errno = error;
    return result;
}

Written _write_sock_data(ConnectionId connection, std::span<iovec> pieces) {
    const Owning writing{write_lock};
    const int fd = socket_of(connection);
    if (fd < 0) return with_errno(Written::failed, EBADF);
    for (bool begun = false; !pieces.empty();) {
        const ssize_t written = send_some(fd, pieces);
        if (written > 0) {
            debug(5, "_write_sock_data() writev() returned %d\n", static_cast<int>(written));
            pieces = rest_after(pieces, written);
            begun = true;
        } else if (written == 0 || errno == EPIPE || errno == ECONNRESET) {
            // A result of 0 sets no errno, so a stale value is cleared here.
            return with_errno(Written::peer_closed, 0);
        } else if (is_transient(errno)) {
            wait_for_room(fd, begun);
        } else {
            debug(5, "_write_sock_data() encountered fatal problem errno=%d\n", errno);
            return Written::failed;
        }
    }
    return Written::whole;
}

}  // namespace

Written write_sock(ConnectionId connection, dqs_msg_type type, Body body) {
    must_succeed(body.size() >= most_pieces);
    size_t length = 0;
    for (const Piece& piece : body) length += piece.bytes.size();

    // Until the daemon has answered the first message, nobody knows whether it understands large headers.
    const bool large = daemon_uses_large_msg_hdr && type != DQS_INIT_MSG;
    // The length counts the body without the header. A small header can state 65535 bytes but not
    // 65536; checking first keeps the casts below from losing anything, and nothing has been sent
    // yet.
    if (length > (large ? INT32_MAX : UINT16_MAX)) return with_errno(Written::failed, EMSGSIZE);
    const dqs_msg_hdr large_header{.type = type, .length = static_cast<uint32_t>(length)};
    const dqs_small_msg_hdr small_header{.type = type, .length = static_cast<uint16_t>(length)};

    iovec pieces[most_pieces];
    // The header takes one of the eight places, which leaves seven for the body.
    pieces[0] = large ? as_iovec(large_header) : as_iovec(small_header);
    // std::transform returns the end of what it wrote, so the span covers just the header and the
    // body's pieces.
    return _write_sock_data(connection, {pieces, std::transform(body.begin(), body.end(), pieces + 1, as_iovec)});
}

}  // namespace qz::groups
