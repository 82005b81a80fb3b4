/*
 * Assembles one message at a time from the daemon's socket and hands it over as a Notification.
 * read_sock gets the header, which leads to a buffer for the body, then fills that buffer and
 * passes its ownership to the caller. Progress is kept in file-wide variables, so a call that runs
 * out of bytes is resumed by the next, and dispatch_lock must be held throughout. Once the
 * boundary between messages is lost, reads fail with EIO until deinit_partial_msg_buffer is
 * called.
 */
#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>

#include "common/file.h"
#include "dqs/dqslib/connection/socket.h"
#include "dqs/dqslib/log/debug.h"
#include "dqs/dqslib/wire/framing.h"

namespace qz::groups {
namespace {

constexpr int header_size = sizeof(dqs_msg_hdr);
// A large header has 8 bytes and a small one 4, so asking for a large one can take up to 4 bytes
// of what follows a small one.
constexpr int small_header_size = sizeof(dqs_small_msg_hdr);

// The message being read, under dispatch_lock.
uint8_t partial_msg_header[header_size];
int partial_msg_readbytes;         // once the header is whole, counted as if that were a large one
Notification* partial_msg_buffer;  // made when the header is whole
bool out_of_step;                  // where the next message begins is no longer known

// Buffer and count are reset together: a null buffer means that the header is still being read,
// and the count is then an offset into partial_msg_header.
void discard_partial_message() {
    free(std::exchange(partial_msg_buffer, nullptr));
    partial_msg_readbytes = 0;
}

MutableBytes body_of(Notification& notification) { return mutable_bytes_at(&notification + 1, notification.length); }

// How a step of reading ends: with this, or as Received::error does.
constexpr int complete = -1;

// Not recv, which is a cancellation point and could lose what it has read. Shielding that is slow.
ssize_t receive_some(int fd, MutableBytes room) {
    // MSG_DONTWAIT holds for blocking reads too. Their waiting is done in wait_for_socket, when no
    // received bytes are still uncounted.
    const ssize_t got = despite_signals(
        [&] { return syscall(SYS_recvfrom, fd, room.data(), room.size(), MSG_DONTWAIT, nullptr, nullptr); });
    // A daemon that dies with a request unread resets the connection instead of closing it.
    return got < 0 && errno == ECONNRESET ? 0 : got;
}

// Fills the room, and counts each byte as it comes, since the wait can be cancelled.
int _read_sock_data(int fd, MutableBytes room, bool blocking) {
    const int wanted = static_cast<int>(room.size());
    const int timeout = blocking ? no_time_limit : 0;
    debug(7, "_read_sock_data(size=%d, timeout=%d) entered\n", wanted, timeout);
    for (int done = 0;;) {
        const int got = static_cast<int>(receive_some(fd, room.subspan(done)));
        const int error = got < 0 ? errno : 0;
        debug(7, "read_sock_data: rc=%d bytesRead=%d bytesToRead=%d timeout=%d errno=%d\n", got, done, wanted - done,
              timeout, error);
        if (got > 0) {
            done += got;
            // Unlike done, this outlasts the call, and the next read resumes from it.
            partial_msg_readbytes += got;
        } else if (got == 0 || !is_transient(error)) {
            debug(7, got == 0 ? "read_sock_data hits EOF ... leaving\n" : "read_sock_data: fatal error...leaving\n");
            // At the end of the stream error is 0, which is how callers recognise it.
            return error;
        }
        if (done == wanted) {
            debug(7, "read_sock_data() allread. bytesRead=%d, ecode=%d leaving\n", done, 0);
            return complete;
        }
        if (!blocking) {
            debug(7, "read_sock_data() non-blocking bytesRead=%d, ecode=%d leaving\n", done, error);
            // A short read sets no errno, so EAGAIN is supplied to say that bytes are still
            // missing.
            return got < 0 ? error : EAGAIN;
        }
        debug(7, "start poll with remaining msecs=%d\n", timeout);
        wait_for_socket(fd, POLLIN, timeout);
    }
}

int read_piece(int fd, MutableBytes room, bool blocking, const char* report) {
    const int before = partial_msg_readbytes;
    const int outcome = _read_sock_data(fd, room, blocking);
    // The outcome carries no count, so the bytes are taken from the change in the counter. For the
    // log, max turns complete, which is -1, into 0.
    const int got = partial_msg_readbytes - before, error = std::max(outcome, 0);
    debug(7, "read_sock_data() bytesRead=%d leaving, ecode=%d\n", got, error);
    debug(5, report, got, error, partial_msg_readbytes);
    return outcome;
}

// For failures after a header has been consumed: with its body unread or its length unusable, no
// later read could tell where the next header starts.
int lose_step() {
    out_of_step = true;
    return EIO;
}

int begin_body(uint16_t type, uint32_t length, Bytes leftover) {
    // Keeps the header and body together within an int, since partial_msg_readbytes counts both.
    if (length > INT32_MAX - header_size) return lose_step();
    partial_msg_buffer = static_cast<Notification*>(malloc(sizeof(Notification) + length));
    if (!partial_msg_buffer) return lose_step();
    debug(5, "partial_msg_buffer is allocated length=%d\n", length);
    *partial_msg_buffer = {.type = type, .length = length};
    // body_of takes its size from length, so the assignment above must come first.
    ByteWriter{body_of(*partial_msg_buffer)}.bytes(leftover);
    // Counts a header of 8 bytes even if it was a small one, so that read_body can subtract
    // header_size in either case.
    partial_msg_readbytes = header_size + static_cast<int>(leftover.size());
    return complete;
}

// The initial setup always has a small header, so a read for a large one may have taken the start of its body.
int widen_small_header(dqs_small_msg_hdr header) {
    // If 8 bytes were read and the length is 76, 4 bytes are left over. begin_body then sets the
    // count to 12, and read_body asks for the other 72.
    const Bytes leftover = Bytes{partial_msg_header}.first(partial_msg_readbytes).subspan(small_header_size);
    debug(5, "read_sock: InitialSetupHdr or smallHdr is received. readBytes=%d. msglen=%d\n", partial_msg_readbytes,
          header.length);
    debug(5, " leftover = %d\n", static_cast<int>(leftover.size()));
    // With a length of 2, the 8 bytes read could include 2 of the next message, and there is no
    // way to put them back.
    if (header.type == initial_setup_notification && header.length < header_size - small_header_size)
        return lose_step();
    const int outcome = begin_body(header.type, header.length, leftover);
    debug(5, "read_sock: InitialSetup Header is adjusted. new readBytes=%d\n", partial_msg_readbytes);
    return outcome;
}

int read_header(int fd, bool blocking) {
    const bool large = daemon_uses_large_msg_hdr;
    const auto missing =
        MutableBytes{partial_msg_header}.first(large ? header_size : small_header_size).subspan(partial_msg_readbytes);
    debug(5, "read_sock_hdr: reading sz=%d, cur.partmsgsize=%d\n", static_cast<int>(missing.size()),
          partial_msg_readbytes);
    const int outcome = read_piece(fd, missing, blocking, "read_sock_hdr: rc=%d ecode=%d partialbytes=%d\n");

    const auto small_header = load<dqs_small_msg_hdr>(partial_msg_header);
    // Examined before outcome, because a small header can be whole although the read for a large
    // one fell short. If 6 bytes of an initial setup arrive, outcome is EAGAIN, yet the header is
    // complete and 2 bytes of the body are at hand.
    if (partial_msg_readbytes >= small_header_size && (!large || small_header.type == initial_setup_notification))
        return widen_small_header(small_header);
    if (outcome != complete) return outcome;
    const auto header = load<dqs_msg_hdr>(partial_msg_header);
    return begin_body(header.type, header.length, {});
}

int read_body(int fd, bool blocking) {
    debug(5, "read_sock: header is ready. msglen=%d\n", partial_msg_buffer->length);
    const MutableBytes missing = body_of(*partial_msg_buffer).subspan(partial_msg_readbytes - header_size);
    // A message without a body ends here. Receiving into no room would return 0 and pass for the
    // end of the stream.
    if (missing.empty()) return complete;
    debug(5, "read_sock_body: reading sz=%d\n", static_cast<int>(missing.size()));
    return read_piece(fd, missing, blocking, "read_sock_body: rc=%d ecode=%d partialbytes=%d\n");
}

}  // namespace

Received read_sock(ConnectionId connection, bool blocking) {
    debug(8, "read_sock(blocking=%d) enter\n", blocking);
    const int fd = socket_of(connection);
    if (fd < 0) {
        debug(7, "read_sock_data() user lost a socket...EBADF\n");
        return {.error = EBADF};
    }
    if (out_of_step) return {.error = EIO};

    // A buffer left by an earlier call means that the header is done and only the body is to be
    // continued.
    int outcome = partial_msg_buffer ? complete : read_header(fd, blocking);
    if (outcome == complete) outcome = read_body(fd, blocking);
    // After the end of the stream the rest can never come. With EAGAIN the partial message is kept
    // for the next call.
    if (outcome == 0) discard_partial_message();
    if (outcome != complete) return {.error = outcome};

    debug(5, "read_sock: a packet (msgbody=%x, length=%d) is now ready\n", partial_msg_buffer + 1,
          partial_msg_buffer->length);
    // With the count at 0 and the buffer handed over below, the next call begins with a new
    // header.
    partial_msg_readbytes = 0;
    return {.notification = OwnedNotification{std::exchange(partial_msg_buffer, nullptr)}};
}

void wait_for_daemon(ConnectionId connection, int milliseconds) {
    // Without a socket this returns at once, and it is left to read_sock to report EBADF.
    if (const int fd = socket_of(connection); fd >= 0) wait_for_socket(fd, POLLIN, milliseconds);
}

// Nothing else clears out_of_step. The next bytes read are taken for a header, so the socket must
// then stand at the start of a message.
void deinit_partial_msg_buffer() {
    discard_partial_message();
    out_of_step = false;
}

}  // namespace qz::groups
