// Error objects, the holds on them, and each thread's current error.

#include <array>
#include <climits>

#include "common/guards.h"
#include "common/memory.h"
#include "common/thread_error.h"
#include "utils/errors/control.h"

namespace qz::errors {
namespace {

// Builds error objects, counts the holds on them and keeps one current error per thread. Each
// object lies inside a control record with a mutex and two counts, one for threads and one for
// callers, and a release that finds both at 0 frees it. Setting an error puts a record into the
// thread's slot and then drops the hold on the one it displaces, while packaging gives the hold to
// the caller. Two static records, for no error and for internal failure, need no allocation, and
// counting and freeing pass them by.
constexpr ob_error_t describe(qz_int32_t id, const char* ffdc_id, const char* catalog, qz_int32_t set,
                              qz_int32_t number, const char* text) {
    return {id, const_cast<char*>(ffdc_id), const_cast<char*>(catalog), set, number, const_cast<char*>(text)};
}

constexpr ob_error_ctrl_t static_error(qz_int32_t id, qz_int32_t number, const char* text) {
    return {PTHREAD_MUTEX_INITIALIZER, uncounted, uncounted, is_static,
            describe(id, nullptr, "clerror", message_set_number, number, text)};
}

// Both records are initialised at compile time, so code that runs in static constructors can
// already use them.
constinit ob_error_ctrl_t ok_error_ctrl = static_error(0, 1, "XXXX-YYY No error to report.\n");
constinit ob_error_ctrl_t internal_error_ctrl =
    static_error(OB_INTERNAL_FAILURE, 2, "XXXX-YYY Cannot report error because of internal failure.\n");

// Null stands for no error. Any other pointer must be to the ob_error inside a control record,
// because control_of steps back from it by a fixed distance; a bare ob_error_t of a caller would
// lead to unrelated memory.
ob_error_ctrl_t& control_or_ok(ob_error_t* error) { return error ? control_of(*error) : ok_error_ctrl; }

// ---- Holds ----

using ob_reftype_t = int ob_error_ctrl_t::*;
// As pointers to members, these let one set of functions count either kind of hold.
constexpr ob_reftype_t OB_INTREF = &ob_error_ctrl_t::ob_error_intref;
constexpr ob_reftype_t OB_EXTREF = &ob_error_ctrl_t::ob_error_extref;

// The last hold must be gone and the mutex unlocked. Without owns_copies the arguments belong to
// the caller and are left alone.
void ob_free_error_ctrl(ob_error_ctrl_t& control) {
    if (control.ob_error_flags & owns_copies)
        ob_rel_error_args_1(control.ob_error.ob_args, control.ob_error.ob_arg_cnt);
    must_succeed(pthread_mutex_destroy(&control.ob_error_mutex));
    free(&control);
}

void ob_ref_error_ctrl(ob_error_ctrl_t& control, ob_reftype_t kind) {
    if (control.ob_error_flags & is_static) return;
    const Lock held{control.ob_error_mutex};
    int& count = control.*kind;
    // One hold more at INT_MAX gives -1 instead of a signed overflow, and -1 then stays -1. As it
    // never returns to 0, drop_hold cannot report the object as free.
    count = count == INT_MAX || count == uncounted ? uncounted : count + 1;
}

// Says whether no hold is left.
bool drop_hold(ob_error_ctrl_t& control, ob_reftype_t kind) {
    const Lock held{control.ob_error_mutex};
    // A count of 0 or -1 is not lowered. With one thread hold and one caller hold, the caller's
    // release leaves 1 and 0, so the object lives on until the thread drops it too.
    if (control.*kind > 0) --(control.*kind);
    return control.ob_error_intref == 0 && control.ob_error_extref == 0;
}

void ob_unref_error_ctrl(ob_error_ctrl_t& control, ob_reftype_t kind) {
    // The flag is tested first, so a static record's mutex is never locked. drop_hold has unlocked
    // the mutex by the time it returns, which must come before the record is freed.
    if (!(control.ob_error_flags & is_static) && drop_hold(control, kind)) ob_free_error_ctrl(control);
}

// ---- Building ----

// A new object with one hold and `extra` bytes behind it, or null.
ob_error_ctrl_t* ob_init_error_ctrl(const ob_error_t& error, ob_reftype_t holder, size_t extra = 0) {
    Owned<ob_error_ctrl_t> control{static_cast<ob_error_ctrl_t*>(malloc(sizeof(ob_error_ctrl_t) + extra))};
    if (!control) return nullptr;
    *control = {.ob_error = error};
    // The other count and the flags are 0 from the assignment above, so a record borrows its texts
    // and arguments unless the caller sets owns_copies.
    control.get()->*holder = 1;
    // If the mutex cannot be made, the record must not go to ob_free_error_ctrl, which would
    // destroy a mutex that never existed.
    return pthread_mutex_init(&control->ob_error_mutex, nullptr) == 0 ? control.release() : nullptr;
}

// A new object with one hold and its own copy of everything, or the internal-failure object.
ob_error_ctrl_t& build_copy(const ob_error_t& error, va_list inserts, ob_reftype_t holder) {
    // Measuring and copying both walk this list and skip the same nulls, so the room fits exactly:
    // "ab", null and "xyz" need 3 + 0 + 4 = 7 bytes.
    constexpr std::array texts{&ob_error_t::ob_ffdc_id, &ob_error_t::ob_msg_cat, &ob_error_t::ob_msg_default};
    size_t text_size = 0;
    for (const auto text : texts)
        if (error.*text) text_size += strlen(error.*text) + 1;

    ob_error_ctrl_t* const control = ob_init_error_ctrl(error, holder, text_size);
    if (!control) return internal_error_ctrl;
    control->ob_error_flags = owns_copies;
    ob_error_t& copy = control->ob_error;
    char* room = reinterpret_cast<char*>(control + 1);
    for (const auto text : texts) {
        if (!(error.*text)) continue;
        copy.*text = room;
        // stpcpy returns the address of the NUL it wrote, so the next text starts one further on.
        room = stpcpy(room, error.*text) + 1;
    }

    // The default text is also the format that types the inserts. When it is null, capturing them
    // fails and the caller gets the internal-failure object.
    if (ob_set_error_args_1(copy.ob_msg_default, inserts, &copy.ob_args, &copy.ob_arg_cnt) == 0) return *control;
    // ob_args is still null here, since ob_set_error_args_1 writes it only on success, so the
    // release finds no arguments to free.
    ob_free_error_ctrl(*control);
    return internal_error_ctrl;
}

// Adds no hold: the one that the object was built with passes to the caller.
qz_int32_t hand_out(ob_error_ctrl_t& control, ob_error_t** error) {
    *error = &control.ob_error;
    return control.ob_error.ob_error_id;
}

// The thread's slot. The key's value is the control record itself, so a thread needs no memory to have an error.

pthread_once_t ob_once_ctrl = PTHREAD_ONCE_INIT;
pthread_key_t ob_key;
// Written once under pthread_once, before any thread gets past that call, so it can be read
// without a lock.
bool ob_key_ok;

// Runs at the exit of a thread whose slot is not null, and drops the hold that the slot had.
void leave_slot(void* control) { ob_unref_error_ctrl(*static_cast<ob_error_ctrl_t*>(control), OB_INTREF); }

// Null when threads cannot have a current error.
ob_error_ctrl_t* current_error() {
    must_succeed(pthread_once(&ob_once_ctrl, [] { ob_key_ok = pthread_key_create(&ob_key, leave_slot) == 0; }));
    if (!ob_key_ok) return nullptr;
    void* const control = pthread_getspecific(ob_key);
    return control ? static_cast<ob_error_ctrl_t*>(control) : &ok_error_ctrl;
}

// Takes over a thread hold on `next`.
qz_int32_t replace_current_error(ob_error_ctrl_t& current, ob_error_ctrl_t& next) {
    // The new record goes in before the old one is dropped, so the slot never points to a freed
    // record. If that fails, the old one stays current and the hold on `next` is dropped instead.
    const bool installed = pthread_setspecific(ob_key, &next) == 0;
    const qz_int32_t result = installed ? next.ob_error.ob_error_id : OB_INTERNAL_FAILURE;
    ob_unref_error_ctrl(installed ? current : next, OB_INTREF);
    return result;
}

}  // namespace
}  // namespace qz::errors

