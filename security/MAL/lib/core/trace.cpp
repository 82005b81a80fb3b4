/*
 * Ties the library to the trace facility: it registers the component with its categories and
 * writes the records for routine ends, buffers and tokens. Registration hands over the array of
 * detail levels, which the writing functions then consult to decide whether and how much to
 * record. The token functions speak up only when a token does not carry the expected magic.
 */
#include "security/MAL/lib/core/trace.h"

#include "security/MAL/lib/context/token.h"
#include "security/common/buffer.h"

namespace qz::sec {

// Indexed by Category. It starts out as zeros, and level 0 records nothing.
tr_detail_level_t sec__trace_detail_levels[category_count];

namespace {

// Each row carries its Category value, which is also the index of that category's level in
// sec__trace_detail_levels.
constexpr tr_category_description_t sec__trace_categories[category_count] = {
    {errors, "Errors"},         {info, "Info"}, {api, "API"}, {buffers, "Buffer"}, {service_tokens, "SVCTKN"},
    {context_tokens, "CTXTKN"},
};

// These values go into the trace as record ids, so they are spelled out and must not shift when
// one is added.
enum Record : qz_uint32_t {
    routine_name = 1,
    routine_result = 3,
    routine_status = 4,
    buffer_type = 5,
    buffer_bytes = 6,
    not_a_service_token = 7,
    not_a_context_token = 8,
};

// A null token and a token with the right magic both give 0 and no record. For example, a non-null
// token without service_magic yields record 7 if the service_tokens level is not 0. The record
// holds the id alone, nothing from the token.
qz_int32_t trace_wrong_magic(const void* token, qz_uint32_t magic, Category category, Record record) {
    if (!token || has_magic(token, magic) || trace_level(category) == 0) return 0;
    return tr_record_id_1(trace_component, record);
}

}  // namespace

qz_int32_t sec__trace_register_qzsec() {
    return register_component(trace_component, sec__trace_detail_levels, sec__trace_categories);
}

extern "C" qz_int32_t sec__trace_unregister_qzsec() { return tr_unregister_component_1(trace_component); }

qz_int32_t sec__trace_routine_end(const char* name, Code rc, const sec_status_s* st) {
    const tr_detail_level_t& level = sec__trace_detail_levels[api];
    // Without a status record, the end is traced as record 3 with the name and `rc`; with one, it
    // is record 4, which adds the status fields.
    if (!st) return trace_routine_end(trace_component, level, routine_name, routine_result, name, rc);
    return trace_routine_end(trace_component, level, routine_name, routine_status, name, rc, st->maj_stat, st->min_stat,
                             st->mech_code, bytes_with_nul(st->desc));
}

extern "C" qz_int32_t sec__trace_buffer(const sec_buffer_s* buffer) {
    // A null buffer counts as level 0 and so falls through to the plain return of 0. The level is
    // read once, so both tests below see the same value even if it is changed meanwhile.
    const tr_detail_level_t level = buffer ? trace_level(buffers) : 0;
    if (level == trace_with_data) return trace_data(trace_component, buffer_bytes, buffer->length, contents(*buffer));
    if (level != trace_ids_only) return 0;
    // At this level only the first byte is recorded, widened to 32 bits: a buffer that starts with
    // 0x05 is traced as 5.
    return trace_data(trace_component, buffer_type, qz_uint32_t{ByteReader{contents(*buffer)}.u8()});
}

extern "C" qz_int32_t sec__trace_service_token(const void* token) {
    return trace_wrong_magic(token, service_magic, service_tokens, not_a_service_token);
}

extern "C" qz_int32_t sec__trace_context_token(const void* token) {
    return trace_wrong_magic(token, context_magic, context_tokens, not_a_context_token);
}

}  // namespace qz::sec
