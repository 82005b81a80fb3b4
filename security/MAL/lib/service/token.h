// The service token: how far each mechanism has got for one user of the library.
#pragma once

#include "common/bytes.h"
#include "security/MAL/lib/core/messages.h"
#include "security/MAL/lib/core/state.h"

namespace qz::sec {

constexpr qz_uint32_t service_magic = 0x73657276;  // "serv"

// Both kinds of token begin with their magic.
inline bool has_magic(const void* token, qz_uint32_t magic) { return token && load<qz_uint32_t>(token) == magic; }

struct sec_mech_data_s {
    static constexpr qz_uint32_t started = 1, logged_in = 4;

    qz_uint32_t state;
    void* mtoken;  // the plug-in's own; a service's no longer changes once it is started
    Slot* mpm;
    sec_mech_data_s* next;
};

struct sec_svc_token_s {
    static constexpr qz_uint32_t started = 1, login_asked = 4, refuses_unauthenticated = 8;

    qz_uint32_t magic;
    pthread_mutex_t lock;            // guards the name, the list and changes of the state
    std::atomic<qz_uint32_t> state;  // also read without the lock
    char* svc_name;
    qz_uint32_t sflags;
    sec_mech_data_s* mdata_list;  // newest first
};
using Service = sec_svc_token_s;

// Null unless it is a service token with all those state bits.
inline Service* as_service(void* token, qz_uint32_t state = Service::started) {
    auto* service = has_magic(token, service_magic) ? static_cast<Service*>(token) : nullptr;
    return service && (service->state & state) == state ? service : nullptr;
}

// These need the token's mutex.

// The token's data for a mechanism, made when missing.
Code sec__check_mech_data(Service& service, Slot& slot, sec_mech_data_s*& data);
extern "C" qz_uint32_t sec__check_mech_data2(Service* service, qz_uint32_t code, sec_mech_data_s** data);

// Each does nothing when it has been done. A mechanism is logged in to only when the service has asked for that.
Code start_mechanism(const Service& service, sec_mech_data_s& data, sec_status_s& st);
Code log_in_to_mechanism(const Service& service, sec_mech_data_s& data, sec_status_s& st);

// Finds the data and starts the mechanism.
Code find_started(Service& service, Slot& slot, sec_status_s& st, sec_mech_data_s*& data);

// All of these in turn, for a context exchange. Takes the token's mutex.
Code prepare_mechanism(Service& service, Slot& slot, sec_status_s& st, sec_mech_data_s*& data);

}  // namespace qz::sec