using namespace qz::errors;

extern "C" qz_int32_t ob_pset_error_1(ob_error_t* err_p) {
    ob_error_ctrl_t* const current = current_error();
    if (!current) return OB_INTERNAL_FAILURE;
    ob_error_ctrl_t& next = control_or_ok(err_p);
    // The slot already has its hold on this object, so the counts stay as they are.
    if (&next == current) return next.ob_error.ob_error_id;
    ob_ref_error_ctrl(next, OB_INTREF);
    return replace_current_error(*current, next);
}

extern "C" qz_int32_t ob_set_no_error_1(void) {
    ob_pset_error_1(nullptr);
    return 0;
}

extern "C" qz_int32_t ob_vset_error_1(qz_int32_t error_id, const qz_char_t* ffdc_id, const qz_char_t* msg_cat,
                                      qz_int32_t msg_set, qz_int32_t msg_num, const qz_char_t* msg_default,
                                      va_list val) {
    ob_error_ctrl_t* const current = current_error();
    // Leaves before anything is built, since no slot could take over the new record's hold.
    if (!current) return OB_INTERNAL_FAILURE;
    const ob_error_t error = describe(error_id, ffdc_id, msg_cat, msg_set, msg_num, msg_default);
    return replace_current_error(*current, build_copy(error, val, OB_INTREF));
}

