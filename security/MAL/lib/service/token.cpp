#include "security/MAL/lib/service/token.h"

#include "common/secret.h"
#include "security/MAL/lib/core/call.h"
#include "security/MAL/lib/mechanisms/registry.h"
#include "security/MAL/lib/mechanisms/wrappers.h"

namespace qz::sec {

Code sec__check_mech_data(Service& service, Slot& slot, sec_mech_data_s*& data) {
    for (data = service.mdata_list; data; data = data->next) {
        if (data->mpm == &slot) return SEC_S_SUCCESS;
    }
    data = allocate<sec_mech_data_s>().release();
    if (!data) return no_memory();
    data->mpm = &slot;
    data->next = std::exchange(service.mdata_list, data);
    return SEC_S_SUCCESS;
}

extern "C" qz_uint32_t sec__check_mech_data2(Service* service, qz_uint32_t code, sec_mech_data_s** data) {
    *data = nullptr;
    Slot* slot = sec__get_mpm_entry(code);
    return slot ? sec__check_mech_data(*service, *slot, *data) : invalid_mechanism();
}

Code start_mechanism(const Service& service, sec_mech_data_s& data, sec_status_s& st) {
    if (data.state & sec_mech_data_s::started) return SEC_S_SUCCESS;
    if (const Code rc = sec__mpm_start(*data.mpm, st, service.sflags, &data.mtoken)) return rc;
    data.state |= sec_mech_data_s::started;
    return SEC_S_SUCCESS;
}

Code log_in_to_mechanism(const Service& service, sec_mech_data_s& data, sec_status_s& st) {
    if (!(service.state & Service::login_asked) || data.state & sec_mech_data_s::logged_in) return SEC_S_SUCCESS;
    if (const Code rc = sec__mpm_login_as_service(*data.mpm, st, service.svc_name, data.mtoken)) return rc;
    data.state |= sec_mech_data_s::logged_in;
    return SEC_S_SUCCESS;
}

Code find_started(Service& service, Slot& slot, sec_status_s& st, sec_mech_data_s*& data) {
    if (const Code rc = sec__check_mech_data(service, slot, data)) return rc;
    return start_mechanism(service, *data, st);
}

Code prepare_mechanism(Service& service, Slot& slot, sec_status_s& st, sec_mech_data_s*& data) {
    const Lock held{service.lock};
    if (const Code rc = find_started(service, slot, st, data)) return rc;
    return log_in_to_mechanism(service, *data, st);
}

namespace {

void free_service(Service* service) {
    free(service->svc_name);
    pthread_mutex_destroy(&service->lock);
    wipe(service, sizeof *service);
    free(service);
}

Code find_first_configured(Slot*& slot) {
    const Lock held{SEC_STATE.lock};
    if (const Code rc = sec__read_reserve_select(nullptr)) return rc;
    if (const sec_config_rec_s* first = SEC_STATE.config.cfg_recs) slot = find_slot(first->code);
    return SEC_S_SUCCESS;
}

Code start_first_mechanism(Service& service, sec_status_s& st) {
    Slot* slot = nullptr;
    if (const Code rc = find_first_configured(slot)) return rc;
    if (!slot || service.sflags & SEC_F_DEFER_START) return SEC_S_SUCCESS;
    const Lock held{service.lock};
    sec_mech_data_s* data;
    if (const Code rc = sec__check_mech_data(service, *slot, data)) return rc;
    // Whoever needs the mechanism next tries again, and reports the failure.
    if (start_mechanism(service, *data, st) != SEC_S_SUCCESS) ob_set_no_error_1();
    return SEC_S_SUCCESS;
}

Code start(sec_status_s& st, qz_uint32_t flags, sec_token_t* stoken) {
    if (!stoken) return invalid_arguments(calls::start.name);
    Service* service = allocate<Service>().release();
    *stoken = service;
    if (!service) return no_memory();
    service->magic = service_magic;
    sec__simple_init(&service->lock);
    service->state = Service::started;
    service->sflags = flags;
    const Code rc = start_first_mechanism(*service, st);
    if (rc) {
        free_service(service);
        *stoken = nullptr;
    }
    return rc;
}

Code end_mechanisms(Service& service, sec_status_s& st, qz_uint32_t flags) {
    const Lock held{service.lock};
    Code first_failure = SEC_S_SUCCESS;
    while (service.mdata_list) {
        const Owned<sec_mech_data_s> data{std::exchange(service.mdata_list, service.mdata_list->next)};
        const Wipe wiped{*data};
        if (!(data->state & sec_mech_data_s::started)) continue;
        if (first_failure) {
            const KeepThreadError kept;
            sec_status_s ignored{};
            sec__mpm_end(*data->mpm, ignored, flags, data->mtoken);
        } else {
            first_failure = sec__mpm_end(*data->mpm, st, flags, data->mtoken);
        }
    }
    return first_failure;
}

Code end(sec_status_s& st, qz_uint32_t flags, sec_token_t stoken) {
    if (!stoken) return SEC_S_SUCCESS;
    Service* service = as_service(stoken, 0);
    if (!service) return invalid_token();
    const Code rc = end_mechanisms(*service, st, flags);
    free_service(service);
    return rc;
}

}  // namespace
}  // namespace qz::sec

using namespace qz::sec;

extern "C" qz_int32_t sec_start(sec_status_t st, qz_uint32_t flags, sec_token_t* stoken) {
    if (stoken) *stoken = nullptr;
    const auto body = [&] { return start(*st, flags, stoken); };
    return status_call(calls::start, st, body, flags, stoken);
}

extern "C" qz_int32_t sec_end(sec_status_t st, qz_uint32_t flags, sec_token_t stoken) {
    const auto body = [&] { return end(*st, flags, stoken); };
    return status_call(calls::end, st, body, flags, stoken);
}
