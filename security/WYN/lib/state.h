// The routines that belong to each key type.
#pragma once

#include <pthread.h>

#include "security/WYN/lib/basics.h"

namespace qz::wyn {

enum class ModuleState : qz_uint32_t { not_tried, loaded, failed };

// One cipher. edm_state and the last three fields change once, under the state's mutex.
struct wyn__e_algo_table_s {
    wyn__generate_routine_t* generate_key;
    wyn__generate_routine_t* generate_key2;
    wyn__schedule_routine_t* compute_schedule;
    ModuleState edm_state;
    const char* path;
    void* object;
    wyn_cipher_routine_t* encrypt_message;
    wyn_cipher_routine_t* decrypt_message;
};

// One kind of signature.
struct wyn__s_algo_table_s {
    wyn__sign_v_routine_t* sign_message;
    wyn__verify_v_routine_t* verify_message;
};

struct wyn__state_s {
    pthread_mutex_t mutex;
    wyn__e_algo_table_s e_algos[5];
    wyn__s_algo_table_s s_algos[6];
};

extern wyn__state_s wyn__state;

void set_up_once();

// A known key type holds its two row numbers, counted from 1, in bits 16-23 and 0-7.
inline wyn__e_algo_table_s& cipher_of(qz_uint32_t type) { return wyn__state.e_algos[(type >> 16 & 0xff) - 1]; }
inline const wyn__s_algo_table_s& signer_of(qz_uint32_t type) { return wyn__state.s_algos[(type & 0xff) - 1]; }

// The key is valid and, if it is an RSA key, its blob is safe to use.
bool key_usable(const sec_key_s& key);

}  // namespace qz::wyn
