// The public calls on typed key files.

#include "security/WYN/lib/call.h"
#include "security/hostauth/key_file.h"

using namespace qz;
using namespace qz::wyn;
using zuv::Access;
using zuv::LockedFile;

namespace {

constexpr const char* unknown_file = "UNKNOWN";

Status open_failure(Status status, const char* call, const char* keyfile) {
    switch (status) {
        case SEC_S_AUTH_ERR: return fail(SEC_S_ACCESS_ERR, Message::key_file_denied, call, keyfile);
        case SEC_S_MEMORY_ERR: return fail(SEC_S_MEMORY_ERR, Message::key_file_no_memory, call, 0);
        case SEC_S_CONFIG_ERR: return fail(SEC_S_FILEIO_ERR, Message::key_file_missing, call, keyfile);
        default: return internal_failure("sec__test_file", status, call);
    }
}

// Runs work(descriptor, header) on an existing file, under its lock, once it is settled. An empty file has no keys
// of the type given.
template <class Work>
Status with_key_file(const char* call, const char* keyfile, Access access, qz_uint32_t type, Work work) {
    LockedFile file{keyfile, call};
    if (const Status status = file.open(access)) return open_failure(status, call, keyfile);
    if (const Status status = file.lock()) {
        const char* locker = access == Access::read ? "sec__typedkf_readlock" : "sec__typedkf_writelock";
        return status == SEC_S_LOCK_ERR ? fail(status, Message::key_file_busy, locker, keyfile)
                                        : internal_failure(locker, status, call);
    }
    sec_tkfhdr_s header;
    File view;
    const Settle settle = access == Access::read ? Settle::read : Settle::write;
    if (const Status status = sec__read_settled_v1hdr(keyfile, file.fd(), settle, type, header, view, call))
        return status;
    return work(view ? view.fd() : file.fd(), header);
}

Status create_if_missing(const char* keyfile, qz_uint32_t type) {
    const Status tested = sec__test_file(keyfile);
    if (tested != SEC_S_CONFIG_ERR) return tested;
    const Status created = sec__typedkf_v1create(keyfile, type);
    struct stat file;
    const bool another_was_first = created == SEC_S_INTERNAL_ERR && stat(keyfile, &file) == 0;
    return another_was_first ? SEC_S_SUCCESS : created;
}

Status append_key(const char* call, const char* keyfile, sec_key_s& key) {
    if (const Status status = create_if_missing(keyfile, key.type)) return status;
    LockedFile file{keyfile, call};
    switch (const Status status = file.open_and_lock(Access::write)) {
        case SEC_S_SUCCESS: break;
        case SEC_S_AUTH_ERR: return SEC_S_ACCESS_ERR;
        case SEC_S_CONFIG_ERR: return SEC_S_FILEIO_ERR;
        default: return status;
    }
    sec_tkfhdr_s header;
    File unused;
    if (const Status status =
            sec__read_settled_v1hdr(keyfile, file.fd(), Settle::append, key.type, header, unused, call))
        return status;
    return sec__write_v1_typed_key(keyfile, file.fd(), key, header);
}

// RSA values of any length may be stored. A version below "none" could never be deleted again.
bool can_be_stored(const sec_key_s& key) {
    return key.version >= SEC_C_KEYVERSION_NONE && !key_bytes(key).empty() &&
           (wyn__asym_key_type_valid(key.type) || wyn__key_valid2(&key));
}

}  // namespace

extern "C" qz_int32_t sec_read_typed_key(const char* keyfile, qz_int32_t version, sec_key_t key) {
    constexpr const char* call = "sec_read_typed_key";
    const auto read = [&](int fd, const sec_tkfhdr_s& header) {
        return sec__read_v1_typed_key(keyfile, fd, header, version, *key);
    };
    const auto body = [&] {
        trace_name(trace_ids::read_typed_key_name, keyfile, unknown_file);
        if (!has_text(keyfile)) return bad_argument(call, 1, keyfile);
        if (!key) return bad_argument(call, 3, key);
        return with_cleanup(sec__thread_cleanup_key, key,
                            [&] { return with_key_file(call, keyfile, Access::read, 0, read); });
    };
    return api_call(trace_ids::read_typed_key, body, keyfile, version, key);
}

