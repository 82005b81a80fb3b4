// The public calls that sign and verify.

#include "security/WYN/lib/call.h"
#include "security/WYN/lib/pieces.h"

using namespace qz;
using namespace qz::wyn;

namespace {

// The descriptor is emptied before the key is looked at, and it is filled only once signing has
// succeeded, so every failure leaves it empty. Whatever pointer it held on entry is overwritten,
// not freed.
Status sign_into_buffer(const char* call, const sec_key_s& key, qz_int32_t count, const sec_buffer_s* message,
                        sec_buffer_s& signature) {
    signature = {};
    if (!key_usable(key)) return invalid_key(key);
    Secret made;
    // The length may be asked for only after key_usable, because for an RSA key it is worked out
    // from the modulus inside the key.
    if (const Status status = reserve(made, wyn__get_signature_length(&key), call)) return status;
    if (const Status status = signer_of(key.type).sign_message(&key, count, message, &made)) return status;
    // Up to this point `made` owns the memory. release() hands it to the caller's descriptor.
    signature = made.release();
    return SEC_S_SUCCESS;
}

// The caller must have passed the key through key_usable already, as the first line takes the
// signature's length from it. The signature goes straight into the caller's array, so no memory
// changes hands.
Status sign_into_array(const sec_key_s& key, qz_int32_t count, const sec_buffer_s* message, void* array,
                       qz_int32_t& length) {
    sec_buffer_s signature{wyn__get_signature_length(&key), array};
    // A null array is how a caller asks for the length alone. A negative length is also caught by
    // the comparison. For a DES-CBC key, which needs 8 bytes, a length of 7 is refused, while 20
    // is accepted and then lowered to 8.
    if (!array || length < signature.length) return array_too_small(signature.length, length);
    length = signature.length;
    const Status status = signer_of(key.type).sign_message(&key, count, message, &signature);
    // With a length, this status would say that the array is too small.
    if (status == SEC_S_MEMORY_ERR) length = 0;
    return status;
}

// `signature_position` is the signature's place in the public call's argument list, 3 or 4, and
// serves only the error report. The order of the checks decides which error a caller sees when
// several things are wrong: descriptor, then key, then the signature's bytes.
Status verify(const char* call, const sec_key_s& key, qz_int32_t count, const sec_buffer_s* message,
              const sec_buffer_s* signature, int signature_position) {
    if (!signature || signature->length < 0) return bad_argument(call, signature_position, signature);
    if (!key_usable(key)) return invalid_key(key);
    // A length of zero passes the first check, so a descriptor without bytes is reported here, as
    // a malformed signature and not as a bad argument.
    if (!has_bytes(signature)) return malformed_signature(*signature);
    return signer_of(key.type).verify_message(&key, count, message, signature);
}

// The vector is judged before the key, so a call with both wrong reports the vector. The calls for
// a single message look at the key first. After success the key is not null and may be
// dereferenced, but key_usable has still to be asked.
Status check_key_and_vector(const char* call, const sec_key_s* key, qz_int32_t count, const sec_buffer_s* message) {
    if (const Status status = check_vector(call, 2, count, message)) return status;
    return key ? SEC_S_SUCCESS : bad_argument(call, 1, key);
}

}  // namespace

extern "C" qz_int32_t sec_sign_message(const sec_key_desc* key, const sec_buffer_desc* message,
                                       sec_buffer_t signature) {
    constexpr const char* call = "sec_sign_message";
    const auto body = [&] {
        // Without a message there is nothing to do, and this counts as success even if the key is
        // null too. The signature descriptor is then left as it was, not emptied.
        if (!message) return SEC_S_SUCCESS;
        if (!key) return bad_argument(call, 1, key);
        if (!has_bytes(message)) return bad_argument(call, 2, message);
        if (!signature) return bad_argument(call, 3, signature);
        // One message is passed on as a vector of one, so that the table of signers needs only the
        // routines that take a count.
        return sign_into_buffer(call, *key, 1, message, *signature);
    };
    return api_call(trace_ids::sign_message, body, key, message, signature);
}

