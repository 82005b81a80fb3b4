/*
 * Keeps the records of group memberships in an array whose index is the token, and recycles the
 * tokens. A new record gets a free token, else that of a membership which has been idle long
 * enough, else one from a larger array. An occupied slot owns a hold on its record, so a record
 * taken out of the table lives on while others hold it. Locks nest in the order table_lock,
 * ginfo_lock, sequence_lock.
 */
#include "dqs/dqslib/groups/group_table.h"

#include "dqs/dqslib/log/debug.h"
#include "dqs/dqslib/table.h"

namespace qz::groups {
namespace {

constexpr size_t growth = 4;
// Marks both an empty free list and its end; real tokens are indices from 0 up.
constexpr pe_gs_token_t no_token = -1;

// Notifications for an ended membership may be on their way for this long.
constexpr std::chrono::seconds idle_time{5};

// The free slots form a list through next_free, which means something only while record is null.
struct Slot {
    grp_info* record;  // a hold, or null for a free token
    pe_gs_token_t next_free;
};

// Under table_lock.
Table<Slot> grp_info_array;
pe_gs_token_t free_list = no_token;
// The tail of the free list, meaningful only while free_list is not no_token.
pe_gs_token_t last_free;

// Does not check the range; the token must be one that the table has given out.
Slot& slot_of(pe_gs_token_t token) { return grp_info_array.items[token]; }

// A freed token goes to the tail, so the other free tokens are given out before it: 2, 5 becomes
// 2, 5, 7.
void append_free(pe_gs_token_t token) {
    slot_of(token).next_free = no_token;
    (free_list == no_token ? free_list : slot_of(last_free).next_free) = token;
    last_free = token;
}

void prepend_free(pe_gs_token_t token) {
    if (free_list == no_token) last_free = token;
    slot_of(token).next_free = std::exchange(free_list, token);
}

bool grow() {
    if (!grp_info_array.make_room(growth, growth)) return false;
    // Fills the whole capacity at once. When it rises from 4 to 8, the tokens 4 to 7 join the free
    // list in that order.
    while (grp_info_array.size < grp_info_array.capacity) {
        grp_info_array.add({});
        append_free(static_cast<pe_gs_token_t>(grp_info_array.size - 1));
    }
    return true;
}

// Returns the token, which is then on no list.
pe_gs_token_t vacate(Slot& slot, const char* report) {
    // Takes over the slot's hold and drops it on return, after the token has been read. If it was
    // the last hold, the record ends there.
    const Group group{std::exchange(slot.record, nullptr)};
    debug(8, report, group->token, group->group_name.text);
    close_order(group->order);
    return group->token;
}

// The record that has waited longest among those that may be taken.
grp_info* oldest_reusable() {
    grp_info* oldest = nullptr;
    Microseconds oldest_time = Microseconds::max();
    for (const Slot& slot : grp_info_array) {
        if (!slot.record) continue;
        const Reading reading{slot.record->ginfo_lock};
        // Equal times do not replace the earlier find, so the lower token wins a tie.
        if (!slot.record->reusable || slot.record->last_check_time >= oldest_time || in_flight(slot.record->order))
            continue;
        oldest = slot.record;
        oldest_time = oldest->last_check_time;
    }
    return oldest;
}

void mark_if_idle(grp_info& group, bool for_subscriber, Microseconds now) {
    const Writing writing{group.ginfo_lock};
    if (!(group.grp_flags & grp_NotInGroup) || group.reusable) return;
    // Exactly 5 seconds are not enough: last checked at 100 s, a record is still kept at 105 s and
    // may go just after. Only records of the kind now asked for are marked.
    group.reusable = group.i_am_subscriber == for_subscriber && now - group.last_check_time > idle_time;
    if (group.reusable) {
        debug(8,
              for_subscriber ? "token_recycle:  REMOVE token %d as subscriber last=%d recycle=%d\n"
                             : "token_recycle: REMOVE token %d with prot_time=%d, recycle.time=%d\n",
              group.token, whole_seconds(group.last_check_time), whole_seconds(now));
    } else {
        debug(8, "token_recycle: token %d is being used. flags=0x%x, last_check_time.secs=%d  recycle.sec=%d\n",
              group.token, group.grp_flags, whole_seconds(group.last_check_time), whole_seconds(now));
    }
}

grp_info* scan_and_mark_reusables(bool for_subscriber) {
    const Microseconds now = monotonic_now();
    debug(8, " scan_and_mark_reusables time=%d\n", whole_seconds(now));
    // Marks every record that qualifies, not just the one to be taken, so later calls find
    // candidates without a new scan.
    for (const Slot& slot : grp_info_array) {
        if (slot.record) mark_if_idle(*slot.record, for_subscriber, now);
    }
    grp_info* oldest = oldest_reusable();
    debug(8, " scan_and_mark_reusables found token=%d\n", oldest ? oldest->token : no_token);
    return oldest;
}

void reclaim_oldest_reusable(bool for_subscriber) {
    debug(8, "reclaim_oldest_reusable forsub=%d\n", for_subscriber);
    // A record marked earlier is taken whichever kind it is; for_subscriber matters only when a
    // scan is needed.
    grp_info* oldest = oldest_reusable();
    if (!oldest) oldest = scan_and_mark_reusables(for_subscriber);
    if (!oldest) return debug(8, "token_recycle: no token will be reclaimed\n");
    debug(8, "token_recycle: token=%d will be reclaimed\n", oldest->token);
    // This takes table_lock for writing while alloc_grp_info already holds it, so the lock must
    // let its owner in again. The token then waits on the free list for alloc_grp_info.
    free_grp_info(*oldest);
}

template <class View>
void print_buffer(const char* name, const Cached<View>& buffer) {
    // The size printed is the room in the buffer, not the number of items in use.
    debug(8, "  %s size=%zu ptr=%x\n", name, buffer.capacity, buffer.ptr.get());
}

void print_record(grp_info& group) {
    const Reading reading{group.ginfo_lock};
    const Locked locked{sequence_lock};
    debug(8, "[%d] provider_token=%d name=%s flags=0x%x subscriber=%d sequence=%u/%u\n", group.token, group.token,
          group.group_name.text, group.grp_flags, group.i_am_subscriber, group.order.ginfo_sequence_assign,
          group.order.ginfo_sequence_process);
    debug(8, "  provider=%d/%d current_token=%d.%d transient_token=%d.%d lowest_level=%d/%d\n",
          group.provider.gs_parts._gs_instance_number, group.provider.gs_parts._gs_node_number,
          group.current_token.sequence_number, group.current_token.group_state_level,
          group.transient_token.sequence_number, group.transient_token.group_state_level,
          group.lowest_group_level.lowest_daemon_level, group.lowest_group_level.lowest_client_level);
    print_buffer("current_providers", group.cache.current_providers);
    print_buffer("changing_providers", group.cache.changing_providers);
    print_buffer("current_state", group.cache.current_state);
    print_buffer("proposed_state", group.cache.proposed_state);
    print_buffer("source_state", group.cache.source_state);
}

}  // namespace

bool alloc_grp_info(grp_info& group) {
    const Writing writing{table_lock};
    if (free_list == no_token) reclaim_oldest_reusable(group.i_am_subscriber);
    if (free_list == no_token && !grow()) return false;
    group.token = group.order.token = std::exchange(free_list, slot_of(free_list).next_free);
    // The slot keeps this hold as a bare pointer until vacate takes it back.
    slot_of(group.token).record = hold(group).release();
    debug(8, "token_recycle: Initialize token %d\n", group.token);
    return true;
}

void free_grp_info(grp_info& group) {
    const Writing writing{table_lock};
    Slot& slot = slot_of(group.token);
    // The token may be free already or belong to a newer record, so a second call for the same
    // group does nothing. A caller without its own hold must not use group afterwards.
    if (slot.record == &group) append_free(vacate(slot, "token_recycle:  Deallocate token %d name=%s\n"));
}

void free_all_groups() {
    const Writing writing{table_lock};
    for (Slot& slot : grp_info_array) {
        // Prepending reverses the order: after tokens 0, 1 and 2 are freed, 2 is given out first.
        if (slot.record) prepend_free(vacate(slot, "token_recycle:  Deallocate token %d, name=%s\n"));
    }
}

Group get_grp_info(pe_gs_token_t token) {
    const Reading reading{table_lock};
    // A negative token becomes a huge size_t and fails the same comparison as one that is too
    // large.
    const bool in_use = static_cast<size_t>(token) < grp_info_array.size && slot_of(token).record;
    // The hold is taken under table_lock, so the record cannot be freed between the lookup and the
    // caller's use.
    return in_use ? hold(*slot_of(token).record) : nullptr;
}

Group next_grp_info(pe_gs_token_t token) {
    const Reading reading{table_lock};
    // Goes by index, so a walk can continue from a token whose record has meanwhile left the
    // table.
    for (const Slot& slot : std::span{grp_info_array.begin(), grp_info_array.end()}.subspan(token + 1)) {
        if (slot.record) return hold(*slot.record);
    }
    return nullptr;
}

void print_grp_info() {
    const Reading reading{table_lock};
    // Counts all slots, the free ones included.
    debug(8, "%d Groups Exist\n", static_cast<int>(grp_info_array.size));
    debug(8, "Active Groups:\n");
    for (const Slot& slot : grp_info_array) {
        if (slot.record) print_record(*slot.record);
    }
    debug(8, "Free Groups:\n");
    for (pe_gs_token_t token = free_list; token != no_token; token = slot_of(token).next_free)
        debug(8, "provider_token=%d\n", token);
}

}  // namespace qz::groups
