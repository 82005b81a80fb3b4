// The client's side of a context exchange.

#include "security/MAL/lib/context/token.h"
#include "security/MAL/lib/core/call.h"
#include "security/MAL/lib/core/first_failure.h"
#include "security/MAL/lib/formats/blocks.h"
#include "security/MAL/lib/formats/mechanism_list.h"
#include "security/MAL/lib/mechanisms/imposed.h"
#include "security/MAL/lib/mechanisms/registry.h"
#include "security/MAL/lib/mechanisms/wrappers.h"

namespace qz::sec {
namespace {

// The arguments of sec_start_sec_context that each attempt needs.
struct Request {
    sec_status_s& st;
    Service& service;
    const char* trg_svc;
    const char* trg_host;
    qz_uint32_t flags;
    sec_buffer_s& c_ccdb;
};

Code unauthenticated_forbidden() { return fail(SEC_S_MECH_ERR, Message::unauthenticated_forbidden); }

// Turns the outcome of a successful step of the plug-in into the next block, if there is one, and the call's result.
Code answer(Context& context, const PluginBuffer& token, bool needs_more, const BlockHead& answered,
            sec_buffer_s& c_ccdb) {
    if (token.empty()) {
        if (const Code rc = check_silent_step(needs_more, answered.flags & BlockHead::needs_answer)) return rc;
    } else {
        if (context.seq_no == last_seq_no) return fail(SEC_S_MODULE_ERR, Message::too_many_steps, token.slot.name);
        const BlockHead head{token.slot.code, answered.version, ++context.seq_no, BlockHead::flags_for(needs_more)};
        if (const Code rc = sec__wrap_mech_ccdb(token.record, head, c_ccdb)) return rc;
    }
    return finish_step(context, needs_more);
}

// `declined` is set when the plug-in will not authenticate this client.
Code start_plugin_context(Context& context, const Request& request, PluginBuffer& token, bool& declined) {
    sec_mech_data_s* data;
    if (const Code rc = prepare_mechanism(request.service, token.slot, request.st, data)) return rc;
    context.mdata.mpm = &token.slot;
    if (const Code rc = announce_socket(context, data->mtoken, request.st)) return rc;
    const Code rc = sec__mpm_start_sec_context(token.slot, request.st, data->mtoken, request.flags, request.trg_svc,
                                               request.trg_host, &context.mdata.mtoken, &token.record);
    declined |= plugin_answered(rc, request.st, SEC_S_UNAUTHENTICATED);
    return rc;
}

// Stops at the first mechanism that starts, which also overrules those that declined.
Code try_mechanisms(Context& context, const Request& request, MechanismCodes codes, bool& declined) {
    sec__error_clear(request.st);
    Code rc = SEC_S_SUCCESS;
    for (size_t i = 0; i < codes.size(); ++i) {
        Slot* slot = sec__get_mpm_entry(codes[i]);
        if (!slot) {
            sec__error_clear(request.st);
            return invalid_mechanism();
        }
        PluginBuffer token{*slot};
        rc = captured(start_plugin_context(context, request, token, declined), request.st);
        if (rc == SEC_S_SUCCESS) {
            // Read first, since dropping an earlier failure zero-fills the status record.
            const bool needs_more = request.st.maj_stat == SEC_S_CONTINUE;
            sec__error_clear(request.st);
            declined = false;
            context.state |= Context::authenticated;
            return answer(context, token, needs_more, {.version = sequenced_version}, request.c_ccdb);
        }
        drop_mechanism(context);
    }
    return rc;
}

Code start_unauthenticated(Context& context, const Request& request) {
    sec__error_clear(request.st);
    if (context.is(Context::must_authenticate)) return unauthenticated_forbidden();
    const BlockHead head{SEC_MECH_NONE, sequenced_version, ++context.seq_no};
    if (const Code rc = sec__wrap_mech_ccdb({}, head, request.c_ccdb)) return rc;
    establish_unauthenticated(context);
    return fail(SEC_S_UNAUTHENTICATED, Message::client_unauthenticated);
}

Code start_exchange(Context& context, const Request& request, const sec_buffer_s* smechs) {
    context.version = sequenced_version;
    context.state |= Context::client;
    if (!smechs) return invalid_arguments(calls::start_sec_context.name);
    if (unauthenticated_is_forbidden()) context.state |= Context::must_authenticate;
    MechanismCodes codes;
    if (const Code rc = read_mechanism_list(*smechs, codes)) return rc;

    bool declined = false;
    Code rc = try_mechanisms(context, request, codes, declined);
    if (codes.empty() || declined) return start_unauthenticated(context, request);
    if (is_failure(rc)) sec__error_retrieve(rc, request.st);
    return rc;
}

Code start_on_token(sec_token_t& ctoken, const Request& request, const sec_buffer_s* smechs) {
    if (ctoken) {
        const Context* given = as_context(ctoken);
        if (!given || given->state != Context::on_socket || given->seq_no != 0) return invalid_token();
    } else {
        ctoken = new_context().release();
        if (!ctoken) return no_memory(calls::start_sec_context.name, sizeof(Context));
    }
    return start_exchange(*as_context(ctoken), request, smechs);
}

Code continue_exchange(Context& context, sec_status_s& st, const sec_buffer_s& s_ccdb, sec_buffer_s& c_ccdb) {
    BlockHead head;
    Buffer server_token;
    if (const Code rc = sec__unwrap_mech_ccdb(s_ccdb, head, server_token)) return rc;
    if (head.version == sequenced_version && head.seq_no != context.seq_no) return corrupt_buffer();
    if (head.mech == SEC_MECH_NONE) {
        if (context.is(Context::must_authenticate)) return unauthenticated_forbidden();
        establish_unauthenticated(context);
        return fail(SEC_S_UNAUTHENTICATED, Message::forced_unauthenticated);
    }
    Slot* slot = context.mdata.mpm;
    if (!slot || head.mech != slot->code) return invalid_mechanism();
    PluginBuffer token{*slot};
    const Code rc = sec__mpm_complete_sec_context(*slot, st, &server_token, context.mdata.mtoken, &token.record);
    return rc ? rc : answer(context, token, st.maj_stat == SEC_S_CONTINUE, head, c_ccdb);
}

Code complete(sec_status_s& st, const sec_buffer_s* s_ccdb, sec_token_t* ctoken, sec_buffer_t c_ccdb) {
    const char* const routine = calls::complete_sec_context.name;
    if (!ctoken || !*ctoken) return invalid_arguments(routine);
    if (!s_ccdb || is_unfilled(*s_ccdb) || !c_ccdb) {
        discard_context(*ctoken);
        return invalid_arguments(routine);
    }
    // A token that is not a client's in mid-exchange stays the caller's, as it was.
    Context* context = as_context(*ctoken);
    if (!context || !context->is(Context::client) || context->is(Context::established) || context->seq_no == 0) {
        return invalid_token();
    }
    const Code rc = continue_exchange(*context, st, *s_ccdb, *c_ccdb);
    if (is_failure(rc)) discard_context(*ctoken);
    return rc;
}

}  // namespace
}  // namespace qz::sec

