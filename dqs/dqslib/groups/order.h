// A group's callbacks run one at a time, in the order in which its notifications were read.
//
// The thread that read a notification waits for its turn and delivers it. One that must not wait, because it is itself
// inside a callback, or that is cancelled while waiting, leaves the notification in the queue, where the thread ahead
// of it finds it.
#pragma once

#include "dqs/dqslib/locks/locks.h"
#include "dqs/dqslib/wire/framing.h"

namespace qz::groups {

// Under sequence_lock. The counters wrap.
struct GroupOrder {
    pe_gs_token_t token;
    uint32_t ginfo_sequence_assign = 0;   // the next number to hand out
    uint32_t ginfo_sequence_process = 0;  // the number whose turn it is
    pe_gs_condition ginfo_sequence_condition;
    Notification* first = nullptr;  // of those whose delivery has not begun
    Notification* last = nullptr;
    bool closed = false;

    ~GroupOrder();
};

// Whether a notification is being delivered or waits to be.
bool in_flight(const GroupOrder& order);

// No more turns are given, and those who wait for one leave.
void close_order(GroupOrder& order);

// A thread's turns at delivering: for its own notification, and for the unattended ones next to it.
class Turns {
public:
    // Takes the next sequence number.
    Turns(GroupOrder& order, OwnedNotification own, bool may_wait);
    Turns(const Turns&) = delete;
    ~Turns();

    // Ends the present turn and waits for the next. Null when this thread has none left.
    const Notification* next();

private:
    bool take_turn_if_due();
    void end_turn();

    GroupOrder& order_;
    Notification* own_;  // while it is in the queue and this thread attends it
    OwnedNotification running_;
    bool due_at_once_;  // as it mostly is, which saves the first call of next its lock
};

}  // namespace qz::groups
