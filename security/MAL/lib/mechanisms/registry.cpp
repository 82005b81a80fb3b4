/*
 * Gives every configured mechanism a slot that outlives its record in the configuration.
 * sec__read_reserve_select refreshes the configuration, which marks all slots as dropped, and then
 * clears that mark for each code still listed. If slots 1 and 2 exist and the file now lists 2 and
 * 3, slot 1 stays dropped, 2 is taken up again, 3 is new, and the selection holds 2 and 3.
 */
#include "security/MAL/lib/mechanisms/registry.h"

#include "common/guards.h"
#include "security/MAL/lib/mechanisms/config_file.h"

namespace qz::sec {
namespace {

Code sec__reserve_mpm(const sec_config_rec_s& record) {
    // A known code keeps its name, path and loaded state. Checking this first also lets known
    // codes through when the table is full.
    if (Slot* known = find_slot(record.code)) {
        known->state &= ~Slot::dropped;
        return SEC_S_SUCCESS;
    }
    sec_mpm_s& mpms = SEC_STATE.mpms;
    if (mpms.count == slot_count) return fail(SEC_S_CONFIG_ERR, Message::bad_configuration);
    auto name = copy_text(record.name);
    auto path = copy_text(record.path);
    // Both copies must exist before the count is raised, so a failure leaves the table unchanged.
    if (!name || !path) return no_memory();
    Slot& slot = mpms.entries[mpms.count++];
    slot.code = record.code;
    slot.name = name.release();
    slot.path = path.release();
    slot.state = Slot::reserved;
    return SEC_S_SUCCESS;
}

Code sec__select_mpms(Selection& selection) {
    for (Slot& slot : used_slots()) {
        if (!(slot.state & Slot::dropped) && !selection.push_back(&slot)) return no_memory();
    }
    return SEC_S_SUCCESS;
}

}  // namespace

Code sec__read_reserve_select(Selection* selection) {
    if (const Code rc = sec__read_config()) return rc;
    for (const sec_config_rec_s* record = SEC_STATE.config.cfg_recs; record; record = record->next) {
        if (const Code rc = sec__reserve_mpm(*record)) return rc;
    }
    return selection ? sec__select_mpms(*selection) : SEC_S_SUCCESS;
}

Slot* find_slot(qz_uint32_t code) {
    for (Slot& slot : used_slots()) {
        if (slot.code == code) return &slot;
    }
    return nullptr;
}

Code select_configured(Selection& selection) {
    const Lock held{SEC_STATE.lock};
    return sec__read_reserve_select(&selection);
}

Slot* sec__get_mpm_entry(qz_uint32_t code) {
    const Lock held{SEC_STATE.lock};
    return find_slot(code);
}

// Searches only the selection, so a code whose slot was dropped gives null here although find_slot
// would still find it.
Slot* slot_among(const Selection& selection, qz_uint32_t code) {
    const auto found = std::find_if(selection.begin(), selection.end(), [&](Slot* slot) { return slot->code == code; });
    return found != selection.end() ? *found : nullptr;
}

}  // namespace qz::sec
