/*
 * Queues a group's notifications and lets threads deliver them one at a time, by sequence number.
 * Constructing a Turns numbers and queues a notification; next then retires the one just
 * delivered, advances ginfo_sequence_process and takes the head if its number is due. A thread
 * waits only while its own notification is still queued, and meanwhile takes unattended ones that
 * come due. Turns works on the queue and the counters under sequence_lock.
 */
#include "dqs/dqslib/groups/order.h"

#include "dqs/dqslib/log/debug.h"

namespace qz::groups {
namespace {

// When this empties the queue, last is left stale; enqueue relies on it only while first is set.
OwnedNotification take_first(GroupOrder& order) {
    return OwnedNotification{std::exchange(order.first, order.first->next)};
}

void wake_waiters(GroupOrder& order) {
    if (order.ginfo_sequence_condition.waiting > 0) pe_gs_condition_broadcast(order.ginfo_sequence_condition);
}

// The debug log has these as %lu.
unsigned long shown(uint32_t number) { return number; }

// Numbers are compared only for equality, so the wrap from 4294967295 to 0 keeps the order.
uint32_t get_next_group_sequence_number(GroupOrder& order) {
    debug_thread(2, "Entering get_next_group_sequence_number() with token/id[%d/%x]\n", order.token);
    debug_thread(2, "Leave get_next_group_sequence_number() with seq/id[%lu/%x]\n", shown(order.ginfo_sequence_assign));
    return order.ginfo_sequence_assign++;
}

void set_next_group_sequence_number(GroupOrder& order) {
    debug_thread(2, "Entering set_next_group_sequence_number() with token/id[%d/%x]\n", order.token);
    ++order.ginfo_sequence_process;
    if (order.ginfo_sequence_condition.waiting > 0)
        debug_thread(2, "Cond_broadcast set_next_group_sequence_number() with token/id[%lu/%x]\n", shown(order.token));
    wake_waiters(order);
    debug_thread(2, "Leave set_next_group_sequence_number() with seq/id[%lu/%x]\n",
                 shown(order.ginfo_sequence_process));
}

void enqueue(GroupOrder& order, Notification& notification) {
    // The notice of the daemon's death is still there if the thread that brought it was cancelled.
    if (order.first && order.last == &notification) return;
    // Numbered only after the test above: a number with no notification behind it would not be
    // retired, and later ones would wait for it.
    notification.sequence_number = get_next_group_sequence_number(order);
    (order.first ? order.last->next : order.first) = &notification;
    order.last = &notification;
}

void describe_turn(const char* event, const GroupOrder& order, const Notification& notification) {
    debug_thread(2, "%s my_turn_sequence_number() with token/seq/id[%d/%lu/%x]\n", event, order.token,
                 shown(notification.sequence_number));
}

}  // namespace

GroupOrder::~GroupOrder() {
    while (first) take_first(*this);
}

bool in_flight(const GroupOrder& order) {
    const Locked locked{sequence_lock};
    // A notification taken from the queue still counts until end_turn: assign 1 and process 0
    // while it runs, then 1 and 1.
    return order.ginfo_sequence_assign != order.ginfo_sequence_process;
}

void close_order(GroupOrder& order) {
    const Locked locked{sequence_lock};
    order.closed = true;
    wake_waiters(order);
}

Turns::Turns(GroupOrder& order, OwnedNotification own, bool may_wait)
    : order_{order}, own_{may_wait ? own.get() : nullptr} {
    const Locked locked{sequence_lock};
    own->attended = may_wait;
    enqueue(order, *own.release());
    describe_turn("Entering", order, *order.last);
    due_at_once_ = take_turn_if_due();
}

Turns::~Turns() {
    if (!own_ && !running_) return;
    const Locked locked{sequence_lock};
    if (own_) own_->attended = false;
    end_turn();
    // What is abandoned here may already be due: if 5 is left behind, the thread waiting for 6
    // wakes, delivers 5 and then its own.
    wake_waiters(order_);
}

const Notification* Turns::next() {
    if (std::exchange(due_at_once_, false)) return running_.get();
    const Locked locked{sequence_lock};
    end_turn();
    // Once own_ is null this thread no longer waits: it takes what is due and unattended, or
    // leaves with null.
    while (!take_turn_if_due() && own_ && !order_.closed) {
        describe_turn("Waiting", order_, *own_);
        pe_gs_condition_wait(order_.ginfo_sequence_condition, sequence_lock);
    }
    return running_.get();
}

bool Turns::take_turn_if_due() {
    const Notification* head = order_.first;
    // While 4 is being delivered the head is 5 but the process counter is still 4, so 5 is not
    // due.
    if (order_.closed || !head || head->sequence_number != order_.ginfo_sequence_process) return false;
    if (head->attended && head != own_) return false;
    if (head == own_) own_ = nullptr;
    running_ = take_first(order_);
    describe_turn("Leave", order_, *running_);
    return true;
}

void Turns::end_turn() {
    if (!running_) return;
    running_.reset();
    set_next_group_sequence_number(order_);
}

}  // namespace qz::groups
