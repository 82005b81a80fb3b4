/*
 * Holds the process-wide tables through which cipher_of and signer_of turn a key type into
 * routines, and the set-up that runs once. The order of the rows is part of the key types'
 * meaning, as each type carries its row numbers, counted from 1. A type with 3 in bits 16-23 and 4
 * in bits 0-7 gets the AES-256 row of both tables. Rows may therefore be added at the end but not
 * moved.
 */
#include "security/WYN/lib/state.h"

#include "security/WYN/lib/random.h"

namespace qz::wyn {

// constinit makes the compiler fill the tables, so they can be used even while other static
// objects are being constructed. The fields left out of each cipher row, the object and the two
// cipher routines, start as null.
constinit wyn__state_s wyn__state{
    .mutex = PTHREAD_MUTEX_INITIALIZER,
    .e_algos =
        {
            {wyn__generate_des_key, wyn__generate_des_key2, wyn__compute_des_schedule, ModuleState::not_tried,
             "/usr/lib/qzwyn_des.cm"},
            {wyn__generate_3des_key, wyn__generate_3des_key2, wyn__compute_des_schedule, ModuleState::not_tried,
             "/usr/lib/qzwyn_3des.cm"},
            {wyn__generate_aes256_key, wyn__generate_aes256_key2, wyn__compute_aes256_schedule, ModuleState::not_tried,
             "/usr/lib/qzwyn_aes256.cm"},
            {wyn__generate_rsa512_keys, nullptr, wyn__compute_rsa_schedule, ModuleState::not_tried,
             "/usr/lib/qzwyn_rsa512.cm"},
            {wyn__generate_rsa1024_keys, nullptr, wyn__compute_rsa_schedule, ModuleState::not_tried,
             "/usr/lib/qzwyn_rsa1024.cm"},
        },
    .s_algos =
        {
            {wyn__sign_des_cbc_v, wyn__verify_des_cbc_v},
            {wyn__sign_des_md5_v, wyn__verify_des_md5_v},
            {wyn__sign_des_md5_v, wyn__verify_des_md5_v},
            {wyn__sign_aes256_md5_v, wyn__verify_aes256_md5_v},
            {wyn__sign_rsa_sha_v, wyn__verify_rsa_sha_v},
            {wyn__sign_rsa_sha_v, wyn__verify_rsa_sha_v},
        },
};

namespace {

pthread_once_t wyn__init_once_block = PTHREAD_ONCE_INIT;

// The tables are complete at load. If the key cannot be made now, the first thread that needs it tries again.
void wyn__state_init() { create_generator_key(); }

}  // namespace

// May be called from any number of threads: pthread_once lets one of them run the set-up and makes
// the others wait until it is done.
void set_up_once() { pthread_once(&wyn__init_once_block, wyn__state_init); }

}  // namespace qz::wyn
