/*
 * Hands out a plug-in's routine for the length of one call, loading the plug-in on first use.
 * sec__mpm_start_routine takes the slot's read lock, goes through load_as_writer when the loaded
 * bit is not set, and then looks the name up in the open object. Each success must be paired with
 * sec__mpm_end_routine, which gives the read lock back; after a failure there is nothing to
 * release. The loaded bit in slot.state tells threads whether the work is done, and it is set
 * under the write lock.
 */
#include "security/MAL/lib/mechanisms/binding.h"

#include "common/guards.h"
#include "security/MAL/lib/core/trace.h"
#include "security/common/loader.h"

namespace qz::sec {
namespace {

using sec_mpm_init_routine_t = decltype(&mpm_init);

enum Record : qz_uint32_t {
    read_locked = 164,
    read_unlocked = 165,
    write_unlocked = 166,
    promoted = 167,
    demoted = 168,
    not_loaded = 169,
    loaded_meanwhile = 170,
    routine_found = 171,
    routine_missing = 172,
    file_missing = 173,
    open_failed = 174,
    loading = 176,
    opened = 177,
    initialised = 178,
};

// The one code that the library runs when it is loaded: the handlers are then in before any thread can load code.
[[gnu::constructor]] void install_fork_handlers_at_load() { install_fork_handlers_once<code_loading_fork_handlers>(); }

qz_uint32_t thread_id() { return static_cast<qz_uint32_t>(pthread_self()); }

// Both counters are read under the lock's own mutex so that they belong to the same moment. They
// are returned by value, so the mutex is free again before the trace record is written.
std::pair<int, int> counters_of(sec_rwlock_s& lock) {
    const Lock held{lock.mutex};
    return {lock.count, lock.writers};
}

void trace_lock(Record record, Slot& slot) {
    if (trace_level(info) == 0) return;
    const auto [count, writers] = counters_of(slot.lock);
    trace_event(info, record, thread_id(), traced_or_nil(slot.name), count, writers);
}

void trace_state(Record record, const Slot& slot) {
    trace_event(info, record, thread_id(), traced_or_nil(slot.name), slot.state.load());
}

void trace_loading(Record record, const Slot& slot) {
    trace_event(info, record, traced_or_nil(slot.name), thread_id());
}

void trace_lookup(const Slot& slot, const char* name, bool found) {
    const Category category = found ? info : errors;
    if (trace_level(category) == 0) return;
    trace_event(category, found ? routine_found : routine_missing, bytes_with_nul(name), traced_or_nil(slot.name),
                thread_id());
}

Code report(const LoaderFailure& failure, Message message, const Slot& slot) {
    return fail(SEC_S_MODULE_ERR, message, slot.path, failure.number, failure.reason());
}

Code open_plugin(Slot& slot) {
    if (is_missing_or_empty(slot.path)) {
        // Taken at once, because writing the trace record may change errno before fail() uses it.
        const int number = errno;
        trace_event(errors, file_missing, traced_or_nil(slot.name), thread_id(), bytes_with_nul(slot.path));
        return fail(SEC_S_MODULE_ERR, Message::plugin_not_found, slot.path, number);
    }
    // With RTLD_LOCAL the symbols of one plug-in do not serve to resolve those of another, so each
    // can define its own mpm_init.
    slot.object = open_object(slot.path, RTLD_LOCAL);
    if (slot.object) return SEC_S_SUCCESS;
    const LoaderFailure failure;
    trace_event(errors, open_failed, traced_or_nil(slot.name), thread_id(), bytes_with_nul(slot.path), failure.number,
                traced_or_nil(failure.text.get()));
    return report(failure, Message::plugin_not_loaded, slot);
}

// Needs the write lock.
Code sec__load_mpm(Slot& slot) {
    constexpr const char* init_name = "mpm_init";
    trace_loading(loading, slot);
    if (const Code rc = open_plugin(slot)) return rc;
    trace_loading(opened, slot);
    const auto init = reinterpret_cast<sec_mpm_init_routine_t>(dlsym(slot.object, init_name));
    if (!init) {
        // Captured before the object is closed, since dlclose can replace the error that dlsym
        // left. Clearing slot.object keeps a later attempt from finding a closed handle.
        const LoaderFailure failure;
        close_object(std::exchange(slot.object, nullptr));
        trace_lookup(slot, init_name, false);
        return report(failure, Message::plugin_without_init, slot);
    }
    trace_lookup(slot, init_name, true);
    init();
    // Set only after mpm_init has returned. A failure above leaves the bit clear, so the next
    // caller tries again.
    slot.state |= Slot::loaded;
    trace_loading(initialised, slot);
    return SEC_S_SUCCESS;
}

// Trades the caller's read hold for the write hold and back. On failure or cancellation nothing is held.
Code load_as_writer(Slot& slot) {
    sec__lock_promote(&slot.lock);
    OnExit unlock{[&] {
        sec__unlock_write(&slot.lock);
        trace_lock(write_unlocked, slot);
    }};
    trace_lock(promoted, slot);
    // Promotion lets other writers in first.
    const bool loaded = slot.state & Slot::loaded;
    // Two readers may both find the plug-in missing. The first to be promoted loads it; the second
    // arrives here with the bit set and skips the load, so mpm_init does not run twice.
    trace_state(loaded ? loaded_meanwhile : not_loaded, slot);
    if (const Code rc = loaded ? SEC_S_SUCCESS : sec__load_mpm(slot)) return rc;
    // Must come before the demotion: from there on the hold is a read hold, which the guard's
    // write unlock would not match.
    unlock.dismiss();
    sec__lock_demote(&slot.lock);
    return SEC_S_SUCCESS;
}

void unlock_read(Slot& slot) {
    sec__unlock_read(&slot.lock);
    trace_lock(read_unlocked, slot);
}

}  // namespace

Code sec__mpm_start_routine(Slot& slot, const char* name, void*& routine) {
    sec__lock_read(&slot.lock);
    // Even a trace record may wait, and so be cancelled.
    bool reading = true;
    OnExit unlock{[&] {
        if (reading) unlock_read(slot);
    }};
    trace_lock(read_locked, slot);
    if (!(slot.state & Slot::loaded)) {
        trace_state(not_loaded, slot);
        // load_as_writer gives up the read hold and releases its own lock on failure, so the guard
        // must not unlock during that call.
        reading = false;
        if (const Code rc = load_as_writer(slot)) return rc;
        reading = true;
        trace_lock(demoted, slot);
    }
    routine = dlsym(slot.object, name);
    trace_lookup(slot, name, routine != nullptr);
    if (!routine) return fail(SEC_S_MODULE_ERR, Message::routine_missing);
    unlock.dismiss();
    return SEC_S_SUCCESS;
}

void sec__mpm_end_routine(Slot& slot) {
    // Readers can end their calls at the same time, so the time is stored atomically. It is
    // written while the slot is still locked.
    slot.ltime.store(time(nullptr), std::memory_order_relaxed);
    unlock_read(slot);
}

}  // namespace qz::sec
