// Sealing and signing through an established context. The plug-in does the cryptography.

#include "security/MAL/lib/context/token.h"
#include "security/MAL/lib/core/call.h"
#include "security/MAL/lib/formats/blocks.h"
#include "security/MAL/lib/mechanisms/wrappers.h"

namespace qz::sec {
namespace {

// The protections prepare_data offers. A caller must pick exactly one: signing alone or encryption
// alone passes, neither or both is refused. The mask also strips other bits before the plug-in
// sees the flags, so an extra bit is dropped, not refused.
constexpr qz_uint32_t protection_flags = SEC_F_SIGN | SEC_F_ENCRYPT;

Code empty_input() { return fail(SEC_S_BUFFER_ERR, Message::empty_input); }

// Catches a piece that claims bytes but has no address before a plug-in is given it. An empty
// piece may have a null base: lengths 4, 0 and 8 with a null base on the last two fail with i = 2.
// Callers check `count` and `vector` first; with a count of 0 the vector is not touched.
Code check_pieces(qz_int32_t count, const iovec* vector) {
    for (qz_int32_t i = 0; i < count; ++i) {
        if (vector[i].iov_len != 0 && !vector[i].iov_base)
            return fail(SEC_S_BUFFER_ERR, Message::piece_without_base, i);
    }
    return SEC_S_SUCCESS;
}

// Seals what produce(slot, handle, output) gets from the plug-in.
template <class Produce>
Code seal(const Context& context, sec_buffer_s& sealed, Produce produce) {
    // Dereferences the context's plug-in, so callers must have passed require_authenticated.
    PluginBuffer output{*context.mdata.mpm};
    if (const Code rc = produce(output.slot, context.mdata.mtoken, &output.record)) return rc;
    // The slot's code and the context's version travel with the plug-in's bytes. unseal compares
    // that code on the other side.
    return sec__wrap_seal_buff(output.record, output.slot.code, static_cast<uint8_t>(context.version), sealed);
}

// The inverse of seal, shared by process_data and verify_data.
Code unseal(const Context& context, const sec_buffer_s& sealed, Buffer& payload) {
    BlockHead head;
    if (const Code rc = sec__unwrap_seal_buff(sealed, head, payload)) return rc;
    // Bytes made by one mechanism must not reach the plug-in of another. `payload` may already be
    // filled when this fails, so callers have to test the result before using it.
    return head.mech == context.mdata.mpm->code ? SEC_S_SUCCESS : fail(SEC_S_MECH_ERR, Message::mechanism_mismatch);
}

Code prepare_data(sec_status_s& st, sec_token_t token, qz_uint32_t flags, sec_buffer_t in, sec_buffer_t out) {
    const char* const routine = calls::prepare_data.name;
    if (!token) return invalid_arguments(routine);
    const Context* context = as_established(token);
    if (const Code rc = require_security_context(context)) return rc;
    // The context is judged first, so a caller with a bad token hears of that even when a buffer
    // is missing too.
    if (!has_exactly_one(flags, protection_flags) || !in || !out) return invalid_arguments(routine);
    if (const Code rc = require_authenticated(*context)) return rc;
    if (!has_bytes(in)) return empty_input();
    return seal(*context, *out, [&](Slot& slot, void* handle, sec_buffer_t output) {
        // `handle` is the context's mtoken, passed on by seal, which wraps the output only if this
        // call returns zero.
        return sec__mpm_prepare_data(slot, st, handle, flags & protection_flags, in, output);
    });
}

Code process_data(sec_status_s& st, sec_token_t token, sec_buffer_t in, sec_buffer_t out) {
    const char* const routine = calls::process_data.name;
    if (!token) return invalid_arguments(routine);
    const Context* context = as_established(token);
    if (const Code rc = require_security_context(context)) return rc;
    if (!in || !out) return invalid_arguments(routine);
    if (const Code rc = require_authenticated(*context)) return rc;
    if (is_unfilled(*in)) return empty_input();
    // Has to outlive the plug-in call below, which gets its address.
    Buffer payload;
    if (const Code rc = unseal(*context, *in, payload)) return rc;
    return sec__mpm_process_data(*context->mdata.mpm, st, context->mdata.mtoken, &payload, out);
}

Code sign_data(sec_status_s& st, sec_token_t token, qz_int32_t count, const iovec* vector, sec_buffer_t signature) {
    const char* const routine = calls::sign_data_v.name;
    // Positions count the status record as parameter 1, so the token is 2 and the signature 5.
    // verify_data takes the signature before the count and numbers its checks to match.
    if (!token) return bad_parameter(routine, 2);
    if (count < 0) return bad_parameter(routine, 3, count);
    if (!vector && count != 0) return bad_parameter(routine, 4);
    if (const Code rc = check_pieces(count, vector)) return rc;
    if (!signature) return bad_parameter(routine, 5);
    const Context* context = as_established(token);
    // An exchange that is still going on and an identity context get the same answer here, unlike
    // in verify_data, where require_security_context tells them apart.
    if (!context || context->is(Context::identity)) return invalid_token();
    if (const Code rc = require_authenticated(*context)) return rc;
    // With nothing to sign the plug-in is not called, and the signature stays {0, NULL} as
    // sec_sign_data_v left it. verify_data refuses such a record as an empty signature.
    if (count == 0) return SEC_S_SUCCESS;
    return seal(*context, *signature, [&](Slot& slot, void* handle, sec_buffer_t output) {
        return sec__mpm_sign_data_v(slot, st, handle, count, vector, output);
    });
}

Code verify_data(sec_status_s& st, sec_token_t token, sec_buffer_t signature, qz_int32_t count, const iovec* vector) {
    const char* const routine = calls::verify_data_v.name;
    if (!token) return bad_parameter(routine, 2);
    if (!signature) return bad_parameter(routine, 3);
    if (count < 0) return bad_parameter(routine, 4, count);
    if (!vector && count != 0) return bad_parameter(routine, 5);
    if (const Code rc = check_pieces(count, vector)) return rc;
    const Context* context = as_established(token);
    if (const Code rc = require_security_context(context)) return rc;
    if (const Code rc = require_authenticated(*context)) return rc;
    if (is_unfilled(*signature)) return fail(SEC_S_BUFFER_ERR, Message::empty_signature);
    Buffer payload;
    // The signature arrives in the wrapper that seal put round it. The pieces are the plain data
    // and go to the plug-in as they are.
    if (const Code rc = unseal(*context, *signature, payload)) return rc;
    return sec__mpm_verify_data_v(*context->mdata.mpm, st, context->mdata.mtoken, &payload, count, vector);
}

}  // namespace
}  // namespace qz::sec

