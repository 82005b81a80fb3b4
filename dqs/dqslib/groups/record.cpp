/*
 * Creates the reference-counted group records, changes their status flags and frees them. A record
 * starts with one hold, owned by the Group that make_grp_info returns; hold adds more, and LetGo
 * destroys the record with the last. The status functions go through change_flags or give_up,
 * which hold ginfo_lock for writing.
 */
#include "dqs/dqslib/groups/record.h"

#include "dqs/dqslib/log/debug.h"

namespace qz::groups {
namespace {

// Clearing comes before setting, so a bit named in both would end up set.
void change_flags(const char* operation, grp_info& group, grp_status_flags_t set, grp_status_flags_t cleared) {
    const Writing writing{group.ginfo_lock};
    group.grp_flags = (group.grp_flags & ~cleared) | set;
    debug(8, "%s tok=%d flag=%x\n", operation, group.token, group.grp_flags);
}

void give_up(grp_info& group, grp_status_flags_t how) {
    const Writing writing{group.ginfo_lock};
    // This takes ginfo_lock a second time, which works because a writer may write-lock again. It
    // also stamps the end time; false lets the token rest.
    lazy_free_grp_info(group, false);
    group.provider = no_provider;
    // Assigned rather than added, so earlier flags are dropped: unsubscribing leaves exactly
    // 0x280.
    group.grp_flags = grp_NotInGroup | how;
    group.given_up = true;
}

}  // namespace

void DeleteSpecialData::operator()(pe_gs_special_data_t* data) const {
    // The exchange reads the link to the next block before the present one is freed.
    for (const pe_gs_special_block_t* block = data->gs_special_data; block;)
        Free{}(std::exchange(block, block->gs_next_special_block));
    free(data);
}

void LetGo::operator()(grp_info* record) const {
    // The decrement and the test are one atomic step, so only one thread sees zero and destroys
    // the record.
    if (--record->holders > 0) return;
    std::destroy_at(record);
    free(record);
}

Group make_grp_info(std::string_view name, const grp_callbacks& callbacks, bool for_subscriber) {
    auto* memory = static_cast<grp_info*>(malloc(sizeof(grp_info)));
    if (!memory) return nullptr;
    Group group{std::construct_at(memory)};
    group->group_name = Name{name};
    group->callbacks = callbacks;
    group->i_am_subscriber = for_subscriber;
    group->last_check_time = monotonic_now();
    describe_new(group->ginfo_lock);
    describe_new(group->order.ginfo_sequence_condition);
    return group;
}

Group hold(grp_info& record) {
    ++record.holders;
    return Group{&record};
}

void submit_proto_request(grp_info& group) { change_flags(__func__, group, grp_RequestSubmitted, 0); }
void cancel_proto_request(grp_info& group) { change_flags(__func__, group, 0, grp_RequestSubmitted); }
// Votes run opposite to requests: submitting clears the flag, and cancelling sets it again.
void submit_proto_vote(grp_info& group) { change_flags(__func__, group, 0, grp_VoteRequired); }
void cancel_proto_vote(grp_info& group) { change_flags(__func__, group, grp_VoteRequired, 0); }
void submit_unsubscribe_request(grp_info& group) { give_up(group, grp_UnSubscribed); }
void submit_goodbye_request(grp_info& group) { give_up(group, grp_SaidGoodbye); }

void lazy_free_grp_info(grp_info& group, bool now_reusable) {
    const Writing writing{group.ginfo_lock};
    group.grp_flags |= grp_NotInGroup;
    group.last_check_time = monotonic_now();
    // False leaves an earlier true standing; nothing here takes reusability back.
    if (now_reusable) group.reusable = true;
    debug(8, "lazy_free_grp_info token=%d time=%d reusable=%d\n", group.token, whole_seconds(group.last_check_time),
          group.reusable);
}

}  // namespace qz::groups
