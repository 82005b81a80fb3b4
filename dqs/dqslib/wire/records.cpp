/*
 * Converts group attributes and responsiveness settings between the caller's structs and the
 * daemon's. On the way out attributes_to_wire fills a dqs_gattr and SpokenAttributes turns it into
 * the bytes of the daemon's layout; on the way in read_spoken_attributes yields a dqs_gattr again
 * and copy_the_group_attributes rebuilds the caller's form. Two ages vary independently:
 * daemon_uses_large_msg_hdr selects the daemon's layout, has_merge_default_vote() the extent of
 * the caller's struct. The two responsiveness functions share one saved address, so the outward
 * copy has to come first.
 */
#include "dqs/dqslib/wire/records.h"

#include <atomic>

#include "dqs/dqslib/connection/versions.h"
#include "dqs/dqslib/wire/framing.h"

namespace qz::groups {
namespace {

// One slot serves the whole process: a later outward copy replaces the address of an earlier one.
// It is null until the first copy, and atomic so that threads may store and load it without a data
// race.
std::atomic<void*> saved_gs_counter_location;

// From one layout of the attributes to the other.
template <class To, class From>
To convert_dqs_gattr(const From& from) {
    // The merge default vote is not among the fields copied below, so in the newer layout it stays
    // as these empty braces set it.
    To to{};
    to.dqs_version = from.dqs_version;
    to.supp_version = from.supp_version;
    to.length = static_cast<int16_t>(from.length);
    to.batch_control = from.batch_control;
    to.num_phases = from.num_phases;
    to.src_refl_num_phases = from.src_refl_num_phases;
    to.default_vote = from.default_vote;
    to.merge_ctrl = from.merge_ctrl;
    to.time_limit = from.time_limit;
    to.src_refl_time_limit = from.src_refl_time_limit;
    store(to.group_name, from.group_name);
    store(to.src_grp_name, from.src_grp_name);
    return to;
}

}  // namespace

pe_gs_responsiveness_transfer_t copy_responsiveness_to_transfer(const pe_gs_responsiveness_t& from) {
    saved_gs_counter_location = from.gs_counter_location;
    return {.gs_responsiveness_type = from.gs_responsiveness_type,
            .gs_responsiveness_interval = from.gs_responsiveness_interval,
            .gs_responsiveness_response_time_limit = from.gs_responsiveness_response_time_limit,
            .gs_counter_length = from.gs_counter_length};
}

pe_gs_responsiveness_t copy_responsiveness_from_transfer(const pe_gs_responsiveness_transfer_t& from) {
    // These values go by position, so their order must follow the members of
    // pe_gs_responsiveness_t, with the address before the counter's length.
    return {from.gs_responsiveness_type, from.gs_responsiveness_interval, from.gs_responsiveness_response_time_limit,
            saved_gs_counter_location, from.gs_counter_length};
}

pe_gs_vote_value_t merge_default_vote(const pe_gs_group_attributes_t& attributes) {
    return has_merge_default_vote() ? attributes.gs_merge_default_vote : attributes.gs_group_default_vote;
}

dqs_gattr attributes_to_wire(const pe_gs_group_attributes_t& from) {
    // Braces reject narrowing conversions, hence the casts; a wider value would keep only its low
    // 16 bits. The names stay empty until the caller of this function fills them in.
    return {.dqs_version = from.gs_version,
            .supp_version = from.gs_client_version,
            .length = from.gs_sizeof_group_attributes,
            .batch_control = static_cast<uint16_t>(from.gs_batch_control),
            .num_phases = static_cast<uint16_t>(from.gs_num_phases),
            .src_refl_num_phases = static_cast<uint16_t>(from.gs_source_reflection_num_phases),
            .default_vote = static_cast<uint16_t>(from.gs_group_default_vote),
            .merge_ctrl = static_cast<uint16_t>(from.gs_merge_control),
            .time_limit = from.gs_time_limit,
            .src_refl_time_limit = from.gs_source_reflection_time_limit,
            .gs_merge_default_vote = static_cast<uint16_t>(merge_default_vote(from))};
}

SpokenAttributes::SpokenAttributes(const dqs_gattr& attributes) {
    // bytes_ has room for the newer layout. The older one fills less of it, and older() detects
    // this by comparing size_ with the full size. The layout is chosen once, here, so the flag
    // must be settled before the object is built.
    ByteWriter out{bytes_};
    if (daemon_uses_large_msg_hdr) {
        out.native(attributes);
    } else {
        out.native(convert_dqs_gattr<pre_brell_dqs_gattr>(attributes));
    }
    size_ = out.size();
}

dqs_gattr read_spoken_attributes(ByteReader& in) {
    if (daemon_uses_large_msg_hdr) return in.native<dqs_gattr>();
    return convert_dqs_gattr<dqs_gattr>(in.native<pre_brell_dqs_gattr>());
}

const pe_gs_group_attributes_t* copy_the_group_attributes(OwnedAttributes& target, const dqs_gattr& source) {
    // The names are stored first because the attributes below take pointers to them. The result
    // points into target, which must outlive it, and another call with the same target overwrites
    // it.
    target.group_name = Name{source.group_name};
    target.source_group_name = Name{source.src_grp_name};
    target.attributes = {.gs_version = source.dqs_version,
                         .gs_sizeof_group_attributes = static_cast<int16_t>(source.length),
                         .gs_client_version = source.supp_version,
                         .gs_batch_control = source.batch_control,
                         .gs_num_phases = source.num_phases,
                         .gs_source_reflection_num_phases = source.src_refl_num_phases,
                         .gs_group_default_vote = source.default_vote,
                         .gs_merge_control = source.merge_ctrl,
                         .gs_time_limit = source.time_limit,
                         .gs_source_reflection_time_limit = source.src_refl_time_limit,
                         .gs_group_name = target.group_name.text,
                         .gs_source_group_name = target.source_group_name.text};
    // The assignment above has zeroed this field. It is filled only for a caller whose struct is
    // known to contain it.
    if (has_merge_default_vote()) target.attributes.gs_merge_default_vote = source.gs_merge_default_vote;
    return &target.attributes;
}

}  // namespace qz::groups

using namespace qz;
using namespace qz::groups;

extern "C" pe_gs_rc_t pe_gs_copy_group_attributes(pe_gs_group_attributes_t* target,
                                                  const pe_gs_group_attributes_t* source) {
    if (!target || !source) return PE_GS_BAD_PARAMETER;
    // Both names are copied before target is touched, so running out of memory leaves target as it
    // was.
    auto name = source->gs_group_name ? copy_text(source->gs_group_name) : nullptr;
    auto source_name = source->gs_source_group_name ? copy_text(source->gs_source_group_name) : nullptr;
    // A null copy means failure only where the source had a name; a name that was null stays null.
    if ((source->gs_group_name && !name) || (source->gs_source_group_name && !source_name)) return PE_GS_NO_MEMORY;
    // An older caller's struct ends where gs_merge_default_vote would begin, so copying the full
    // size would read and write beyond it. memmove also allows target and source to be the same
    // record.
    memmove(target, source,
            has_merge_default_vote() ? sizeof *source : offsetof(pe_gs_group_attributes_t, gs_merge_default_vote));
    // This must follow the memmove, which has just put the source's own pointers into target. From
    // here on the caller owns both copies.
    target->gs_group_name = name.release();
    target->gs_source_group_name = source_name.release();
    return PE_GS_OK;
}
