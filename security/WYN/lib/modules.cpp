// Loading the encryption modules, and the two calls that go through them.

#include "security/WYN/lib/call.h"
#include "security/common/loader.h"

using namespace qz;
using namespace qz::wyn;

namespace {

// Loads the module behind a key type when it is first needed and sends encryption and decryption
// through the routines found in it. A public call passes its arguments to call_module, which
// checks them, has wyn__load_crypto_module make the type's table row ready, and then calls the
// routine stored there. The row keeps the outcome under the library's mutex: a loaded module is
// used again, and a failed one is not tried a second time. find_routine returns null for a name
// the module does not export, which load_module takes as an incomplete module.
wyn_cipher_routine_t* find_routine(void* module, const char* name) {
    return reinterpret_cast<wyn_cipher_routine_t*>(dlsym(module, name));
}

// A module is never closed, not even an incomplete one: its constructors have run.
Status load_module(wyn__e_algo_table_s& row) {
    if (is_missing_or_empty(row.path)) return fail(SEC_S_MODULE_ERR, Message::module_missing, row.path);
    row.object = open_object(row.path, 0);
    if (!row.object) {
        const LoaderFailure failure;
        return fail(SEC_S_MODULE_ERR, Message::module_not_loaded, row.path, failure.number, failure.reason());
    }
    row.encrypt_message = find_routine(row.object, "wyn__encrypt_message");
    // Looked up only when the first routine was found, so the single test below catches either one
    // missing. That relies on decrypt_message being null until now.
    if (row.encrypt_message) row.decrypt_message = find_routine(row.object, "wyn__decrypt_message");
    if (!row.decrypt_message) return fail(SEC_S_MODULE_ERR, Message::module_incomplete, row.path);
    return SEC_S_SUCCESS;
}

// The routine is given as a pointer to a member, not as a function pointer, because the row's
// pointers are filled in by loading, which may happen inside this call.
Status call_module(const TraceIds& ids, const char* call, wyn_cipher_routine_t* wyn__e_algo_table_s::*routine,
                   const sec_key_s* key, const sec_buffer_s* in, sec_buffer_s* out) {
    const auto body = [&] {
        // A null input is a success with nothing done: the key is not checked and out is not
        // touched. An input that is there but has no bytes is an error further down.
        if (!in) return SEC_S_SUCCESS;
        if (!key) return bad_argument(call, 1, key);
        // Also makes sure that the type is a listed one before it is used to look up a row.
        if (!key_usable(*key)) return invalid_key(*key);
        if (!has_bytes(in)) return bad_argument(call, 2, in);
        if (!out) return bad_argument(call, 3, out);
        *out = {};
        // out has been cleared by now, so a module that fails to load leaves it empty, while the
        // argument errors above leave it as it was.
        if (const Status status = wyn__load_crypto_module(key->type)) return status;
        // Read without the mutex: the load call above has just taken and released it, and a loaded
        // row's routines are not written again.
        return (cipher_of(key->type).*routine)(key, in, out);
    };
    return api_call(ids, body, key, in, out);
}

}  // namespace

// Expects a listed type, which both callers in the library's public calls check first. The mutex
// is held during the load itself, so a second thread asking for the same module waits and then
// finds it loaded instead of loading it again.
extern "C" qz_int32_t wyn__load_crypto_module(qz_uint32_t type) {
    const auto body = [&] {
        wyn__e_algo_table_s& row = cipher_of(type);
        const Lock held{wyn__state.mutex};
        if (row.edm_state == ModuleState::loaded) return SEC_S_SUCCESS;
        // A failure is final for the row, so a module file put right later is not picked up by a
        // process that has already failed to load it.
        if (row.edm_state == ModuleState::failed)
            return fail(SEC_S_MODULE_ERR, Message::module_failed_before, row.path);
        const Status status = load_module(row);
        // Set while the mutex is still held, for failure as well as success, so the next thread
        // sees the final state and not a half-filled row.
        row.edm_state = status == SEC_S_SUCCESS ? ModuleState::loaded : ModuleState::failed;
        return status;
    };
    return traced(trace_ids::load_crypto_module, body, type);
}

// __func__ has to be taken here, since inside call_module it would no longer name the public call
// that the argument errors report.
extern "C" qz_int32_t sec_encrypt_message(const sec_key_desc* key, const sec_buffer_desc* in, sec_buffer_t out) {
    return call_module(trace_ids::encrypt_message, __func__, &wyn__e_algo_table_s::encrypt_message, key, in, out);
}

// Differs from encryption in the routine chosen and the trace ids; the checks, their order and the
// argument positions are the same.
extern "C" qz_int32_t sec_decrypt_message(const sec_key_desc* key, const sec_buffer_desc* in, sec_buffer_t out) {
    return call_module(trace_ids::decrypt_message, __func__, &wyn__e_algo_table_s::decrypt_message, key, in, out);
}
