/*
 * Keeps the life of a context token, from new_context through the steps of an exchange to its
 * release. Two state bits carry the outcome: `established` says that the exchange is over, and
 * `authenticated` that a plug-in stands behind it, so the queries ask the plug-in only when the
 * second is set. An exchange calls finish_step after each good plug-in step, or
 * establish_unauthenticated to end without one. Every way of ending a context goes through
 * end_plugin_context, which clears the mechanism before calling the plug-in.
 */
#include "security/MAL/lib/context/token.h"

#include <unistd.h>

#include "common/memory.h"
#include "security/MAL/lib/core/buffer.h"
#include "security/MAL/lib/core/call.h"
#include "security/MAL/lib/mechanisms/mnemonics.h"
#include "security/MAL/lib/mechanisms/wrappers.h"

namespace qz::sec {
namespace {

// A plug-in may have no need for a handle, or leave one behind when it fails.
bool has_plugin_context(const Context& context) {
    // Either sign is enough: a handle without the bit comes from a step that failed or from
    // announce_socket, and the bit without a handle from a plug-in that needs none.
    return context.mdata.mpm && (context.mdata.mtoken || context.is(Context::authenticated));
}

// The token forgets the handle first, so that nothing can end it twice.
void end_plugin_context(Context& context, sec_status_s& st) {
    // Has to be worked out before the next two lines clear what it looks at.
    const bool open = has_plugin_context(context);
    const sec_mech_data_s data = std::exchange(context.mdata, {});
    context.state &= ~Context::authenticated;
    if (open) sec__mpm_end_context(*data.mpm, st, data.mtoken);
}

// Leaves `authenticated` alone, so that bit still tells the two kinds of established context
// apart.
void establish(Context& context) { context.state = (context.state & ~Context::continuing) | Context::established; }

Code get_lifetime(const Context& context, sec_status_s& st, qz_int32_t* lifetime) {
    constexpr qz_int32_t unlimited = -1;
    if (context.is(Context::authenticated)) {
        // Uses mdata.mpm unchecked, which relies on `authenticated` being set only while a
        // mechanism is bound. end_plugin_context clears both together.
        return sec__mpm_get_ctx_lifetime(*context.mdata.mpm, st, context.mdata.mtoken, lifetime);
    }
    *lifetime = unlimited;
    return SEC_S_SUCCESS;
}

Code get_flags(const Context& context, sec_status_s& st, qz_uint32_t* flags) {
    *flags = 0;
    // Without a plug-in the answer is 0 and still a success.
    if (!context.is(Context::authenticated)) return SEC_S_SUCCESS;
    if (const Code rc = sec__mpm_get_ctx_flags(*context.mdata.mpm, st, context.mdata.mtoken, flags)) return rc;
    *flags |= SEC_F_AUTHENTICATED;
    return SEC_S_SUCCESS;
}

// The type behind `arg` depends on `attr`: a signed number for the lifetime, an unsigned one for
// the flags, and characters for the mnemonic.
Code get_attribute(sec_status_s& st, sec_token_t token, qz_uint32_t attr, void* arg) {
    const bool known = attr == SEC_ATTR_LIFETIME || attr == SEC_ATTR_FLAGS || attr == SEC_ATTR_MNEMONIC;
    if (!known || !arg || !token) return invalid_arguments(calls::get_ctx_attribute.name);
    const Context* context = as_established(token);
    if (!context) return invalid_token();
    if (attr == SEC_ATTR_LIFETIME) return get_lifetime(*context, st, static_cast<qz_int32_t*>(arg));
    if (attr == SEC_ATTR_FLAGS) return get_flags(*context, st, static_cast<qz_uint32_t*>(arg));
    // strcpy knows no limit, so the caller's array must have room for the name and its nul.
    strcpy(static_cast<char*>(arg), context->is(Context::authenticated) ? context->mdata.mpm->name : no_mechanism);
    return SEC_S_SUCCESS;
}

Code query_lifetime(const char* routine, sec_status_s& st, sec_token_t token, qz_int32_t* lifetime) {
    if (!token || !lifetime) return invalid_arguments(routine);
    const Context* context = as_established(token);
    if (!context) return invalid_token();
    *lifetime = 0;
    // The lifetime was zeroed just above, so it reads 0 if the plug-in fails without setting it.
    // After a bad token it is left untouched.
    return get_lifetime(*context, st, lifetime);
}

Code end_context(sec_status_s& st, sec_token_t token, sec_buffer_t buff) {
    if (token) {
        // Takes ownership, so the token is released at the end of this block. The caller's
        // variable is passed by value and keeps the old address, which must not be used again.
        const OwnedContext context{as_context(token)};
        if (!context) return invalid_token();
        // Done here with the caller's status record, so that the plug-in can report in it. The
        // release that follows finds the mechanism gone and does not end it twice.
        end_plugin_context(*context, st);
    }
    if (buff) sec__free_buffer(buff);
    return SEC_S_SUCCESS;
}

}  // namespace

void ReleaseContext::operator()(Context* context) const {
    // A unique_ptr cannot be unwound through.
    const auto uninterrupted = without_cancellation();
    // Comes first because announce_socket gave the plug-in the address of `sinfo`, whose path is
    // freed below.
    drop_mechanism(*context);
    if (context->sinfo.type & SEC_F_SOCKET_BOUND) unlink(context->sinfo.path);
    free(context->sinfo.path);
    for (sec_buffer_s& group : groups_of(context->privset)) sec_release_buffer(&group);
    sec__free_privset_info(context->privset);
    // Clears the magic number and the handles before the memory goes back.
    wipe(context, sizeof *context);
    free(context);
}

OwnedContext new_context() {
    OwnedContext context{allocate<Context>().release()};
    // as_context knows a token by this number and gives null without it.
    if (context) context->magic = context_magic;
    return context;
}

void drop_mechanism(Context& context) {
    // Clean-up often follows a failure, and the plug-in's call must not replace the error or the
    // status already recorded for that.
    const KeepThreadError kept;
    sec_status_s ignored{};
    end_plugin_context(context, ignored);
}

Code announce_socket(Context& context, void* service_handle, sec_status_s& st) {
    if (!context.is(Context::on_socket)) return SEC_S_SUCCESS;
    // The plug-in may create its handle here, before the first real step. has_plugin_context then
    // counts it as open.
    return sec__mpm_set_ctx_attribute(*context.mdata.mpm, st, service_handle, SEC_MPM_ATTR_SOCKET, &context.sinfo,
                                      &context.mdata.mtoken);
}

Code finish_step(Context& context, bool needs_more) {
    // Set even when more steps follow, so that a context dropped halfway is still ended in the
    // plug-in. It does not open the context for use: as_established gives null until establish has
    // run.
    context.state |= Context::authenticated | Context::continuing;
    if (needs_more) return SEC_S_CONTINUE;
    establish(context);
    return SEC_S_SUCCESS;
}

void establish_unauthenticated(Context& context) {
    // Also clears `authenticated`, so require_authenticated refuses to seal or sign through this
    // context.
    drop_mechanism(context);
    establish(context);
}

Code check_silent_step(bool needs_more, bool peer_needs_answer) {
    if (needs_more) return fail(SEC_S_MODULE_ERR, Message::no_token_to_continue);
    if (peer_needs_answer) return fail(SEC_S_MODULE_ERR, Message::no_token_for_peer);
    return SEC_S_SUCCESS;
}

}  // namespace qz::sec

using namespace qz::sec;

extern "C" qz_int32_t sec_get_ctx_attribute(sec_status_t st, sec_token_t token, qz_uint32_t attr, void* arg) {
    const auto body = [&] { return get_attribute(*st, token, attr, arg); };
    return status_call(calls::get_ctx_attribute, st, body, token, attr, arg);
}

extern "C" qz_int32_t sec_get_ctx_lifetime(sec_status_t st, sec_token_t token, qz_int32_t* lifetime) {
    // This routine has no entry in `calls`, so it sets up, checks and clears the status record
    // itself. A null `st` returns before the exit record.
    initialise();
    if (!st) return invalid_arguments(__func__);
    *st = {};
    const Code rc = query_lifetime(__func__, *st, token, lifetime);
    sec__trace_routine_end(__func__, rc, st);
    return rc;
}

extern "C" qz_int32_t sec_end_context(sec_status_t st, sec_token_t token, sec_buffer_t buff) {
    const auto body = [&] { return end_context(*st, token, buff); };
    return status_call(calls::end_context, st, body, token, buff);
}