extern "C" qz_int32_t sec_sign_message_v(const sec_key_desc* key, qz_int32_t count, const sec_buffer_desc* message,
                                         sec_buffer_t signature) {
    constexpr const char* call = "sec_sign_message_v";
    const auto body = [&] {
        // A count of zero succeeds before any pointer is examined, and leaves the signature
        // descriptor untouched.
        if (count == 0) return SEC_S_SUCCESS;
        if (const Status status = check_key_and_vector(call, key, count, message)) return status;
        if (!signature) return bad_argument(call, 4, signature);
        return sign_into_buffer(call, *key, count, message, *signature);
    };
    return api_call(trace_ids::sign_message_v, body, key, count, message, signature);
}

extern "C" qz_int32_t sec_sign_message2(const sec_key_desc* key, const sec_buffer_desc* message, void* signature,
                                        qz_int32_t* length) {
    constexpr const char* call = "sec_sign_message2";
    const auto body = [&] {
        if (!message) return SEC_S_SUCCESS;
        if (!key) return bad_argument(call, 1, key);
        if (!length) return bad_argument(call, 4, length);
        // This has to come before sign_into_array, which derives the needed length from the key
        // even when the caller only asks for that length.
        if (!key_usable(*key)) return invalid_key(*key);
        // Asking for the length needs no message.
        if (signature && !has_bytes(message)) return bad_argument(call, 2, message);
        // A null signature goes through on purpose: sign_into_array answers it with the
        // array_too_small status.
        return sign_into_array(*key, 1, message, signature, *length);
    };
    return api_call(trace_ids::sign_message2, body, key, message, signature);
}

extern "C" qz_int32_t sec_sign_message2_v(const sec_key_desc* key, qz_int32_t count, const sec_buffer_desc* message,
                                          void* signature, qz_int32_t* length) {
    constexpr const char* call = "sec_sign_message2_v";
    const auto body = [&] {
        if (count == 0) return SEC_S_SUCCESS;
        // Unlike sec_sign_message2, this call checks the messages even when the signature is null
        // and only the length is wanted.
        if (const Status status = check_key_and_vector(call, key, count, message)) return status;
        if (!length) return bad_argument(call, 5, length);
        if (!key_usable(*key)) return invalid_key(*key);
        return sign_into_array(*key, count, message, signature, *length);
    };
    return api_call(trace_ids::sign_message2_v, body, key, count, message, signature, length);
}

extern "C" qz_int32_t sec_verify_message(const sec_key_desc* key, const sec_buffer_desc* message,
                                         const sec_buffer_desc* signature) {
    constexpr const char* call = "sec_verify_message";
    const auto body = [&] {
        if (!message) return SEC_S_SUCCESS;
        if (!key) return bad_argument(call, 1, key);
        if (!has_bytes(message)) return bad_argument(call, 2, message);
        // A null signature is not tested here, because verify() does that and reports it as
        // argument 3.
        return verify(call, *key, 1, message, signature, 3);
    };
    return api_call(trace_ids::verify_message, body, key, message, signature);
}

extern "C" qz_int32_t sec_verify_message_v(const sec_key_desc* key, qz_int32_t count, const sec_buffer_desc* message,
                                           const sec_buffer_desc* signature) {
    constexpr const char* call = "sec_verify_message_v";
    const auto body = [&] {
        if (count == 0) return SEC_S_SUCCESS;
        if (const Status status = check_key_and_vector(call, key, count, message)) return status;
        // The same check of the signature reports position 4 here, since the count moves the later
        // arguments along by one.
        return verify(call, *key, count, message, signature, 4);
    };
    return api_call(trace_ids::verify_message_v, body, key, count, message, signature);
}
