// Whole messages to and from the daemon.
#pragma once

#include <atomic>

#include "common/bytes.h"
#include "common/memory.h"
#include "dqs/dqslib/connection/client.h"
#include "dqs/dqslib/wire/layouts.h"

namespace qz::groups {

// Cleared for the life of the process once an older daemon has been met.
inline std::atomic<bool> daemon_uses_large_msg_hdr = true;

// ---- Writing ----

// A piece of a request's body, which is sent from where it lies.
struct Piece {
    Bytes bytes;

    Piece(Bytes from) : bytes{from} {}
    template <class Record>
    requires std::has_unique_object_representations_v<Record> Piece(const Record& record)
        : bytes{bytes_at(&record, sizeof record)} {}
};
using Body = std::initializer_list<Piece>;

template <size_t Count>
inline constexpr uint8_t padding[Count]{};

enum class Written { failed = -1, peer_closed, whole };

// Sends one message, waiting for room as long as it takes. With `failed`, errno says why.
Written write_sock(ConnectionId connection, dqs_msg_type type, Body body);

// ---- Reading ----

// A message from the daemon, whose body follows in the same allocation.
struct alignas(std::max_align_t) Notification {
    // No header can carry this type. A notification of it is part of its group's record and has no body.
    static constexpr uint32_t daemon_died = UINT16_MAX + 1;

    uint32_t type;
    uint32_t length;

    // Its place among those of its group.
    Notification* next;
    uint32_t sequence_number;
    bool attended;  // the thread that read it is waiting to deliver it
    bool unwanted;  // the membership had been given up by the time it was read

    Bytes body() const { return bytes_at(this + 1, length); }
};

struct ReleaseNotification {
    void operator()(Notification* notification) const {
        if (notification->type != Notification::daemon_died) free(notification);
    }
};
using OwnedNotification = std::unique_ptr<Notification, ReleaseNotification>;

struct Received {
    OwnedNotification notification;
    int error;  // without one: 0 at the end of the stream, EAGAIN while bytes are missing, or a failure

    bool end_of_stream() const { return !notification && error == 0; }
};

// Reads on at the current message, and never beyond it, so that the socket stays readable while another is waiting.
// Like the next two, it is called under dispatch_lock.
Received read_sock(ConnectionId connection, bool blocking);

// Returns when there is something to read or the time is up. A negative time is no limit.
void wait_for_daemon(ConnectionId connection, int milliseconds);

void deinit_partial_msg_buffer();

}  // namespace qz::groups
