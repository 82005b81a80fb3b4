// Key schedules.

#include "common/memory.h"
#include "security/WYN/crypto/ciphers.h"
#include "security/WYN/lib/errors.h"

using namespace qz;
using namespace qz::wyn;

namespace {

// build(words) says whether it could fill in the schedule.
template <class Build>
Status hang_schedule(const char* routine, sec_key_s& key, size_t words, Build build) {
    key.schedule = nullptr;
    auto record = allocate<sec_buffer_s>();
    if (!record) return no_memory(routine, sizeof(sec_buffer_s));
    Secret schedule;
    if (const Status status = reserve(schedule, words * sizeof(uint32_t), routine)) return status;
    if (!build(static_cast<uint32_t*>(schedule.value)))
        return fail(SEC_S_CRYPTO_ERR, Message::schedule_failed, key.type, key.length);
    *record = schedule.release();
    key.schedule = record.release();
    return SEC_S_SUCCESS;
}

}  // namespace

extern "C" qz_int32_t wyn__compute_des_schedule(sec_key_t key) {
    const size_t keys = key_bytes(*key).size() / ZELK_DES_KEY_SIZE;
    return hang_schedule(__func__, *key, ZELK_DES_SCHEDULE_WORDS(keys), [&](uint32_t* words) {
        return Zelk_desKey(key->value, static_cast<int32_t>(keys), words) != nullptr;
    });
}

extern "C" qz_int32_t wyn__compute_aes256_schedule(sec_key_t key) {
    constexpr size_t size = ZELK_AES_SCHEDULE_WORDS(aes256_key_size, size_t{ZELK_AES_BLOCK_SIZE});
    return hang_schedule(__func__, *key, size, [&](uint32_t* words) {
        return key_bytes(*key).size() == aes256_key_size &&
               Zelk_aesKey(key->value, aes256_key_size, words, ZELK_AES_BLOCK_SIZE);
    });
}

extern "C" qz_int32_t wyn__compute_rsa_schedule(sec_key_t) { return SEC_S_SUCCESS; }
