// The key types, and what makes a key valid.

#include "security/WYN/crypto/ciphers.h"
#include "security/WYN/crypto/rsa_blob.h"
#include "security/WYN/lib/call.h"

using namespace qz;
using namespace qz::wyn;

namespace {

// Decides which key type numbers are known and what makes a key of each type acceptable, and gives
// callers a copy of the type list. The checks build on one another: wyn__key_valid2 looks at type
// and length, wyn__key_valid adds the value and, for symmetric types, the schedule, and key_usable
// adds a readable modulus for RSA. Two views split the one array by position, so its order
// matters: the four symmetric types come first and the two RSA types last. sec_check_typed_key
// goes a step further and also loads the module that the type needs.
constexpr qz_uint32_t wyn__key_types[] = {
    SEC_C_KEYTYPE_DES_CBC,    SEC_C_KEYTYPE_DES_MD5,    SEC_C_KEYTYPE_3DES_MD5,
    SEC_C_KEYTYPE_AES256_MD5, SEC_C_KEYTYPE_RSA512_SHA, SEC_C_KEYTYPE_RSA1024_SHA,
};
// The split goes by count, not by type. A symmetric type added in front of the RSA ones needs 5
// here, or the last symmetric type falls into neither view.
constexpr auto wyn__sym_key_types = std::span{wyn__key_types}.first<4>();
// Counted from the end: a type appended after RSA1024 would push RSA512 out of this view and take
// its place among the RSA types.
constexpr auto wyn__asym_key_types = std::span{wyn__key_types}.last<2>();

bool listed(std::span<const qz_uint32_t> types, qz_uint32_t type) {
    return std::find(types.begin(), types.end(), type) != types.end();
}

}  // namespace

extern "C" sec_boolean_t wyn__key_type_valid(qz_uint32_t type) { return listed(wyn__key_types, type); }
extern "C" sec_boolean_t wyn__sym_key_type_valid(qz_uint32_t type) { return listed(wyn__sym_key_types, type); }
extern "C" sec_boolean_t wyn__asym_key_type_valid(qz_uint32_t type) { return listed(wyn__asym_key_types, type); }

// Needs neither value nor schedule, so unmarshal can call it on a key of which just the header has
// been read. The key itself must not be null.
extern "C" sec_boolean_t wyn__key_valid2(const sec_key_desc* key) {
    // The sizes below are compared as size_t. A negative length would become a huge number here
    // and so match none of them.
    const auto length = static_cast<size_t>(key->length);
    switch (key->type) {
        case SEC_C_KEYTYPE_DES_CBC:
        case SEC_C_KEYTYPE_DES_MD5: return length == ZELK_DES_KEY_SIZE;
        case SEC_C_KEYTYPE_3DES_MD5: return length == triple_des_key_size;
        case SEC_C_KEYTYPE_AES256_MD5: return length == aes256_key_size;
        case SEC_C_KEYTYPE_RSA512_SHA:
        // Both RSA types share this branch, since the modulus size in bits follows from the type.
        // The length must equal one of the two blob sizes for that size exactly; a length between
        // them is refused.
        case SEC_C_KEYTYPE_RSA1024_SHA: {
            const int bits = rsa::bits_of_type(key->type);
            return length == rsa::private_blob_size(bits) || length == rsa::public_blob_size(bits);
        }
        // An unlisted type is invalid at any length, so callers that want to report a bad type by
        // itself test wyn__key_type_valid first.
        default: return false;
    }
}

// A symmetric key needs its computed schedule to pass, while an RSA key passes with a null one.
// The key is dereferenced without a test, so callers rule out null first.
extern "C" sec_boolean_t wyn__key_valid(const sec_key_desc* key) {
    return wyn__key_valid2(key) && key->value && (key->schedule || wyn__asym_key_type_valid(key->type));
}

// The modulus is looked at last, after the value is known to be present and its length to fit a
// blob of the type. Symmetric keys skip that step.
bool qz::wyn::key_usable(const sec_key_s& key) {
    return wyn__key_valid(&key) && (!wyn__asym_key_type_valid(key.type) || rsa::modulus_size(key) != 0);
}

// On success *keys points into the buffer's own allocation, so the caller releases the buffer
// alone, and the list is gone once that is done. With six 4-byte types, length becomes 24 and
// *count 6.
extern "C" qz_int32_t wyn__get_key_types(sec_buffer_t key_buffer, qz_int32_t* count, qz_uint32_t** keys) {
    key_buffer->value = malloc(sizeof wyn__key_types);
    // At this point length, *count and *keys have not been written. sec_get_key_types has cleared
    // the buffer beforehand, so its caller sees an empty one.
    if (!key_buffer->value) return no_memory("wyn__get_key_types", sizeof wyn__key_types);
    key_buffer->length = sizeof wyn__key_types;
    *keys = static_cast<qz_uint32_t*>(memcpy(key_buffer->value, wyn__key_types, sizeof wyn__key_types));
    *count = std::size(wyn__key_types);
    return SEC_S_SUCCESS;
}

// The buffer is cleared as soon as it is known not to be null, so a bad count or keys pointer
// still leaves it empty. Clearing does not free: a value the buffer held before is the caller's to
// release first.
extern "C" qz_int32_t sec_get_key_types(sec_buffer_t buffer, qz_int32_t* count, qz_uint32_t** keys) {
    constexpr const char* call = "sec_get_key_types";
    const auto body = [&] {
        if (!buffer) return bad_argument(call, 1, buffer);
        *buffer = {};
        if (!count) return bad_argument(call, 2, count);
        if (!keys) return bad_argument(call, 3, keys);
        return wyn__get_key_types(buffer, count, keys);
    };
    return api_call_keeping_error(trace_ids::get_key_types, body, buffer, count, keys);
}

// Success means that the type is listed and its module is loaded. The type test comes first
// because wyn__load_crypto_module looks up the type's row without checking it.
extern "C" qz_int32_t sec_check_typed_key(qz_uint32_t type) {
    const auto body = [&] {
        if (!wyn__key_type_valid(type)) return fail(SEC_S_KEY_ERR, Message::unknown_key_type, type);
        return wyn__load_crypto_module(type);
    };
    return api_call(trace_ids::check_typed_key, body, type);
}
