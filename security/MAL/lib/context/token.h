// The context token: one side of a security context, or an identity context.
#pragma once

#include <memory>

#include "security/MAL/lib/identity/privilege_set.h"
#include "security/MAL/lib/service/token.h"

namespace qz::sec {

constexpr qz_uint32_t context_magic = 0x636f6e74;  // "cont"

struct sec_ctx_token_s {
    static constexpr qz_uint32_t on_socket = 0x80000000;
    static constexpr qz_uint32_t continuing = 0x08000000;
    static constexpr qz_uint32_t established = 0x04000000;
    static constexpr qz_uint32_t client = 0x02000000;
    static constexpr qz_uint32_t server = 0x01000000;
    static constexpr qz_uint32_t identity = 0x00800000;
    static constexpr qz_uint32_t mapped = 0x00400000;  // privset has the local user, if there is one, and the groups
    static constexpr qz_uint32_t must_authenticate = 0x00200000;
    static constexpr qz_uint32_t host_local = SEC_F_HOST_LOCAL;
    // Set from the plug-in's first step on, so it says nothing without `established`.
    static constexpr qz_uint32_t authenticated = SEC_F_AUTHENTICATED;

    bool is(qz_uint32_t bit) const { return state & bit; }

    qz_uint32_t magic;
    qz_uint32_t state;
    Service* svc_token;
    sec_socket_info_s sinfo;
    uint8_t seq_no;  // of the client's last block
    uint16_t version;
    sec_mech_data_s mdata;  // on a server, `next` is the service's data for the same mechanism
    sec_privset_info_s privset;
};
using Context = sec_ctx_token_s;

constexpr uint8_t last_seq_no = UINT8_MAX;

// For a step of an exchange, "continue" and "unauthenticated" are no failures.
constexpr bool is_failure(Code rc) { return rc > SEC_S_UNAUTHENTICATED; }

// Null unless it is a context token.
inline Context* as_context(void* token) {
    return has_magic(token, context_magic) ? static_cast<Context*>(token) : nullptr;
}

inline Context* as_established(void* token) {
    Context* context = as_context(token);
    return context && context->is(Context::established) ? context : nullptr;
}

// These two take what as_established gave.
inline Code require_security_context(const Context* context) {
    if (!context) return fail(SEC_S_TOKEN_ERR, Message::invalid_context);
    return context->is(Context::identity) ? fail(SEC_S_TOKEN_ERR, Message::needs_security_context) : SEC_S_SUCCESS;
}

inline Code require_identity_context(const Context* context) {
    if (!context) return fail(SEC_S_TOKEN_ERR, Message::invalid_context);
    return context->is(Context::identity) ? SEC_S_SUCCESS : fail(SEC_S_TOKEN_ERR, Message::needs_identity_context);
}

// Success means that the context has a plug-in to call.
inline Code require_authenticated(const Context& context) {
    if (!context.is(Context::authenticated)) return fail(SEC_S_AUTH_ERR, Message::needs_authentication);
    return context.mdata.mpm ? SEC_S_SUCCESS : internal_error();
}

// Releases the token and all that it holds: the plug-in's context, the socket's name and the privilege set.
struct ReleaseContext {
    void operator()(Context* context) const;
};
using OwnedContext = std::unique_ptr<Context, ReleaseContext>;

// Releases a context token and clears the caller's variable. Anything else is not the call's to forget: the variable
// may be the caller's only handle to it, so it stays as it was.
inline void discard_context(sec_token_t& token) {
    if (Context* context = as_context(token)) {
        token = nullptr;
        ReleaseContext{}(context);
    }
}

// Null when memory runs out.
OwnedContext new_context();

// Ends the plug-in's context if one is open and forgets the mechanism, leaving the thread's error alone.
void drop_mechanism(Context& context);

// Tells the context's plug-in about the socket, if there is one.
Code announce_socket(Context& context, void* service_handle, sec_status_s& st);

// Notes a step of the plug-in that went well. Returns SEC_S_CONTINUE when it asked for another, or else establishes
// the context and returns SEC_S_SUCCESS.
Code finish_step(Context& context, bool needs_more);

void establish_unauthenticated(Context& context);

// Refuses a step without a token when either side is waiting for one.
Code check_silent_step(bool needs_more, bool peer_needs_answer);

}  // namespace qz::sec
