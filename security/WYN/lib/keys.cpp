// Releasing, marshalling and unmarshalling typed keys.

#include "security/WYN/lib/call.h"

using namespace qz;
using namespace qz::wyn;

namespace {

// What is wrong with a marshalled key, as its message numbers it.
enum class Flaw { type = 1, key_length = 2, buffer_length = 3 };

// The value is the one at fault: the type number, the key length from the header, or the length of
// the whole buffer, in the order of the Flaw numbers.
Status malformed(Flaw flaw, qz_uint32_t value) {
    return fail(SEC_S_BUFFER_ERR, Message::marshalled_key_invalid, flaw, value);
}

// Works on a local key and copies it out as the last step, so after a failure the caller's key, if
// there is one, is all zero and owns nothing. The checks run from the header inwards, and the
// first flaw found is the one reported.
Status unmarshal(const sec_buffer_s* buff, sec_key_s* key) {
    constexpr const char* call = "sec_unmarshal_typed_key";
    // Done ahead of every check so that each failure leaves an empty key. Old pointers are
    // overwritten, not freed, so a key in use must be released before it is passed in.
    if (key) *key = {};
    if (!buff) return bad_argument(call, 1, buff);
    ByteReader in{contents(*buff)};
    sec_key_s read = read_key_header(in);
    // The header is read first and tested afterwards, so nothing in `read` may be used before this
    // line. A buffer too short for a header is reported even when key is null too.
    if (!in.ok()) return fail(SEC_S_BUFFER_ERR, Message::marshalled_key_too_short, buff->length);
    if (!key) return bad_argument(call, 2, key);
    if (!wyn__key_type_valid(read.type)) return malformed(Flaw::type, read.type);
    // The value and the schedule are not there yet, so the fuller wyn__key_valid would refuse
    // every key here. The type was tested just before, which leaves the length as the one possible
    // flaw.
    if (!wyn__key_valid2(&read)) return malformed(Flaw::key_length, read.length);
    const Bytes bytes = in.rest();
    // The rest must match exactly, so surplus bytes are refused like missing ones. A header length
    // of 8 followed by 9 bytes fails, and the message gets the length of the whole buffer, header
    // included.
    if (std::ssize(bytes) != read.length) return malformed(Flaw::buffer_length, buff->length);

    // Owns the copied key bytes until the key is complete, so the early returns below need no
    // cleanup of their own.
    Secret value;
    if (const Status status = reserve(value, bytes.size(), call)) return status;
    read.value = memcpy(value.data(), bytes.data(), bytes.size());
    // The schedule is computed from the value, so read.value must be set by now. It is not part of
    // the marshalled form, which is why it has to be made anew here.
    if (const Status status = cipher_of(read.type).compute_schedule(&read)) return status;
    // From here the caller's key owns the bytes. Without this the Secret would dispose of them on
    // return and leave key->value dangling.
    value.release();
    *key = read;
    return SEC_S_SUCCESS;
}

}  // namespace

// Reports success in every case. A null buffer, a zero length or a null value means there is
// nothing to free, and the buffer is then left as it is.
extern "C" qz_int32_t wyn__release_buffer(sec_buffer_t buff) {
    if (buff && buff->length != 0 && buff->value) wipe_and_free_buffer(*buff);
    return SEC_S_SUCCESS;
}

// Frees what the key owns and zeroes the key, so releasing it a second time finds a null value and
// does nothing more. When the value is null the schedule pointer is not followed.
void qz::wyn::release_key(sec_key_s& key) {
    if (key.value) {
        const Secret value{{key.length, key.value}};
        // The schedule is a heap-allocated buffer descriptor with a value of its own, so its
        // contents go before the descriptor; the other way round would read freed memory. A null
        // schedule, as an RSA key may have, passes through both calls.
        wyn__release_buffer(static_cast<sec_buffer_s*>(key.schedule));
        free(key.schedule);
    }
    wipe(&key, sizeof key);
}

// A null key counts as already released. With a length of zero the value pointer is dropped
// without being freed, and release_key then just zeroes the key.
extern "C" qz_int32_t sec_release_typed_key(sec_key_t key) {
    set_up_once();
    if (!key) return SEC_S_SUCCESS;
    if (key->length == 0) key->value = nullptr;  // the library never allocates an empty value
    release_key(*key);
    return SEC_S_SUCCESS;
}

// Writes the header and then the value, the order in which unmarshal reads them. The schedule is
// left out, although a symmetric key must have one to pass the validity check. On success the
// caller owns the bytes in buff.
extern "C" qz_int32_t sec_marshal_typed_key(const sec_key_desc* key, sec_buffer_t buff) {
    constexpr const char* call = "sec_marshal_typed_key";
    const auto body = [&] {
        if (!key) return bad_argument(call, 1, key);
        if (!buff) return bad_argument(call, 2, buff);
        *buff = {};
        // Comes before the size is worked out, so key->length is by then one of the exact sizes
        // for its type and the sum below stays small.
        if (!wyn__key_valid(key)) return invalid_key(*key);
        // Reserves exactly the header plus the value, since unmarshal refuses a buffer with bytes
        // to spare.
        if (const Status status = reserve(*buff, key_header_size + key->length, call)) return status;
        // The writer covers the buffer's contents as they are now, so it must be made after the
        // reservation.
        ByteWriter out{contents(*buff)};
        write_key_header(out, *key);
        out.bytes(key_bytes(*key));
        return SEC_S_SUCCESS;
    };
    return api_call_keeping_error(trace_ids::marshal_typed_key, body, key, buff);
}

// The null checks are left to unmarshal, which clears the key before it looks at the buffer.
extern "C" qz_int32_t sec_unmarshal_typed_key(const sec_buffer_desc* buff, sec_key_t key) {
    return api_call_keeping_error(
        trace_ids::unmarshal_typed_key, [&] { return unmarshal(buff, key); }, buff, key);
}
