// The configuration calls.

#include <cstring>

#include "common/text.h"
#include "trace/components.h"
#include "trace/errors.h"
#include "trace/levels.h"
#include "trace/lifecycle.h"
#include "trace/tracing.h"

using namespace qz;
using namespace qz::tr;

namespace {

// Runs `work` with the mutex held. It returns 0, or a code that it has recorded.
template <class Work>
qz_int32_t locked_call(Work work) {
    // The lock outlives `work` and the recording of its result, so whatever `work` undoes on its
    // way out is still done under the mutex.
    const AnchorLock held;
    if (held.error()) return set_error_int(TR_LOCK_FAILED, held.error());
    const int code = work();
    return code != 0 ? code : ob_set_no_error_1();
}

// Whichever of these calls comes first sets up the anchor. Unregistering uses locked_call directly
// and so never does.
template <class Work>
qz_int32_t configuration_call(Work work) {
    return locked_call([&] {
        if (!anchor.bInitialized) init(&anchor);
        return work();
    });
}

int start_if_wanted() { return is_trace_on(&anchor) ? start_trace(&anchor) : 0; }

}  // namespace

extern "C" qz_int32_t tr_register_component_1(const qz_char_t* pComponentId, tr_detail_level_t* pLevelArray,
                                              const tr_category_description_t* pCategoryDesc,
                                              qz_uint32_t numberOfCategories) {
    // This reads nothing but the arguments, so it can run before the mutex is taken.
    if (const int code = check_registration(pComponentId, pLevelArray, pCategoryDesc, numberOfCategories)) return code;
    return configuration_call([&] {
        const auto* component = add_component(&anchor, pComponentId, pLevelArray, {pCategoryDesc, numberOfCategories});
        if (!component) return set_error(TR_NO_MEMORY);
        // A failed start leaves the component registered; a cancellation does not.
        OnExit register_cleanup{[] { remove_component(anchor.pFirstComp); }};
        // Specifications given before this registration are replayed for the new component alone,
        // leaving the others' levels as they are. It has to follow add_component, which would
        // otherwise overwrite the result with the minimum levels.
        apply_trace_specs(&anchor, anchor.pFirstTraceSpec, component);
        const int code = start_if_wanted();
        // Until here an unwinding thread removes the head of the list, which is still this
        // component because the mutex has been held throughout.
        register_cleanup.dismiss();
        return code;
    });
}

extern "C" qz_int32_t tr_unregister_component_1(const qz_char_t* pComponentId) {
    if (!has_text(pComponentId)) return set_error(TR_NO_COMPONENT_ID);
    return locked_call([&] {
        // With several registrations of one id, each call removes the newest that is left.
        component_anchor_t*& link = find_component(&anchor, pComponentId);
        if (!link) return set_error_str(TR_NOT_REGISTERED, pComponentId);
        remove_component(link);
        // Asked after the removal, so that only the remaining components' levels can keep the
        // trace going.
        if (!is_trace_on(&anchor)) stop_trace(&anchor);
        return 0;
    });
}

extern "C" qz_int32_t tr_set_trace_levels_1(const qz_char_t* pLevelString) {
    return configuration_call([&] {
        if (!has_text(pLevelString)) return 0;
        // Remembers where the list ended, so that only the new specifications are applied. With A
        // and B stored and C added, this is B and the work starts at B's pNext; with an empty list
        // it is null and the work starts at the first. If parsing fails, the list is cut back to
        // this point and no level changes.
        const trace_level_spec_t* const last_old = anchor.pLastTraceSpec;
        if (const int code = parse_trace_spec(pLevelString, &anchor.pFirstTraceSpec, &anchor.pLastTraceSpec)) {
            return code;
        }
        apply_trace_specs(&anchor, last_old ? last_old->pNext : anchor.pFirstTraceSpec, nullptr);
        return start_if_wanted();
    });
}

extern "C" qz_int32_t tr_set_filename_1(const qz_char_t* pFileName) {
    const char* const name = or_empty(pFileName);
    return configuration_call([&] {
        // A length equal to the array's size is refused too, since the NUL needs the last byte. An
        // empty name passes; it stops the trace, and is_trace_on then keeps it from starting.
        if (strlen(name) >= sizeof anchor.fileName) return set_error_str(TR_BAD_FILENAME, name);
        if (strcmp(name, anchor.fileName) == 0) return 0;
        // The running trace is ended before the name changes, and an unchanged name never gets
        // this far.
        stop_trace(&anchor);
        strcpy(anchor.fileName, name);
        return start_if_wanted();
    });
}

extern "C" qz_int32_t tr_get_filename_1(qz_char_t* pFileName) {
    return configuration_call([&] {
        strcpy(pFileName, anchor.fileName);
        return 0;
    });
}

extern "C" qz_int32_t tr_set_size_1(qz_uint32_t newSize) {
    return configuration_call([&] {
        // The new size is stored in every case, but only a changed size restarts a trace, and only
        // if one is mapped. Otherwise it waits for the next start.
        if (std::exchange(anchor.uRequestedFileSize, newSize) == newSize || !anchor.pMap) return 0;
        stop_trace(&anchor);
        return start_trace(&anchor);
    });
}

extern "C" qz_int32_t tr_get_size_1(qz_uint32_t* pSize) {
    return configuration_call([&] {
        *pSize = anchor.pMap ? anchor.uActualFileSize : anchor.uRequestedFileSize;
        // The requested size has been handed over even when this reports that no trace is active.
        return anchor.pMap ? 0 : set_error(TR_NOT_TRACING);
    });
}

extern "C" qz_int32_t tr_flush_1() {
    // With no file mapped there is nothing to flush, which counts as success.
    return configuration_call(
        [] { return !anchor.pMap || synchronise(&anchor) ? 0 : set_error_int(TR_FLUSH_FAILED, errno); });
}

// An alias needs its target defined in the same translation unit, so these have to stay beside the
// functions they name.
[[gnu::alias("tr_register_component_1")]] decltype(tr_register_component_1) __tr_register_component_1;
[[gnu::alias("tr_unregister_component_1")]] decltype(tr_unregister_component_1) __tr_unregister_component_1;
[[gnu::alias("tr_set_trace_levels_1")]] decltype(tr_set_trace_levels_1) __tr_set_trace_levels_1;
[[gnu::alias("tr_set_filename_1")]] decltype(tr_set_filename_1) __tr_set_filename_1;
[[gnu::alias("tr_set_size_1")]] decltype(tr_set_size_1) __tr_set_size_1;
