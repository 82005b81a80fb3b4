// Making an identity context from a security context or from a client identity block.

#include "security/MAL/lib/core/call.h"
#include "security/MAL/lib/formats/identity_block.h"
#include "security/MAL/lib/identity/lookup.h"
#include "security/MAL/lib/mechanisms/registry.h"
#include "security/MAL/lib/mechanisms/wrappers.h"

namespace qz::sec {
namespace {

constexpr const char* routine = calls::create_id_context.name;

// Tracing cannot fail the call: if memory runs out, the event is dropped. Groups a and b are
// joined with a space after each; the last space is then replaced by a NUL.
void trace_identity(const sec_privset_info_s& ps) {
    constexpr qz_uint32_t identity_found = 163;
    if (trace_level(info) <= trace_ids_only) return;
    Vector<uint8_t> joined;
    for (const sec_buffer_s& group : groups_of(ps)) {
        if (!group.value) continue;
        if (!joined.append(bytes_of(name_of(group))) || !joined.push_back(' ')) return;
    }
    if (!joined.empty()) joined.pop_back();
    if (!joined.push_back('\0')) return;
    trace_event(info, identity_found, traced_or_nil(ps.name), traced_or_nil(ps.mname), named_group_count(ps),
                Bytes{joined.data(), joined.size()});
}

Code create_in_plugin(Context& made, Slot& slot, sec_status_s& st, qz_uint32_t source, void* input) {
    // The slot is recorded before the plug-in is asked, the authenticated bit only once it has
    // succeeded, so the bit implies a slot that accepted the identity.
    made.mdata.mpm = &slot;
    if (const Code rc = sec__mpm_create_id_context(slot, st, source, input, &made.mdata.mtoken)) return rc;
    made.state |= Context::authenticated;
    return SEC_S_SUCCESS;
}

// A plug-in that cannot say has not vouched for the identity on other nodes.
bool is_host_local(const Context& source) {
    const KeepThreadError kept;
    // A failure is turned into an answer here, so it gets a status of its own and the caller's
    // stays as it was.
    sec_status_s ignored{};
    qz_uint32_t flags = 0;
    const Code rc = sec__mpm_get_ctx_flags(*source.mdata.mpm, ignored, source.mdata.mtoken, &flags);
    return rc != SEC_S_SUCCESS || flags & SEC_F_HOST_LOCAL;
}

Code fill_from_context(Context& made, sec_status_s& st, qz_uint32_t flags, const Context* source) {
    if (const Code rc = require_security_context(source)) return rc;
    // An unauthenticated source is no error: the new context then has no name, no mechanism and no
    // authenticated bit.
    if (!source->is(Context::authenticated)) return SEC_S_SUCCESS;
    const sec_mech_data_s& mdata = source->mdata;
    if (!mdata.mpm) return fail(SEC_S_INTERNAL_ERR, Message::no_mechanism_identity);
    if (const Code rc = create_in_plugin(made, *mdata.mpm, st, SEC_F_IDCTX_SECCTX, mdata.mtoken)) return rc;
    if (is_host_local(*source)) made.state |= Context::host_local;

    const Inquiry inquiry{routine, st, *source};
    if (const Code rc = read_client_name(inquiry, made.privset.name)) return rc;
    if (!(flags & SEC_F_IDCTX_NO_MAP)) {
        // Mapped means that a mapping was looked up, not that a local user was found: read_mapping
        // also succeeds with a null mname.
        made.state |= Context::mapped;
        if (const Code rc = read_mapping(inquiry, made.privset)) return rc;
    }
    trace_identity(made.privset);
    return SEC_S_SUCCESS;
}

// A node without an identifier writes 0, so one that cannot read its own recognises no block.
bool was_made_here(const IdentityBlock& block) {
    qz_uint64_t node = 0;
    return ob_get_node_id_1(&node) == 0 && node == block.nodeid;
}

Code start_mechanism_of(const IdentityBlock& block, Service& service, sec_status_s& st, Slot*& slot) {
    {
        // The two locks are taken one after the other, never together. The slot is used after this
        // one is released, so it must stay valid without it.
        const Lock held{SEC_STATE.lock};
        if (const Code rc = sec__read_reserve_select(nullptr)) return rc;
        slot = find_slot(block.mech);
    }
    if (!slot) return fail(SEC_S_MECH_ERR, Message::identity_mechanism_unknown, block.mech);
    const Lock held{service.lock};
    sec_mech_data_s* data;
    return find_started(service, *slot, st, data);
}

Code fill_from_block(Context& made, sec_status_s& st, Service& service, qz_uint32_t flags, const sec_buffer_s& cidb) {
    IdentityBlock block;
    if (const Code rc = sec__unwrap_cid_buff(cidb, block)) return rc;
    if (!(block.flags & SEC_F_AUTHENTICATED)) return SEC_S_SUCCESS;
    if (block.flags & SEC_F_HOST_LOCAL) {
        // Checked before the mechanism is started, so a host-local block from another node does
        // not reach a plug-in.
        if (!was_made_here(block)) return fail(SEC_S_IDENTITY_ERR, Message::foreign_identity, block.mech, block.nodeid);
        made.state |= Context::host_local;
    }
    Slot* slot = nullptr;
    if (const Code rc = start_mechanism_of(block, service, st, slot)) return rc;
    // The plug-in is given the name while block still owns it, so this has to come before the name
    // is moved out below.
    if (const Code rc = create_in_plugin(made, *slot, st, SEC_F_IDCTX_CIDB, block.ps.record.name)) return rc;

    // A mapping in the block is taken as it stands, without a lookup; SEC_F_IDCTX_FORCE_MAP passes
    // over it and has a new one made.
    if (block.flags & carries_mapping && !(flags & SEC_F_IDCTX_FORCE_MAP)) {
        made.state |= Context::mapped;
        made.privset = block.ps.release();
        return SEC_S_SUCCESS;
    }
    // Just the name moves; a mapping that was passed over is freed with block.
    made.privset.name = std::exchange(block.ps.record.name, nullptr);
    if (flags & SEC_F_IDCTX_NO_MAP) return SEC_S_SUCCESS;
    made.state |= Context::mapped;
    // The new context can be asked about itself, as create_in_plugin has given it a slot and a
    // token.
    return read_mapping({routine, st, made}, made.privset);
}

Code create_id_context(sec_status_s& st, sec_token_t stoken, qz_uint32_t flags, void* input, sec_token_t* idctx) {
    // The numbers given to bad_parameter are argument positions in the exported call, where st is
    // the first.
    if (!stoken) return bad_parameter(routine, 2);
    Service* service = as_service(stoken);
    if (!service) return invalid_token();
    if (!has_exactly_one(flags, SEC_F_IDCTX_SECCTX | SEC_F_IDCTX_CIDB)) {
        return fail(SEC_S_ARGS_ERR, Message::needs_one_source);
    }
    if (flags & SEC_F_IDCTX_FORCE_MAP && flags & SEC_F_IDCTX_NO_MAP) {
        return fail(SEC_S_ARGS_ERR, Message::conflicting_map_flags);
    }
    if (!input) return bad_parameter(routine, 4);
    if (!idctx) return bad_parameter(routine, 5);

    OwnedContext made = new_context();
    if (!made) return no_memory(routine, sizeof(Context));
    made->state = Context::identity;
    // The source flag alone decides what input is read as: a security context, or a buffer that
    // holds an identity block.
    const Code rc = flags & SEC_F_IDCTX_SECCTX
                        ? fill_from_context(*made, st, flags, as_established(input))
                        : fill_from_block(*made, st, *service, flags, *static_cast<sec_buffer_t>(input));
    if (rc) return rc;
    // Set last, so a context that failed half-way never carries it.
    made->state |= Context::established;
    *idctx = made.release();
    return SEC_S_SUCCESS;
}

}  // namespace
}  // namespace qz::sec

using namespace qz::sec;

extern "C" qz_int32_t sec_create_id_context(sec_status_t st, sec_token_t stoken, qz_uint32_t flags, void* input,
                                            sec_token_t* idctx) {
    const auto body = [&] { return create_id_context(*st, stoken, flags, input, idctx); };
    return status_call(calls::create_id_context, st, body, stoken, flags, input, idctx);
}
