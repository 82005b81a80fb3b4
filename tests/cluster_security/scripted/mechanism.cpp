// It allocates with malloc alone, so that it bears failing allocations.

#include "security/common/buffer.h"
#include "tests/cluster_security/scripted/script.h"

using namespace qz;

extern "C" {
// C linkage gives the variable an unmangled name, by which it can be looked up in a loaded
// library. Each loaded copy has its own script.
test::Script script;
}

namespace {

constexpr std::string_view seal = "sealed:";

// The owner is the address of this library's script, which tells its handles from those of another
// copy. The step is the index of the next scripted answer.
struct Context {
    const test::Script* owner;
    size_t step;
};

// Stops at another mechanism's handle.
Context& context_of(void* handle) {
    auto* context = static_cast<Context*>(handle);
    // Aborting ends the process, so a mixed-up handle cannot pass for an ordinary error code.
    if (!context || context->owner != &script) abort();
    return *context;
}

// The routines that return a status mostly go through here. The callback comes first, so it sees
// failing calls too, and a scripted failure replaces the work, so the counters do not move.
template <class Work>
qz_uint32_t run(std::string_view routine, qz_uint32_t* minor, std::string_view input, Work work) {
    if (script.on_call) script.on_call(routine, input);
    const qz_uint32_t major = script.failing == routine ? script.failure : work();
    *minor = major > SEC_S_CONTINUE ? test::Script::minor_status : 0;
    return major;
}

// Returning success lets a routine count and finish in one expression.
qz_uint32_t count(std::atomic<int>& counter, int change) {
    counter += change;
    return SEC_S_SUCCESS;
}

template <class T>
qz_uint32_t give(T* into, T value) {
    *into = value;
    return SEC_S_SUCCESS;
}

qz_uint32_t succeed() { return SEC_S_SUCCESS; }
std::string_view text_in(const sec_buffer_s* buffer) { return text_of(contents(*buffer)); }

qz_uint32_t open_context(void** handle) {
    // A handle that already exists is checked and kept, so it is counted only once, when it is
    // made.
    if (*handle) return context_of(*handle), SEC_S_SUCCESS;
    *handle = malloc(sizeof(Context));
    if (!*handle) return SEC_S_INTERNAL_ERR;
    *static_cast<Context*>(*handle) = {&script, 0};
    return count(script.contexts, 1);
}

// On failure nothing has been written, and the caller passes the error on.
qz_uint32_t fill(sec_buffer_t out, std::string_view first, std::string_view second = {}) {
    if (!allocate_buffer(*out, first.size() + second.size())) return SEC_S_INTERNAL_ERR;
    ByteWriter writer{contents(*out)};
    writer.text(first);
    writer.text(second);
    return SEC_S_SUCCESS;
}

// A lent buffer is counted until mpm_release_buffer takes it back, so a count above zero at the
// end reveals one that was forgotten. The false length is set after filling and does not change
// the memory behind it.
qz_uint32_t lend(sec_buffer_t out, std::string_view first, std::string_view second = {}) {
    if (fill(out, first, second)) return SEC_S_INTERNAL_ERR;
    out->length = script.false_length.value_or(out->length);
    return count(script.buffers, 1);
}

qz_uint32_t take_step(void** handle, sec_buffer_t out) {
    if (open_context(handle)) return SEC_S_INTERNAL_ERR;
    // The index stops at the last step, which then repeats: with 4 steps the fifth call uses
    // min(4, 3) = 3. It moves on even if lending the token fails.
    const test::Step& step = script.steps[std::min(context_of(*handle).step++, script.steps.size() - 1)];
    // An empty token leaves the output buffer untouched and uncounted.
    if (!step.token.empty() && lend(out, step.token)) return SEC_S_INTERNAL_ERR;
    script.last_major = step.major;
    return step.major;
}

qz_uint32_t answer(const std::string& text, size_t terminator, qz_int32_t* length, char* area) {
    // The needed length replaces the caller's room before the comparison, so a caller with too
    // little learns it. For "a@r" with a terminator that is 4. An empty text needs 0, without a
    // terminator.
    const auto room = std::exchange(*length, static_cast<qz_int32_t>(text.empty() ? 0 : text.size() + terminator));
    if (*length > room) return SEC_S_MEMORY_ERR;
    memcpy(area, text.c_str(), *length);
    // Only the reported length is false; the copy above stayed within the room.
    return give(length, script.false_length.value_or(*length));
}

// This is 32-bit FNV-1a. The hash runs on from piece to piece, so the way the data is divided does
// not matter: "foo" and "bar" give the same as "foobar".
uint32_t hash_of(qz_int32_t pieces, const iovec* vector) {
    uint32_t hash = 0x811c9dc5;
    for (const iovec& piece : std::span{vector, static_cast<size_t>(pieces)}) {
        for (const uint8_t byte : bytes_at(piece.iov_base, piece.iov_len)) hash = (hash ^ byte) * 0x01000193;
    }
    // A fixed byte order makes the signature the same on every host, as the tests compare its
    // bytes.
    return big_endian(hash);
}

}  // namespace

// This routine has no status to return, so it calls the callback itself instead of using run.
void mpm_init() {
    if (script.on_call) script.on_call(__func__, {});
    ++script.inits;
}

// Only a start that succeeds is counted, and mpm_end takes it off again.
qz_uint32_t mpm_start(qz_uint32_t* minor, qz_uint32_t, void**) {
    return run(__func__, minor, {}, [] { return count(script.services, 1); });
}

qz_uint32_t mpm_end(qz_uint32_t* minor, qz_uint32_t, void*) {
    return run(__func__, minor, {}, [] { return count(script.services, -1); });
}

