// New keys.

#include <functional>

#include "security/WYN/crypto/ciphers.h"
#include "security/WYN/crypto/rsa_blob.h"
#include "security/WYN/lib/call.h"
#include "security/common/des_keys.h"
#include "security/common/true_random.h"

using namespace qz;
using namespace qz::wyn;

namespace {

struct PseudoRandom {
    void operator()(uint8_t* into, size_t size) const {
        sec__wyn_prandom_generator(reinterpret_cast<char*>(into), static_cast<int>(size));
    }
};

enum class KeyRule { des, any_bytes };

template <class Source>
Status generate_key_bytes(const TraceIds& ids, const char* routine, KeyRule rule, size_t size, sec_buffer_s* key) {
    trace_entry(ids, key);
    const Status status = allocate_buffer(*key, size) ? SEC_S_SUCCESS : no_memory(routine, size);
    if (status == SEC_S_SUCCESS) {
        Source source;
        uint8_t* bytes = contents(*key).data();
        if (rule == KeyRule::any_bytes) {
            source(bytes, size);
        } else {
            for (size_t at = 0; at < size; at += des::key_size) des::generate_key(bytes + at, std::ref(source));
        }
    }
    trace_exit(ids, status, key->length);
    return status;
}

Status generate_rsa_blobs(int bits, sec_buffer_s& prv_key, sec_buffer_s& pub_key) {
    constexpr const char* routine = "wyn__generate_rsa_keys";
    if (const Status status = wyn__init_prng_state()) return status;
    Secret prv, pub;
    if (const Status status = reserve(prv, rsa::private_blob_size(bits), routine)) return status;
    if (const Status status = reserve(pub, rsa::public_blob_size(bits), routine)) return status;
    if (!Zelk_rsaKeyGen(bits, ZELK_RSA_PRIVATE, Zelk_RSA_PUB_EXP_3, prv.data(), wyn__random_byte))
        return internal_failure("Zelk_rsaKeyGen", Zelk_errno, routine);
    if (!Zelk_rsaMakePublicKey(prv.data(), Zelk_RSA_PUB_EXP_3, pub.data()))
        return internal_failure("Zelk_rsaMakePublicKey", Zelk_errno, routine);
    prv_key = prv.release();
    pub_key = pub.release();
    return SEC_S_SUCCESS;
}

sec_key_s new_key(qz_uint32_t type, sec_buffer_s value) {
    return {type, SEC_C_KEYVERSION_NONE, value.length, value.value};
}

}  // namespace

extern "C" void wyn__des_fix_key_parity(unsigned char* key) { des::fix_parity(key); }
extern "C" sec_boolean_t wyn__des_check_key_parity(const unsigned char* key) { return des::has_odd_parity(key); }
extern "C" sec_boolean_t wyn__des_is_weak_key(const unsigned char* key) { return des::is_weak(key); }

extern "C" qz_int32_t wyn__generate_des_key(sec_buffer_t key, sec_buffer_t) {
    return generate_key_bytes<TrueRandom>(trace_ids::generate_des_key, __func__, KeyRule::des, des::key_size, key);
}

extern "C" qz_int32_t wyn__generate_des_key2(sec_buffer_t key, sec_buffer_t) {
    return generate_key_bytes<PseudoRandom>(trace_ids::generate_des_key2, __func__, KeyRule::des, des::key_size, key);
}

extern "C" qz_int32_t wyn__generate_3des_key(sec_buffer_t key, sec_buffer_t) {
    return generate_key_bytes<TrueRandom>(trace_ids::generate_3des_key, __func__, KeyRule::des, triple_des_key_size,
                                          key);
}

extern "C" qz_int32_t wyn__generate_3des_key2(sec_buffer_t key, sec_buffer_t) {
    return generate_key_bytes<PseudoRandom>(trace_ids::generate_3des_key2, __func__, KeyRule::des, triple_des_key_size,
                                            key);
}

extern "C" qz_int32_t wyn__generate_aes256_key(sec_buffer_t key, sec_buffer_t) {
    return generate_key_bytes<TrueRandom>(trace_ids::generate_aes256_key, __func__, KeyRule::any_bytes, aes256_key_size,
                                          key);
}

extern "C" qz_int32_t wyn__generate_aes256_key2(sec_buffer_t key, sec_buffer_t) {
    return generate_key_bytes<PseudoRandom>(trace_ids::generate_aes256_key2, __func__, KeyRule::any_bytes,
                                            aes256_key_size, key);
}

extern "C" qz_int32_t wyn__generate_rsa_keys(int size, sec_buffer_t prv_key, sec_buffer_t pub_key) {
    trace_entry(trace_ids::generate_rsa_keys, size, prv_key, pub_key);
    const Status status = generate_rsa_blobs(size, *prv_key, *pub_key);
    trace_exit(trace_ids::generate_rsa_keys, status, prv_key->length, pub_key->length);
    return status;
}

extern "C" qz_int32_t wyn__generate_rsa512_keys(sec_buffer_t prv_key, sec_buffer_t pub_key) {
    return wyn__generate_rsa_keys(rsa::bits_of_type(SEC_C_KEYTYPE_RSA512_SHA), prv_key, pub_key);
}

extern "C" qz_int32_t wyn__generate_rsa1024_keys(sec_buffer_t prv_key, sec_buffer_t pub_key) {
    return wyn__generate_rsa_keys(rsa::bits_of_type(SEC_C_KEYTYPE_RSA1024_SHA), prv_key, pub_key);
}

extern "C" qz_int32_t sec__generate_sym_key(sec_boolean_t mode, qz_uint32_t type, sec_key_t key) {
    const char* call = mode ? "sec_generate_sym_key" : "sec_generate_sym_key2";
    const auto body = [&] {
        if (!wyn__sym_key_type_valid(type)) return bad_argument(call, 1, type);
        if (!key) return bad_argument(call, 2, key);
        *key = {};
        const wyn__e_algo_table_s& row = cipher_of(type);
        Secret value;
        if (const Status status = (mode ? row.generate_key : row.generate_key2)(&value, nullptr)) return status;
        *key = new_key(type, value.release());
        const Status status = row.compute_schedule(key);
        if (status != SEC_S_SUCCESS) release_key(*key);
        return status;
    };
    return api_call(mode ? trace_ids::generate_sym_key : trace_ids::generate_sym_key2, body, type, key);
}

extern "C" qz_int32_t sec_generate_sym_key(qz_uint32_t type, sec_key_t key) {
    return sec__generate_sym_key(true, type, key);
}
extern "C" qz_int32_t sec_generate_sym_key2(qz_uint32_t type, sec_key_t key) {
    return sec__generate_sym_key(false, type, key);
}

extern "C" qz_int32_t sec_generate_asym_keys(qz_uint32_t type, sec_key_t prv_key, sec_key_t pub_key) {
    constexpr const char* call = "sec_generate_asym_key";
    const auto body = [&] {
        if (!wyn__asym_key_type_valid(type)) return bad_argument(call, 1, type);
        if (!prv_key) return bad_argument(call, 2, prv_key);
        *prv_key = {};
        if (!pub_key) return bad_argument(call, 3, pub_key);
        *pub_key = {};
        Secret prv, pub;
        if (const Status status = cipher_of(type).generate_key(&prv, &pub)) return status;
        *prv_key = new_key(type, prv.release());
        *pub_key = new_key(type, pub.release());
        return SEC_S_SUCCESS;
    };
    return api_call(trace_ids::generate_asym_keys, body, type, prv_key, pub_key);
}
