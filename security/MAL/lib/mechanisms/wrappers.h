// The only way into a plug-in: one wrapper for each of its routines, called as wrapper(slot, status, arguments...).
// Each returns 0, SEC_S_MODULE_ERR with the thread's error, or SEC_S_MPM_ERR or a major status that it passes through
// with the status record.
#pragma once

#include <cstring>

#include "common/guards.h"
#include "security/MAL/lib/mechanisms/binding.h"

namespace qz::sec {

template <class... Arguments>
using sec_mpm_routine_t = qz_uint32_t (*)(qz_uint32_t* minor, Arguments...);

template <class Routine>
struct Wrapper;

template <class... Arguments>
struct Wrapper<sec_mpm_routine_t<Arguments...>> {
    const char* name;
    qz_uint32_t also_success = SEC_S_SUCCESS;
    qz_uint32_t passed_through[2] = {};

    Code operator()(Slot& slot, sec_status_s& st, Arguments... arguments) const {
        void* routine = nullptr;
        if (const Code rc = sec__mpm_start_routine(slot, name, routine)) return rc;
        const OnExit done{[&] { sec__mpm_end_routine(slot); }};
        const qz_uint32_t major =
            reinterpret_cast<sec_mpm_routine_t<Arguments...>>(routine)(&st.min_stat, arguments...);
        st.maj_stat = major;
        if (major == SEC_S_SUCCESS || major == also_success) return SEC_S_SUCCESS;
        st.mech_code = slot.code;
        strncpy(st.desc, name, sizeof st.desc - 1);
        return major == passed_through[0] || major == passed_through[1] ? static_cast<Code>(major) : SEC_S_MPM_ERR;
    }
};

// Takes both the name and the type from the routine's declaration.
#define QZ_WRAPPER(routine, ...) \
    Wrapper<decltype(&routine)> { #routine __VA_OPT__(, ) __VA_ARGS__ }

constexpr auto sec__mpm_start = QZ_WRAPPER(mpm_start);
constexpr auto sec__mpm_end = QZ_WRAPPER(mpm_end);
constexpr auto sec__mpm_login_as_service = QZ_WRAPPER(mpm_login_as_service);
constexpr auto sec__mpm_renew_identity = QZ_WRAPPER(mpm_renew_identity);
constexpr auto sec__mpm_set_ctx_attribute = QZ_WRAPPER(mpm_set_ctx_attribute);
constexpr auto sec__mpm_complete_sec_context = QZ_WRAPPER(mpm_complete_sec_context, SEC_S_CONTINUE);
constexpr auto sec__mpm_receive_sec_context = QZ_WRAPPER(mpm_receive_sec_context, SEC_S_CONTINUE);
constexpr auto sec__mpm_get_target_name = QZ_WRAPPER(mpm_get_target_name);
constexpr auto sec__mpm_get_ctx_lifetime = QZ_WRAPPER(mpm_get_ctx_lifetime);
constexpr auto sec__mpm_get_ctx_flags = QZ_WRAPPER(mpm_get_ctx_flags);
constexpr auto sec__mpm_get_ctx_mpm = QZ_WRAPPER(mpm_get_ctx_mpm);
constexpr auto sec__mpm_end_context = QZ_WRAPPER(mpm_end_context);
constexpr auto sec__mpm_prepare_data = QZ_WRAPPER(mpm_prepare_data);
constexpr auto sec__mpm_process_data = QZ_WRAPPER(mpm_process_data);
constexpr auto sec__mpm_sign_data_v = QZ_WRAPPER(mpm_sign_data_v, SEC_S_SUCCESS, {SEC_S_UNSUPPORTED});
constexpr auto sec__mpm_verify_data_v =
    QZ_WRAPPER(mpm_verify_data_v, SEC_S_SUCCESS, {SEC_S_UNSUPPORTED, SEC_S_SIGNATURE_ERR});
constexpr auto sec__mpm_get_client_name = QZ_WRAPPER(mpm_get_client_name);
constexpr auto sec__mpm_get_mapped_name = QZ_WRAPPER(mpm_get_mapped_name);
constexpr auto sec__mpm_get_client_id = QZ_WRAPPER(mpm_get_client_id);
constexpr auto sec__mpm_create_id_context = QZ_WRAPPER(mpm_create_id_context);
constexpr auto sec__mpm_user_valid = QZ_WRAPPER(mpm_user_valid, SEC_S_SUCCESS, {SEC_S_ACCESS_ERR});

// These three routines take their arguments in another order than their wrappers.
inline Code sec__mpm_service_cleanup(Slot& slot, sec_status_s& st, qz_uint32_t flags, void* service) {
    return QZ_WRAPPER(mpm_service_cleanup)(slot, st, service, flags);
}

inline Code sec__mpm_start_sec_context(Slot& slot, sec_status_s& st, void* service, qz_uint32_t flags,
                                       const char* trg_svc, const char* trg_host, void** context, sec_buffer_t out) {
    return QZ_WRAPPER(mpm_start_sec_context, SEC_S_CONTINUE)(slot, st, service, trg_svc, trg_host, flags, context, out);
}

inline Code sec__mpm_login_as_user(Slot& slot, sec_status_s& st, void* service, sec_buffer_t id, void* authenticator,
                                   qz_uint32_t flags) {
    return QZ_WRAPPER(mpm_login_as_user)(slot, st, id, authenticator, flags, service);
}

// Only a failure to bind the routine is reported.
inline Code sec__mpm_release_buffer(Slot& slot, sec_buffer_t buffer) {
    sec_status_s ignored{};
    const Code rc = QZ_WRAPPER(mpm_release_buffer)(slot, ignored, buffer);
    return rc == SEC_S_MPM_ERR ? SEC_S_SUCCESS : rc;
}

#undef QZ_WRAPPER

// Whether a wrapper's result stands for that major status. After a failure to bind, the record holds an older one.
inline bool plugin_answered(Code rc, const sec_status_s& st, qz_uint32_t major) {
    return rc == SEC_S_MPM_ERR && st.maj_stat == major;
}

// Output of a plug-in, which gets it back when the scope is left.
struct PluginBuffer {
    explicit PluginBuffer(Slot& owner) : slot{owner} {}
    PluginBuffer(const PluginBuffer&) = delete;
    ~PluginBuffer() noexcept(false) {
        if (!record.value) return;
        const KeepThreadError kept;
        sec__mpm_release_buffer(slot, &record);
    }

    bool empty() const { return record.length == 0; }

    Slot& slot;
    sec_buffer_s record{};
};

}  // namespace qz::sec
