// What a service asks about its client.

#include "security/MAL/lib/core/buffer.h"
#include "security/MAL/lib/core/call.h"
#include "security/MAL/lib/formats/identity_block.h"
#include "security/MAL/lib/identity/lookup.h"
#include "security/MAL/lib/mechanisms/wrappers.h"

namespace qz::sec {
namespace {

constexpr uint8_t identity_block_version = 1;

// An identity context answers from its privilege set, a security context through its plug-in.
Code client_name(const Inquiry& inquiry, char*& name) {
    const Context& context = inquiry.context;
    if (!context.is(Context::identity)) return read_client_name(inquiry, name);
    // An authenticated identity context is expected to have a name, so a missing one is an
    // internal error and not an empty answer.
    if (!context.privset.name) return fail(SEC_S_INTERNAL_ERR, Message::identity_without_name, context.mdata.mpm->code);
    return copy_name(inquiry.routine, context.privset.name, name);
}

Code mapped_name(const Inquiry& inquiry, char*& mname) {
    const Context& context = inquiry.context;
    if (!context.is(Context::identity)) return read_mapped_name(inquiry, mname);
    // Having no mapped user is a success that leaves mname as it was.
    return context.privset.mname ? copy_name(inquiry.routine, context.privset.mname, mname) : SEC_S_SUCCESS;
}

Code typed_id(const Inquiry& inquiry, sec_buffer_s& id) {
    // An identity context keeps names but no typed identity, so this question needs a security
    // context.
    if (inquiry.context.is(Context::identity)) return fail(SEC_S_TOKEN_ERR, Message::no_typed_id);
    return read_typed_id(inquiry, id);
}

Code get_client_identity(sec_status_s& st, sec_token_t token, char** name, char** mname, sec_buffer_t id) {
    const char* const routine = calls::get_client_identity.name;
    if (!token) return invalid_arguments(routine);
    const Context* context = as_established(token);
    if (!context) return invalid_token();
    if (!context->is(Context::authenticated)) return fail(SEC_S_AUTH_ERR, Message::not_authenticated);

    const Inquiry inquiry{routine, st, *context};
    // Holds the names until everything has succeeded: if the mapped name fails, the client name is
    // freed on return and the caller's pointers stay null.
    PrivilegeSet names;
    if (const Code rc = name ? client_name(inquiry, names.record.name) : SEC_S_SUCCESS) return rc;
    if (const Code rc = mname ? mapped_name(inquiry, names.record.mname) : SEC_S_SUCCESS) return rc;
    // This comes last because id is written directly and has no owner here; no later step can fail
    // and leave it behind.
    if (const Code rc = id ? typed_id(inquiry, *id) : SEC_S_SUCCESS) return rc;
    const sec_privset_info_s found = names.release();
    if (name) *name = found.name;
    if (mname) *mname = found.mname;
    return SEC_S_SUCCESS;
}

// The flags, of which SEC_F_HOST_LOCAL is the one that matters to a block.
Code context_flags(const Inquiry& inquiry, qz_uint32_t& flags) {
    const Context& context = inquiry.context;
    if (!context.is(Context::identity)) {
        return sec__mpm_get_ctx_flags(*context.mdata.mpm, inquiry.st, context.mdata.mtoken, &flags);
    }
    // The plug-in is not asked again: the bit was settled when the context was made.
    flags = context.is(Context::host_local) ? SEC_F_HOST_LOCAL : 0;
    return SEC_S_SUCCESS;
}

Code pack_identity(const Inquiry& inquiry, qz_uint32_t wanted, sec_buffer_s& cidb) {
    const Context& context = inquiry.context;
    if (!context.mdata.mpm) return fail(SEC_S_INTERNAL_ERR, Message::context_without_mechanism);
    PrivilegeSet found;
    qz_uint32_t own_flags = 0;
    if (const Code rc = client_name(inquiry, found.record.name)) return rc;
    if (const Code rc = context_flags(inquiry, own_flags)) return rc;

    // The bit is set if either side has it: a caller can make a block host-local, but cannot lift
    // the limit from a context that already is. Other wanted flags are dropped here and do not
    // reach the block.
    qz_uint32_t flags = (wanted | own_flags) & SEC_F_HOST_LOCAL;
    const bool already_mapped = context.is(Context::mapped);
    if (wanted & SEC_F_CIDB_MAP) {
        flags |= carries_mapping;
        // Adds the mapped name and groups to the client name already in found, which frees them
        // all once the block is written.
        if (const Code rc = already_mapped ? SEC_S_SUCCESS : read_mapping(inquiry, found.record)) return rc;
    }
    // A mapped context supplies its own name and mapping. If no mapping was wanted,
    // carries_mapping is not set and just the name is written.
    return sec__wrap_cid_buff(context.mdata.mpm->code, identity_block_version, flags,
                              already_mapped ? context.privset : found.record, cidb);
}

Code create_cidb(sec_status_s& st, qz_uint32_t flags, sec_token_t token, sec_buffer_t cidb) {
    const char* const routine = calls::create_cidb.name;
    if (!token) return bad_parameter(routine, 3);
    if (!cidb) return bad_parameter(routine, 4);
    *cidb = {};
    const Context* context = as_established(token);
    if (!context) return fail(SEC_S_TOKEN_ERR, Message::invalid_context);
    if (context->is(Context::authenticated)) return pack_identity({routine, st, *context}, flags, *cidb);
    // An unauthenticated client still gets a block: the 18-byte head, with no mechanism.
    return sec__wrap_cid_buff(SEC_MECH_NONE, identity_block_version, 0, {}, *cidb);
}

// Entries are packed: given A, one without a value, and B, area[0] is A, area[1] is B and count
// becomes 2. The values are new copies, while the array is the caller's own area.
Code copy_groups(const sec_privset_info_s& ps, sec_buffer_s* area, qz_int32_t& count) {
    qz_int32_t filled = 0;
    for (const sec_buffer_s& group : groups_of(ps)) {
        if (!group.value) continue;
        char* copy;
        // If a copy fails, those made so far are freed and count is not touched.
        if (const Code rc = copy_name(calls::get_client_groups.name, name_of(group), copy)) {
            while (filled > 0) sec__free_buffer(&area[--filled]);
            return rc;
        }
        area[filled++] = {group.length, copy};
    }
    count = filled;
    return SEC_S_SUCCESS;
}

// The count changes its unit: bytes of area on the way in, number of entries on the way out. If it
// is 0 or too small, the call fails and count tells the bytes needed.
Code get_client_groups(sec_token_t idctx, sec_buffer_s* area, qz_int32_t* count, sec_buffer_t* groups) {
    const char* const routine = calls::get_client_groups.name;
    if (!idctx) return bad_parameter(routine, 1);
    if (!count) return bad_parameter(routine, 3);
    if (*count < 0) return bad_parameter(routine, 3, *count);
    if (!groups) return bad_parameter(routine, 4);
    const Context* context = as_established(idctx);
    if (const Code rc = require_identity_context(context)) return rc;

    *groups = nullptr;
    // A context made without a mapping gets an error of its own, so that it is not taken for a
    // client without groups.
    if (!context->is(Context::mapped)) {
        *count = 0;
        return fail(SEC_S_NO_PRIVSET, Message::no_privilege_set);
    }
    // Asking for the size with a count of 0 needs no area.
    if (*count > 0 && !area) return bad_parameter(routine, 2);
    // Entries without a value are included though they are not copied, so this is an upper bound.
    const size_t needed = groups_of(context->privset).size_bytes();
    // The cast keeps the value, since a negative count was refused above.
    if (*count == 0 || static_cast<size_t>(*count) < needed) {
        *count = shown_size(needed);
        return fail(SEC_S_MEMORY_ERR, Message::area_too_small, *count);
    }
    if (const Code rc = copy_groups(context->privset, area, *count)) return rc;
    *groups = area;
    return SEC_S_SUCCESS;
}

Code user_valid(sec_status_s& st, sec_token_t idctx, const char* user) {
    if (!idctx) return bad_parameter(calls::user_valid.name, 2);
    if (!has_text(user)) return bad_parameter(calls::user_valid.name, 3, user);
    const Context* context = as_established(idctx);
    if (const Code rc = require_identity_context(context)) return rc;
    // An unauthenticated identity context has no slot, so without this check mpm would be null
    // below.
    if (const Code rc = require_authenticated(*context)) return rc;
    return sec__mpm_user_valid(*context->mdata.mpm, st, context->mdata.mtoken, user);
}

}  // namespace
}  // namespace qz::sec

