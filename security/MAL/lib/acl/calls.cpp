// The exported calls on entries and lists. They do not initialise the library.

#include "security/MAL/lib/acl/editing.h"
#include "security/MAL/lib/context/token.h"
#include "security/MAL/lib/core/call.h"

namespace qz::sec::acl {
namespace {

template <class Value = std::nullptr_t>
Code bad_argument(const char* routine, int position, Value value = {}) {
    return report(SEC_S_ARGS_ERR, Message::bad_acl_argument, routine, position, shown(value));
}

Code create_entry(qz_uint32_t mech, qz_uint32_t perm, uint16_t type, const char* id, sec_acle_t* acle) {
    constexpr const char* routine = "sec_create_acle";
    if (!acle) return bad_argument(routine, 5);
    *acle = nullptr;
    const bool has_identity = type == SEC_ACLE_USER || type == SEC_ACLE_GROUP;
    if (has_identity && !has_text(id)) return bad_argument(routine, 4, id);
    const size_t size = Entry::smallest + (has_identity ? strlen(id) + 1 : 0);
    sec_buffer_s entry;
    if (!allocate_buffer(entry, size)) return out_of_memory(routine, size);
    ByteWriter out{contents(entry)};
    out.be32(static_cast<qz_uint32_t>(size));
    out.be32(mech);
    out.be32(perm);
    out.be16(type);
    if (has_identity) out.text(id);
    *acle = static_cast<sec_acle_t>(entry.value);
    return SEC_S_SUCCESS;
}

Code edit_list(const char* name, Edit edit, sec_acle_t acle, sec_boolean_t release, sec_buffer_t acl) {
    return traced(name, [&](const char* routine) {
        const auto entry = callers_entry(acle);
        if (!entry) return bad_argument(routine, 1, acle);
        if (!acl) return bad_argument(routine, 3);
        if (const Code rc = sec__modify_acles_in_acl(edit, *entry, *acl)) return rc;
        if (release == 1) free(acle);
        return SEC_S_SUCCESS;
    });
}

struct Argument {
    int position;
    const void* value;
};

// `required` are the pointers after the status record.
Code refuse_permission(const char* name, sec_status_t st, std::initializer_list<Argument> required, sec_token_t ctx,
                       sec_buffer_t acl, sec_boolean_t* result, sec_boolean_t* mod) {
    return traced(name, [&](const char* routine) {
        if (!st) return bad_argument(routine, 1);
        *st = {};
        for (const Argument& argument : required) {
            if (!argument.value) return bad_argument(routine, argument.position);
        }
        if (!as_established(ctx)) return report(SEC_S_ARGS_ERR, Message::invalid_token);
        if (!is_unfilled(*acl) && !starts_as_list(*acl)) return corrupt_list(SEC_S_INTERNAL_ERR);
        *result = *mod = 0;
        return SEC_S_SUCCESS;
    });
}

}  // namespace
}  // namespace qz::sec::acl

using namespace qz;
using namespace qz::sec;
using namespace qz::sec::acl;

extern "C" qz_int32_t sec_create_acle(qz_uint32_t mech, qz_uint32_t perm, qz_uint32_t type, const qz_char_t* id,
                                      sec_acle_t* acle) {
    return traced("sec_create_acle()",
                  [&](const char*) { return create_entry(mech, perm, static_cast<uint16_t>(type), id, acle); });
}

extern "C" qz_int32_t sec_display_acle_id(sec_acle_t acle, sec_buffer_t id) {
    return traced(__func__, [&](const char* routine) {
        const auto entry = callers_entry(acle);
        if (!entry || !has_text(entry->id())) return bad_argument(routine, 1, acle);
        if (!id) return bad_argument(routine, 2);
        const Bytes text = bytes_with_nul(entry->id());
        return copy_into(*id, text) ? SEC_S_SUCCESS : out_of_memory(routine, text.size());
    });
}

extern "C" qz_int32_t sec_release_acle(sec_acle_t* acle) {
    return traced(__func__, [&](const char* routine) {
        if (!acle || !*acle) return bad_argument(routine, 1, acle);
        free(std::exchange(*acle, nullptr));
        return SEC_S_SUCCESS;
    });
}

extern "C" qz_int32_t sec_create_acl_from_data(qz_int32_t length, const void* data, sec_acl_buffer_t acl) {
    return traced(__func__, [&](const char* routine) {
        if (length < 0) return bad_argument(routine, 1, length);
        if (!data || !acl) return bad_argument(routine, 2, data);
        return copy_into(*acl, bytes_at(data, length)) ? SEC_S_SUCCESS : out_of_memory(routine, length);
    });
}

extern "C" qz_int32_t sec_add_acle_to_acl(sec_acle_t acle, sec_boolean_t release, sec_acl_buffer_t acl) {
    return edit_list(__func__, Edit::add, acle, release, acl);
}

extern "C" qz_int32_t sec_del_acle_from_acl(sec_acle_t acle, sec_boolean_t release, sec_acl_buffer_t acl) {
    return edit_list(__func__, Edit::remove, acle, release, acl);
}

extern "C" qz_int32_t sec_release_acl(sec_acl_buffer_t acl) {
    return traced(__func__, [&](const char* routine) {
        if (!acl) return bad_argument(routine, 1);
        if (is_unfilled(*acl)) return SEC_S_SUCCESS;
        if (!starts_as_list(*acl)) return corrupt_list();
        sec__free_buffer(acl);
        return SEC_S_SUCCESS;
    });
}

extern "C" qz_int32_t sec_release_acle_list(sec_acle_list_t* list) {
    return traced(__func__, [&](const char*) {
        if (!list || !*list) return SEC_S_SUCCESS;
        free((*list)->elements);
        free(*list);
        return SEC_S_SUCCESS;
    });
}

extern "C" qz_int32_t sec_sec_verify_perm_from_ctx(sec_status_t st, sec_token_t ctx, qz_uint32_t, sec_acl_buffer_t acl,
                                                   sec_boolean_t* result, sec_boolean_t* mod) {
    return refuse_permission(__func__, st, {{2, ctx}, {4, acl}, {5, result}, {6, mod}}, ctx, acl, result, mod);
}

extern "C" qz_int32_t sec_sec_verify_perm_from_cab(sec_status_t st, sec_token_t ctx, sec_buffer_t cab, qz_uint32_t,
                                                   sec_acl_buffer_t acl, sec_boolean_t* result, sec_boolean_t* mod) {
    return refuse_permission(__func__, st, {{2, ctx}, {3, cab}, {5, acl}, {6, result}, {7, mod}}, ctx, acl, result,
                             mod);
}