using namespace qz::sec;

extern "C" qz_int32_t sec_prepare_data(sec_status_t st, sec_token_t token, qz_uint32_t flags, sec_buffer_t in,
                                       sec_buffer_t out) {
    // Emptied before any check, so a call refused early leaves {0, NULL} and no stale pointer.
    // `in` and `out` must therefore be different records, and old contents must be released
    // beforehand.
    if (out) *out = {};
    // `*st` is safe to write here only because status_call runs the body after it has found `st`
    // present.
    const auto body = [&] { return prepare_data(*st, token, flags, in, out); };
    return status_call(calls::prepare_data, st, body, token, flags, in, out);
}

extern "C" qz_int32_t sec_process_data(sec_status_t st, sec_token_t token, sec_buffer_t in, sec_buffer_t out) {
    const auto body = [&] { return process_data(*st, token, in, out); };
    return status_call(calls::process_data, st, body, token, in, out);
}

extern "C" qz_int32_t sec_sign_data_v(sec_status_t st, sec_token_t context, qz_int32_t count, const iovec* vector,
                                      sec_buffer_t signature) {
    if (signature) *signature = {};
    const auto body = [&] { return sign_data(*st, context, count, vector, signature); };
    return status_call(calls::sign_data_v, st, body, context, count, vector, signature);
}

extern "C" qz_int32_t sec_verify_data_v(sec_status_t st, sec_token_t context, sec_buffer_t signature, qz_int32_t count,
                                        const iovec* vector) {
    const auto body = [&] { return verify_data(*st, context, signature, count, vector); };
    return status_call(calls::verify_data_v, st, body, context, signature, count, vector);
}
