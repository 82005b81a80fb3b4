// The server's side of a context exchange. The blocks come from a peer that has proved nothing yet, so only two things
// may establish a context: the plug-in saying that it is done, and a first block that ends without authentication.

#include "security/MAL/lib/context/token.h"
#include "security/MAL/lib/core/call.h"
#include "security/MAL/lib/formats/blocks.h"
#include "security/MAL/lib/mechanisms/registry.h"
#include "security/MAL/lib/mechanisms/wrappers.h"

namespace qz::sec {
namespace {

// What one block's handling shares. The references reach the caller's records, while `head` and
// `first` belong to this block alone and are filled in by take_block and take_in_sequence.
struct Step {
    sec_status_s& st;
    Service& service;
    Context& context;
    sec_buffer_s& reply;
    BlockHead head{};  // of the client's block
    bool first = false;
};

// Tells whether a token passed back in may take another block. Before the first block (seq_no 0)
// it must come from setup_socket; later it must have been marked as a server by take_in_sequence.
// Client and finished contexts are refused.
bool awaits_block(const Context& context) {
    if (context.is(Context::established)) return false;
    return context.is(context.seq_no == 0 ? Context::on_socket : Context::server);
}

// Only a block with a sequence number can open an exchange, and all later ones must be like it.
Code take_in_sequence(Step& step) {
    Context& context = step.context;
    if (step.head.version == sequenced_version) {
        // Counts up and compares in one go: a new context goes from 0 to 1, so the first block
        // must carry 1 and the next 2. The test for the last number comes first, or the 8-bit
        // counter would wrap to 0, which awaits_block takes for an exchange not yet begun.
        if (context.seq_no == last_seq_no || ++context.seq_no != step.head.seq_no) return corrupt_buffer();
        // Must be read before the server bit is set below.
        step.first = !context.is(Context::server);
    }
    if (step.first) {
        context.state |= Context::server | Context::continuing;
        context.version = step.head.version;
    }
    return step.head.version == context.version ? SEC_S_SUCCESS : corrupt_buffer();
}

// Ends the exchange without a mechanism, if the service allows it. With `tell_client` the reply is
// a block with no token and SEC_MECH_NONE. It is built before the context is established, so a
// failure there establishes nothing.
Code accept_unauthenticated(const Step& step, bool tell_client) {
    if (step.service.state & Service::refuses_unauthenticated) {
        return fail(SEC_S_AUTH_ERR, Message::unauthenticated_refused);
    }
    const BlockHead head{SEC_MECH_NONE, step.head.version, step.head.seq_no};
    if (const Code rc = tell_client ? sec__wrap_mech_ccdb({}, head, step.reply) : SEC_S_SUCCESS) return rc;
    establish_unauthenticated(step.context);
    return SEC_S_SUCCESS;
}

Code bind_mechanism(const Step& step) {
    Slot* slot = sec__get_mpm_entry(step.head.mech);
    if (!slot) return invalid_mechanism();
    sec_mech_data_s* data;
    if (const Code rc = prepare_mechanism(step.service, *slot, step.st, data)) return rc;
    // Set before announce_socket, which calls the plug-in through mdata.mpm. run_plugin relies on
    // `next` being set along with it.
    step.context.mdata.mpm = slot;
    step.context.mdata.next = data;
    return announce_socket(step.context, data->mtoken, step.st);
}

Code run_plugin(const Step& step, sec_buffer_s& client_token) {
    sec_mech_data_s& mdata = step.context.mdata;
    // Later blocks must name the mechanism bound by the first. One that switches, say to
    // SEC_MECH_NONE, ends here and cannot talk the server out of authentication.
    if (!mdata.mpm || mdata.mpm->code != step.head.mech) return invalid_mechanism();
    const bool client_needs_answer = step.head.flags & BlockHead::needs_answer;
    PluginBuffer token{*mdata.mpm};
    qz_uint32_t unused_flags = 0;
    const Code received = sec__mpm_receive_sec_context(*mdata.mpm, step.st, mdata.next->mtoken, &client_token,
                                                       &mdata.mtoken, &token.record, &unused_flags);
    if (plugin_answered(received, step.st, SEC_S_UNAUTHENTICATED)) {
        // Only the first block may end without authentication. Once the plug-in has asked for
        // more, a change of mind is an error.
        if (!step.first) return fail(SEC_S_MODULE_ERR, Message::declined_too_late);
        return accept_unauthenticated(step, client_needs_answer);
    }
    if (received) return received;

    // `received` is zero by now, so the wish for another round is read from the major status.
    const bool needs_more = step.st.maj_stat == SEC_S_CONTINUE;
    const BlockHead head{step.head.mech, step.head.version, step.head.seq_no, BlockHead::flags_for(needs_more)};
    const Code rc = token.empty() ? check_silent_step(needs_more, client_needs_answer)
                                  : sec__wrap_mech_ccdb(token.record, head, step.reply);
    // Runs last: if the reply could not be wrapped, the context is not marked as established.
    return rc ? rc : finish_step(step.context, needs_more);
}

// Takes its own copy of the step to fill in. The order matters: the head is unwrapped first, the
// sequence is checked next, and only then may a mechanism be bound.
Code take_block(Step step, const sec_buffer_s& block) {
    Buffer client_token;
    if (const Code rc = sec__unwrap_mech_ccdb(block, step.head, client_token)) return rc;
    if (const Code rc = take_in_sequence(step)) return rc;
    if (step.first) {
        if (step.head.mech == SEC_MECH_NONE) return accept_unauthenticated(step, false);
        if (const Code rc = bind_mechanism(step)) return rc;
    }
    return run_plugin(step, client_token);
}

Code receive(sec_status_s& st, sec_token_t stoken, const sec_buffer_s* c_ccdb, sec_token_t* ctoken,
             sec_buffer_t s_ccdb) {
    if (!stoken || !c_ccdb || !ctoken || !s_ccdb) return invalid_arguments(calls::receive_sec_context.name);
    Service* service = as_service(stoken);
    if (!service) return invalid_token();
    Context* context = as_context(*ctoken);
    if (*ctoken) {
        // Refused without discarding, so a caller who passes a finished context by mistake keeps
        // it.
        if (!context || !awaits_block(*context)) return invalid_token();
    } else {
        *ctoken = context = new_context().release();
        if (!context) return no_memory();
        context->svc_token = service;
    }
    const Code rc = take_block({st, *service, *context, *s_ccdb}, *c_ccdb);
    // Any real failure ends the whole exchange and clears the caller's variable, even for a
    // context made by setup_socket. SEC_S_CONTINUE is no failure and keeps the token for the next
    // block.
    if (is_failure(rc)) discard_context(*ctoken);
    return rc;
}

}  // namespace
}  // namespace qz::sec

using namespace qz::sec;

extern "C" qz_int32_t sec_receive_sec_context(sec_status_t st, sec_token_t stoken, sec_buffer_t c_ccdb,
                                              sec_token_t* ctoken, sec_buffer_t s_ccdb) {
    // The reply must not share a record with the client's block, which would be emptied here
    // before it is read.
    if (s_ccdb) *s_ccdb = {};
    const auto body = [&] { return receive(*st, stoken, c_ccdb, ctoken, s_ccdb); };
    return status_call(calls::receive_sec_context, st, body, stoken, c_ccdb, ctoken, s_ccdb);
}