extern "C" qz_int32_t sec_read_typed_keyfile(const char* keyfile, char* buffer, qz_int32_t* count, sec_key_t* keys) {
    constexpr const char* call = "sec_read_typed_keyfile";
    sec__kli_s placed{};
    const auto read = [&](int fd, const sec_tkfhdr_s& header) {
        const Status status = sec__read_v1_typed_keyfile(keyfile, fd, header, *count, buffer, placed);
        *keys = reinterpret_cast<sec_key_t>(buffer);
        return status;
    };
    const auto body = [&] {
        trace_name(trace_ids::read_typed_keyfile_name, keyfile, unknown_file);
        trace_detail(trace_ids::read_typed_keyfile_count, count ? *count : -1);
        if (!has_text(keyfile)) return bad_argument(call, 1, keyfile);
        if (!count) return bad_argument(call, 3, count);
        if (!keys) return bad_argument(call, 4, keys);
        if (buffer && *count == 0) return bad_argument(call, 3, count);
        if (!buffer && *count != 0) return bad_argument(call, 2, buffer);
        return with_cleanup(sec__thread_cleanup_keylist, &placed,
                            [&] { return with_key_file(call, keyfile, Access::read, 0, read); });
    };
    return api_call(trace_ids::read_typed_keyfile, body, keyfile, buffer, count, keys);
}

extern "C" qz_int32_t sec_write_typed_key(const char* keyfile, sec_key_t key) {
    constexpr const char* call = "sec_write_typed_key";
    const auto body = [&] {
        trace_name(trace_ids::write_typed_key_name, keyfile, unknown_file);
        if (!has_text(keyfile)) return bad_argument(call, 1, keyfile);
        if (!key || !can_be_stored(*key)) return bad_argument(call, 2, key);
        return append_key(call, keyfile, *key);
    };
    return api_call(trace_ids::write_typed_key, body, keyfile, key);
}

extern "C" qz_int32_t sec_delete_typed_key(const char* keyfile, qz_uint32_t flags, qz_uint32_t type,
                                           qz_int32_t version) {
    constexpr const char* call = "sec_delete_typed_key";
    const auto remove = [&](int fd, sec_tkfhdr_s& header) {
        if (type != header.sth_ktype) return fail(SEC_S_ARGS_ERR, Message::other_type_to_delete, call, keyfile, type);
        if (version == header.sth_lastv)
            return fail(SEC_S_VERSION_ERR, Message::version_to_delete_active, call, keyfile, version);
        return sec__delete_v1_typed_key(keyfile, fd, header, version);
    };
    const auto body = [&] {
        trace_name(trace_ids::delete_typed_key_name, keyfile, unknown_file);
        if (!has_text(keyfile)) return bad_argument(call, 1, keyfile);
        if (!wyn__key_type_valid(type)) return bad_argument(call, 3, type);
        if (version < 0) return bad_argument(call, 4, version);
        return with_key_file(call, keyfile, Access::write, type, remove);
    };
    return api_call(trace_ids::delete_typed_key, body, keyfile, flags, type, version);
}

extern "C" void sec__thread_cleanup_key(void* key) {
    if (key) release_key(*static_cast<sec_key_s*>(key));
}

extern "C" void sec__thread_cleanup_keylist(void* list) {
    auto* placed = static_cast<sec__kli_s*>(list);
    if (!placed || !placed->kli_list || placed->kli_bytes <= 0) return;
    const std::span array{placed->kli_list, placed->kli_bytes / sizeof(sec_key_s)};
    // Until the active key has come, the others lie one element further on.
    const bool awaits_active = placed->kli_count > 0 && !array.empty() && array.front().type == 0;
    const size_t used = std::max(placed->kli_count, 0) + size_t{awaits_active};
    for (sec_key_s& key : array.first(std::min(used, array.size()))) release_key(key);
    wipe(placed->kli_list, placed->kli_bytes);
}

extern "C" void sec__thread_cleanup_rofile(void* descriptor) {
    if (descriptor) zuv::unlock_and_close(*static_cast<int*>(descriptor), __func__);
}

extern "C" void sec__thread_cleanup_rwfile(void* descriptor) {
    if (descriptor) zuv::unlock_and_close(*static_cast<int*>(descriptor), __func__);
}

extern "C" void sec__thread_cleanup_buffer(void* buffer) { wyn__release_buffer(static_cast<sec_buffer_s*>(buffer)); }