qz_uint32_t mpm_login_as_service(qz_uint32_t* minor, const char* name, void*) {
    return run(__func__, minor, name, [] { return count(script.logins, 1); });
}

qz_uint32_t mpm_login_as_user(qz_uint32_t* minor, sec_buffer_t id, void*, qz_uint32_t, void*) {
    return run(__func__, minor, text_in(id), succeed);
}

qz_uint32_t mpm_renew_identity(qz_uint32_t* minor, void*, qz_int32_t*) { return run(__func__, minor, {}, succeed); }

// The context is made even when the routine then fails.
qz_uint32_t mpm_set_ctx_attribute(qz_uint32_t* minor, void*, qz_uint32_t, void* data, void** context) {
    const char* path = static_cast<sec_socket_info_t>(data)->path;
    // Opening comes before run, so a scripted failure leaves a context that the caller must still
    // end.
    return open_context(context) ? SEC_S_INTERNAL_ERR : run(__func__, minor, path ? path : "", succeed);
}

qz_uint32_t mpm_start_sec_context(qz_uint32_t* minor, void*, const char*, const char* host, qz_uint32_t, void** context,
                                  sec_buffer_t out) {
    // A scripted failure here opens no context, since take_step is then not reached.
    return run(__func__, minor, host, [&] { return take_step(context, out); });
}

qz_uint32_t mpm_complete_sec_context(qz_uint32_t* minor, sec_buffer_t in, void* context, sec_buffer_t out) {
    // The handle is checked first because take_step would make a new context for a null one, and
    // that one would be lost: it goes into the local parameter, not back to the caller.
    return run(__func__, minor, text_in(in), [&] { return context_of(context), take_step(&context, out); });
}

qz_uint32_t mpm_receive_sec_context(qz_uint32_t* minor, void*, sec_buffer_t in, void** context, sec_buffer_t out,
                                    qz_uint32_t*) {
    return run(__func__, minor, text_in(in), [&] { return take_step(context, out); });
}

qz_uint32_t mpm_end_context(qz_uint32_t* minor, void* context) {
    // The context is freed and counted off before run, so it is gone even when the routine is told
    // to fail.
    free(&context_of(context));
    --script.contexts;
    return run(__func__, minor, {}, succeed);
}

qz_uint32_t mpm_release_buffer(qz_uint32_t*, sec_buffer_t buffer) {
    // This takes back what lend gave out.
    free_buffer(*buffer);
    return count(script.buffers, -1);
}

qz_uint32_t mpm_get_ctx_lifetime(qz_uint32_t* minor, void*, qz_int32_t* lifetime) {
    return run(__func__, minor, {}, [&] { return give(lifetime, 3600); });
}

qz_uint32_t mpm_get_ctx_flags(qz_uint32_t* minor, void*, qz_uint32_t* flags) {
    return run(__func__, minor, {}, [&] { return give(flags, script.flags); });
}

qz_uint32_t mpm_prepare_data(qz_uint32_t* minor, void*, qz_uint32_t, sec_buffer_t in, sec_buffer_t out) {
    // The sealed text is the prefix and then the data, readable as it is, so tests can write out
    // the expected bytes.
    return run(__func__, minor, {}, [&] { return lend(out, seal, text_in(in)); });
}

qz_uint32_t mpm_process_data(qz_uint32_t* minor, void*, sec_buffer_t in, sec_buffer_t out) {
    return run(__func__, minor, {}, [&] {
        // The plain text is filled, not lent, so it is not counted as one to be returned through
        // mpm_release_buffer. Input without the prefix is refused.
        return text_in(in).starts_with(seal) ? fill(out, text_in(in).substr(seal.size())) : SEC_S_BUFFER_ERR;
    });
}

qz_uint32_t mpm_sign_data_v(qz_uint32_t* minor, void*, qz_int32_t pieces, const iovec* vector, sec_buffer_t signature) {
    const uint32_t hash = hash_of(pieces, vector);
    // The bytes are copied into the buffer before the local hash goes out of scope.
    return run(__func__, minor, {}, [&] { return lend(signature, text_of(bytes_at(&hash, sizeof hash))); });
}

qz_uint32_t mpm_verify_data_v(qz_uint32_t* minor, void*, sec_buffer_t signature, qz_int32_t pieces,
                              const iovec* vector) {
    const uint32_t hash = hash_of(pieces, vector);
    // The whole signature is compared, so one of another length does not match either.
    const bool matches = text_in(signature) == text_of(bytes_at(&hash, sizeof hash));
    return run(__func__, minor, {}, [&]() -> qz_uint32_t { return matches ? SEC_S_SUCCESS : SEC_S_SIGNATURE_ERR; });
}

qz_uint32_t mpm_get_client_name(qz_uint32_t* minor, void*, qz_int32_t* length, char* name) {
    // The 1 makes the reported length include the terminating zero.
    return run(__func__, minor, {}, [&] { return answer(script.name, 1, length, name); });
}

qz_uint32_t mpm_get_mapped_name(qz_uint32_t* minor, void*, qz_int32_t* length, char* name) {
    return run(__func__, minor, {}, [&] { return answer(script.mapped_name, 1, length, name); });
}

qz_uint32_t mpm_get_client_id(qz_uint32_t* minor, void*, qz_int32_t* length, char* id) {
    // An id is plain bytes, so its length has no terminator.
    return run(__func__, minor, {}, [&] { return answer(script.id, 0, length, id); });
}

qz_uint32_t mpm_create_id_context(qz_uint32_t* minor, qz_uint32_t, void*, void** context) {
    // An identity gets a context of its own, counted with the others, so it has to be ended as
    // well.
    return run(__func__, minor, {}, [&] { return open_context(context); });
}
