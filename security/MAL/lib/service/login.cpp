// A service's own credentials.

#include "security/MAL/lib/core/call.h"
#include "security/MAL/lib/core/first_failure.h"
#include "security/MAL/lib/formats/blocks.h"
#include "security/MAL/lib/mechanisms/registry.h"
#include "security/MAL/lib/mechanisms/wrappers.h"
#include "security/MAL/lib/service/token.h"

namespace qz::sec {
namespace {

// Runs step(data) for each configured mechanism, under the token's mutex. One success is enough; otherwise the result
// is the first failure that a step captured or, without any, the last failure.
template <class Step>
Code try_every_mechanism(Service& service, sec_status_s& st, Step step) {
    Selection configured;
    if (const Code rc = select_configured(configured)) return rc;
    sec__error_clear(st);
    Code rc = SEC_S_SUCCESS;
    bool one_succeeded = false;
    for (Slot* slot : configured) {
        const Lock held{service.lock};
        sec_mech_data_s* data;
        rc = sec__check_mech_data(service, *slot, data);
        if (rc == SEC_S_SUCCESS) rc = step(*data);
        one_succeeded |= rc == SEC_S_SUCCESS;
    }
    if (one_succeeded) {
        sec__error_clear(st);
        return SEC_S_SUCCESS;
    }
    sec__error_retrieve(rc, st);
    return rc;
}

// The name and the bit appear together, so whoever sees the bit finds the name.
Code ask_for_login(Service& service, const char* name) {
    auto copy = copy_text(name);
    const Lock held{service.lock};
    if (service.state & Service::login_asked) return invalid_token();
    if (!copy) return no_memory();
    service.svc_name = copy.release();
    service.state |= Service::login_asked;
    return SEC_S_SUCCESS;
}

Code login_as_service(sec_status_s& st, const char* name, sec_token_t stoken) {
    if (!has_text(name) || !stoken) return invalid_arguments(calls::login_as_service.name);
    Service* service = as_service(stoken);
    if (!service) return invalid_token();
    if (const Code rc = ask_for_login(*service, name)) return rc;
    return try_every_mechanism(*service, st, [&](sec_mech_data_s& data) {
        const Code rc = start_mechanism(*service, data, st);
        return captured(rc ? rc : log_in_to_mechanism(*service, data, st), st);
    });
}

Code renew_identity(Service& service, sec_status_s& st, time_t lifetime) {
    if (!(service.state & Service::login_asked)) return SEC_S_SUCCESS;
    return try_every_mechanism(service, st, [&](sec_mech_data_s& data) {
        if (const Code rc = start_mechanism(service, data, st)) return rc;
        if (const Code rc = log_in_to_mechanism(service, data, st)) return captured(rc, st);
        auto seconds = static_cast<qz_int32_t>(lifetime);
        return captured(sec__mpm_renew_identity(*data.mpm, st, data.mtoken, &seconds), st);
    });
}

Code login_as_user(sec_status_s& st, sec_token_t stoken, sec_buffer_t id, void* authenticator, qz_uint32_t flags) {
    if (!stoken || !id) return invalid_arguments(calls::login_as_user.name);
    Service* service = as_service(stoken);
    if (!service) return invalid_token();
    qz_uint32_t mech = SEC_MECH_NONE;
    sec_buffer_s identity{};
    if (const Code rc = unwrap_typed_id(*id, mech, identity)) return rc;
    Selection configured;
    if (const Code rc = select_configured(configured)) return rc;
    Slot* slot = slot_among(configured, mech);
    if (!slot) return invalid_mechanism();

    const Lock held{service->lock};
    sec_mech_data_s* data;
    if (const Code rc = find_started(*service, *slot, st, data)) return rc;
    return sec__mpm_login_as_user(*slot, st, data->mtoken, &identity, authenticator, flags);
}

}  // namespace
}  // namespace qz::sec

using namespace qz::sec;

extern "C" qz_int32_t sec_login_as_service(sec_status_t st, const qz_char_t* svc_name, sec_token_t stoken) {
    const auto body = [&] { return login_as_service(*st, svc_name, stoken); };
    return status_call(calls::login_as_service, st, body, traced_or_nil(svc_name), stoken);
}

extern "C" qz_int32_t sec_login_as_user(sec_status_t st, sec_token_t stoken, sec_buffer_t id, void* authenticator,
                                        qz_uint32_t flags) {
    const auto body = [&] { return login_as_user(*st, stoken, id, authenticator, flags); };
    return status_call(calls::login_as_user, st, body, stoken, id, authenticator, flags);
}

// Not through status_call, because a lifetime of 0 leaves no exit record.
extern "C" qz_int32_t sec_renew_identity(sec_status_t st, time_t lifetime, sec_token_t stoken) {
    const Call& call = calls::renew_identity;
    enter(call, st, lifetime, stoken);
    if (!st) return invalid_arguments(call.name);
    *st = {};
    Service* service = as_service(stoken, 0);
    if (!service) return leave(call, stoken ? invalid_token() : invalid_arguments(call.name), st);
    if (lifetime == 0) return SEC_S_SUCCESS;
    return leave(call, renew_identity(*service, *st, lifetime), st);
}
