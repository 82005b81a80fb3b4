// The lists with which a client and a server agree on a mechanism.

#include "common/guards.h"
#include "security/MAL/lib/core/call.h"
#include "security/MAL/lib/mechanisms/imposed.h"
#include "security/MAL/lib/mechanisms/mnemonics.h"
#include "security/MAL/lib/mechanisms/registry.h"

namespace qz::sec {
namespace {

// Goes through the records in file order. Because add_once passes over codes already present, it
// can be called repeatedly on one list to put some records ahead of the others.
template <class Test>
void add_configured(MechanismList& list, Test wanted) {
    for (const sec_config_rec_s* record = SEC_STATE.config.cfg_recs; record; record = record->next) {
        if (wanted(*record)) list.add_once(record->code);
    }
}

Code list_local_mechanisms(MechanismList& list) {
    if (list.result()) return list.result();
    // Held to the end, because imposed points into the environment and the records and slots are
    // read below.
    const Lock held{SEC_STATE.lock};
    const std::string_view preferred = or_empty(getenv("QZ_SEC_MECH"));
    const std::string_view imposed = imposed_mnemonics();
    // Preferring "none" gives an empty list, and the configuration is not even read. A restriction
    // overrides this preference.
    if (imposed.empty() && preferred == no_mechanism) return SEC_S_SUCCESS;
    if (const Code rc = sec__read_reserve_select(nullptr)) return rc;

    if (imposed.empty()) {
        // The preferred mechanism goes first and the second pass adds the rest: with records a, b,
        // c and a preference for b the list is b, a, c. A name that is not configured adds nothing
        // here, leaving the file order.
        add_configured(list, [&](const sec_config_rec_s& record) { return record.name == preferred; });
        add_configured(list, [](const sec_config_rec_s&) { return true; });
        return list.result();
    }
    MechanismList allowed{mnemonic_translator};
    if (const Code rc = sec__translate_mech_mnemonics(Unknown::skip, imposed, allowed)) return rc;
    // Under a restriction the preference plays no part and the order is that of the file, not of
    // the variable. Allowed names without a current record add nothing.
    add_configured(list, [&](const sec_config_rec_s& record) { return allowed.codes().contains(record.code); });
    return list.result();
}

Code get_auth_methods(sec_buffer_t mechs, qz_uint32_t* count) {
    if (!mechs) return bad_parameter(calls::get_auth_methods.name, 1);
    if (!count) return invalid_arguments("sec_get_auth_methods()");
    *mechs = {};
    *count = 0;
    MechanismList list{calls::get_auth_methods.name};
    if (const Code rc = list_local_mechanisms(list)) return rc;
    // The outputs were cleared before the work began, so the earlier error returns leave an empty
    // buffer and a count of 0.
    return list.finish(*mechs, *count);
}

Code create_mech_buffer(const char* mnemonics, qz_uint32_t* count, sec_buffer_t mechs) {
    const char* const routine = calls::create_mech_buffer.name;
    if (!has_text(mnemonics)) return bad_parameter(routine, 1, mnemonics);
    if (!mechs) return bad_parameter(routine, 3);
    if (!count) return bad_parameter(routine, 2);
    *mechs = {};
    *count = 0;
    MechanismList list{mnemonic_translator};
    const Lock held{SEC_STATE.lock};
    // One unknown name fails the whole call, unlike the reading of the environment variable, where
    // such names are skipped.
    if (const Code rc = sec__translate_mech_mnemonics(Unknown::refuse, mnemonics, list)) return rc;
    return list.finish(*mechs, *count);
}

// The client's order decides: if it offers 7, 9, 2 and the configuration has 2 and 7, the result
// is 7, 2.
Code reconcile(sec_buffer_t client_mechs, sec_buffer_t shared_mechs) {
    if (!client_mechs || !shared_mechs) return invalid_arguments("sec_reconcile_auth_methods()");
    *shared_mechs = {};
    MechanismCodes offered;
    if (const Code rc = read_mechanism_list(*client_mechs, offered)) return rc;
    if (offered.empty()) return invalid_mechanism();
    Selection configured;
    // Takes and releases the global mutex itself, so it must not be called from code that already
    // holds it.
    if (const Code rc = select_configured(configured)) return rc;

    MechanismList shared{calls::reconcile_auth_methods.name};
    // The second condition ends the search once the result is as long as the configuration,
    // however many codes the client sent.
    for (size_t i = 0; i < offered.size() && shared.codes().size() < configured.size(); ++i) {
        if (slot_among(configured, offered[i])) shared.add(offered[i]);
    }
    qz_uint32_t count;
    // The caller of the exported function gets no count, so it is dropped. Whatever error finish
    // gives is reported as a lack of memory.
    return shared.finish(*shared_mechs, count) == SEC_S_SUCCESS ? SEC_S_SUCCESS : no_memory();
}

}  // namespace
}  // namespace qz::sec

using namespace qz::sec;

extern "C" qz_int32_t sec_get_auth_methods(sec_buffer_t mechs, qz_uint32_t* count) {
    const auto body = [&] { return get_auth_methods(mechs, count); };
    return api_call(calls::get_auth_methods, body, mechs, count);
}

extern "C" qz_int32_t sec_create_mech_buffer(const qz_char_t* mnemonics, qz_uint32_t* count, sec_buffer_t mechs) {
    constexpr qz_uint32_t exit_id = calls::create_mech_buffer.exit_id();
    enter(calls::create_mech_buffer, traced_or_nil(mnemonics), mechs, count);
    const Code rc = create_mech_buffer(mnemonics, count, mechs);
    // The count is read only on success, since a null count pointer is one of the errors that lead
    // here.
    trace_api(exit_id, exit_id + 1, rc, rc ? 0 : *count);
    return rc;
}

extern "C" qz_int32_t sec_reconcile_auth_methods(sec_buffer_t client_mechs, sec_buffer_t shared_mechs) {
    const auto body = [&] { return reconcile(client_mechs, shared_mechs); };
    return api_call(calls::reconcile_auth_methods, body, client_mechs, shared_mechs);
}