extern "C" qz_int32_t ob_set_error_1(qz_int32_t error_id, const qz_char_t* ffdc_id, const qz_char_t* msg_cat,
                                     qz_int32_t msg_set, qz_int32_t msg_num, const qz_char_t* msg_default, ...) {
    va_list inserts;
    va_start(inserts, msg_default);
    const qz_int32_t result = ob_vset_error_1(error_id, ffdc_id, msg_cat, msg_set, msg_num, msg_default, inserts);
    va_end(inserts);
    return result;
}

// The caller gets a hold of its own, so the object outlasts later changes of the thread's error
// until ob_rel_error_1 drops that hold.
extern "C" void ob_get_error_1(ob_error_t** err_pp) {
    ob_error_ctrl_t* const current = current_error();
    ob_dup_error_1(current ? &current->ob_error : &internal_error_ctrl.ob_error, err_pp);
}

extern "C" qz_int32_t ob_pkg_no_error_1(ob_error_t** err_pp) { return hand_out(ok_error_ctrl, err_pp); }

extern "C" qz_int32_t ob_vpkg_error_1(ob_error_t** err_pp, qz_int32_t error_id, const qz_char_t* ffdc_id,
                                      const qz_char_t* msg_cat, qz_int32_t msg_set, qz_int32_t msg_num,
                                      const qz_char_t* msg_default, va_list val) {
    const ob_error_t error = describe(error_id, ffdc_id, msg_cat, msg_set, msg_num, msg_default);
    return hand_out(build_copy(error, val, OB_EXTREF), err_pp);
}

extern "C" qz_int32_t ob_pkg_error_1(ob_error_t** err_pp, qz_int32_t error_id, const qz_char_t* ffdc_id,
                                     const qz_char_t* msg_cat, qz_int32_t msg_set, qz_int32_t msg_num,
                                     const qz_char_t* msg_default, ...) {
    va_list inserts;
    va_start(inserts, msg_default);
    const qz_int32_t result =
        ob_vpkg_error_1(err_pp, error_id, ffdc_id, msg_cat, msg_set, msg_num, msg_default, inserts);
    va_end(inserts);
    return result;
}

extern "C" qz_int32_t ob_apkg_error_1(ob_error_t** err_pp, qz_int32_t error_id, const qz_char_t* ffdc_id,
                                      const qz_char_t* msg_cat, qz_int32_t msg_set, qz_int32_t msg_num,
                                      const qz_char_t* msg_default, const ob_error_arg_t* args, qz_uint32_t arg_cnt) {
    ob_error_t error = describe(error_id, ffdc_id, msg_cat, msg_set, msg_num, msg_default);
    error.ob_arg_cnt = arg_cnt;
    error.ob_args = const_cast<ob_error_arg_t*>(args);
    // Only the pointers are stored, so the texts and the arguments must outlive the object.
    ob_error_ctrl_t* const control = ob_init_error_ctrl(error, OB_EXTREF);
    return hand_out(control ? *control : internal_error_ctrl, err_pp);
}

// Returns the same object with one more hold, not a copy; null gives the no-error object.
extern "C" void ob_dup_error_1(ob_error_t* err_p, ob_error_t** err_pp) {
    ob_error_ctrl_t& control = control_or_ok(err_p);
    ob_ref_error_ctrl(control, OB_EXTREF);
    *err_pp = &control.ob_error;
}

extern "C" void ob_rel_error_1(ob_error_t* err_p) { ob_unref_error_ctrl(control_or_ok(err_p), OB_EXTREF); }