using namespace qz::sec;

extern "C" qz_int32_t sec_start_sec_context(sec_status_t st, sec_token_t stoken, sec_buffer_t smechs,
                                            const qz_char_t* trg_svc, const qz_char_t* trg_host, qz_uint32_t flags,
                                            sec_token_t* ctoken, sec_buffer_t c_ccdb) {
    const Call& call = calls::start_sec_context;
    if (c_ccdb) *c_ccdb = {};
    // Until the token is taken up, a failure leaves the caller's variable as it was: it may be the caller's only
    // handle to a socket context, which holds memory and a name in the file system.
    const auto body = [&] {
        if (!trg_svc || !stoken || !trg_host || !ctoken || !c_ccdb) return invalid_arguments(call.name);
        Service* service = as_service(stoken);
        if (!service) return invalid_token();
        const Code rc = start_on_token(*ctoken, {*st, *service, trg_svc, trg_host, flags, *c_ccdb}, smechs);
        if (is_failure(rc)) discard_context(*ctoken);
        return rc;
    };
    return status_call(call, st, body, stoken, smechs, traced_or_nil(trg_svc), traced_or_nil(trg_host), flags, ctoken,
                       c_ccdb);
}

extern "C" qz_int32_t sec_complete_sec_context(sec_status_t st, sec_buffer_t s_ccdb, sec_token_t* ctoken,
                                               sec_buffer_t c_ccdb) {
    const auto body = [&] { return complete(*st, s_ccdb, ctoken, c_ccdb); };
    return status_call(calls::complete_sec_context, st, body, s_ccdb, ctoken, c_ccdb);
}
