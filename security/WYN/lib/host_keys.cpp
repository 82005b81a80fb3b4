// Host keys as typed keys.

#include "security/WYN/lib/call.h"
#include "security/hostauth/tokens.h"

using namespace qz;
using namespace qz::wyn;

namespace {

constexpr const char* call = "sec_read_host_keys";

// The messages for the failures of one file.
struct Source {
    Message denied, unreadable, busy;
};

constexpr Source host_list{Message::host_list_denied, Message::host_list_unreadable, Message::host_list_busy};
constexpr Source public_file{Message::public_key_denied, Message::public_key_unreadable, Message::public_key_busy};
constexpr Source private_file{Message::private_key_denied, Message::private_key_unreadable, Message::private_key_busy};

Status source_failure(const Source& source, Status status) {
    switch (status) {
        case SEC_S_AUTH_ERR: return fail(SEC_S_ACCESS_ERR, source.denied, call);
        case SEC_S_CONFIG_ERR: return fail(SEC_S_FILEIO_ERR, source.unreadable, call);
        case SEC_S_LOCK_ERR: return fail(SEC_S_LOCK_ERR, source.busy, call);
        default: return status;
    }
}

Status key_from_token(const sec_buffer_s& token, sec_key_s& key) {
    const zuv::TokenFields fields = zuv::fields_of(token);
    sec_buffer_s value{};
    if (!fields.key.empty() && !allocate_buffer(value, fields.key.size()))
        return fail(SEC_S_MEMORY_ERR, Message::key_file_no_memory, call, shown_size(fields.key.size()));
    ByteWriter{contents(value)}.bytes(fields.key);
    key = {zuv::key_type_of(fields.type), 0, value.length, value.value};
    return SEC_S_SUCCESS;
}

Status read_listed_key(const char* hostname, sec_key_s& key) {
    zuv::OwnedToken listed;
    const Status status = sec_get_host_token(hostname, &listed.token);
    if (status == SEC_S_HOST_ERR) return fail(status, Message::unknown_host, hostname, call);
    return status == SEC_S_SUCCESS ? key_from_token(*listed.token, key) : source_failure(host_list, status);
}

Status read_own_key(qz_int32_t which, const Source& source, sec_key_s& key) {
    zuv::OwnedToken own;
    const Status status = sec_get_localhost_token(which, &own.token);
    return status == SEC_S_SUCCESS ? key_from_token(*own.token, key) : source_failure(source, status);
}

// The caller gets both keys or neither.
Status read_own_keys(sec_key_s* prv_key, sec_key_s* pub_key) {
    OwnedKey public_key;
    if (pub_key) {
        if (const Status status = read_own_key(SEC_C_HOSTKEY_PUBLIC, public_file, public_key)) return status;
    }
    if (prv_key) {
        if (const Status status = read_own_key(SEC_C_HOSTKEY_PRIVATE, private_file, *prv_key)) return status;
    }
    if (pub_key) *pub_key = public_key.release();
    return SEC_S_SUCCESS;
}

}  // namespace

extern "C" qz_int32_t sec_read_host_keys(const char* hostname, sec_key_t prv_key, sec_key_t pub_key) {
    const auto read = [&] {
        return has_text(hostname) ? read_listed_key(hostname, *pub_key) : read_own_keys(prv_key, pub_key);
    };
    const auto body = [&] {
        trace_name(trace_ids::read_host_keys_name, hostname, "<none>");
        if (!prv_key && !pub_key) return bad_argument(call, 3, pub_key);
        if (has_text(hostname) && prv_key) return bad_argument(call, 2, prv_key);
        return with_cleanup(sec__thread_cleanup_key, prv_key,
                            [&] { return with_cleanup(sec__thread_cleanup_key, pub_key, read); });
    };
    return api_call(trace_ids::read_host_keys, body, hostname, prv_key, pub_key);
}