using namespace qz::sec;

extern "C" qz_int32_t sec_get_client_identity(sec_status_t st, sec_token_t token, qz_char_t** name, qz_char_t** mname,
                                              sec_buffer_t id) {
    // Cleared outside the body, so the outputs are already empty if the call fails before the body
    // runs.
    if (name) *name = nullptr;
    if (mname) *mname = nullptr;
    if (id) *id = {};
    const auto body = [&] { return get_client_identity(*st, token, name, mname, id); };
    return status_call(calls::get_client_identity, st, body, token, name, mname, id);
}

extern "C" qz_int32_t sec_create_cidb(sec_status_t st, qz_uint32_t flags, sec_token_t token, sec_buffer_t cidb) {
    const auto body = [&] { return create_cidb(*st, flags, token, cidb); };
    return status_call(calls::create_cidb, st, body, flags, token, cidb);
}

extern "C" qz_int32_t sec_get_client_groups(sec_token_t idctx, void* area, qz_int32_t* count, sec_buffer_t* groups) {
    const auto body = [&] { return get_client_groups(idctx, static_cast<sec_buffer_s*>(area), count, groups); };
    return api_call(calls::get_client_groups, body, idctx, area, count, groups);
}

extern "C" qz_int32_t sec_user_valid(sec_status_t st, sec_token_t idctx, const qz_char_t* user) {
    const auto body = [&] { return user_valid(*st, idctx, user); };
    return status_call(calls::user_valid, st, body, idctx, traced_or_nil(user));
}
