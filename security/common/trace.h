// Trace records as both security libraries write them.
#pragma once

#include <cstring>
#include <span>
#include <tuple>
#include <type_traits>

#include "common/bytes.h"
#include "common/thread_error.h"
#include "qz_tr.h"

namespace qz {

// The levels at which a call is traced; every other level records nothing.
constexpr tr_detail_level_t trace_ids_only = 1;
constexpr tr_detail_level_t trace_with_data = 8;

// A failure leaves the levels at 0, and that is all it should do: the thread's error stays.
inline qz_int32_t register_component(const char* component, tr_detail_level_t* levels,
                                     std::span<const tr_category_description_t> categories) {
    const KeepThreadError kept;
    return tr_register_component_1(component, levels, categories.data(), static_cast<qz_uint32_t>(categories.size()));
}

// The trace facility may rewrite a level from another thread at any time.
inline tr_detail_level_t current_level(const tr_detail_level_t& level) {
    return __atomic_load_n(&level, __ATOMIC_RELAXED);
}

// A block's address and length. Bytes stand for what they view; a pointer or a number for its own value.
template <class T>
std::tuple<const void*, int> trace_block(const T& value) {
    if constexpr (std::is_convertible_v<T, Bytes>) {
        return {Bytes{value}.data(), static_cast<int>(Bytes{value}.size())};
    } else {
        static_assert(std::is_scalar_v<T>);
        return {&value, int{sizeof(T)}};
    }
}

// A data record with one block per value.
template <class... Values>
qz_int32_t trace_data(const char* component, qz_uint32_t id, const Values&... values) {
    const auto record = [&](auto... blocks) {
        return tr_record_data_1(component, id, qz_uint32_t{sizeof...(Values)}, blocks...);
    };
    return std::apply(record, std::tuple_cat(trace_block(values)...));
}

// The entry or exit record of a call, by the level of the API category.
template <class... Values>
void trace_call(const char* component, const tr_detail_level_t& api_level, qz_uint32_t id, qz_uint32_t data_id,
                const Values&... values) {
    const tr_detail_level_t level = current_level(api_level);
    if (level == trace_ids_only) tr_record_id_1(component, id);
    if (level == trace_with_data) trace_data(component, data_id, values...);
}

// The one record of a routine that has no ids of its own. Returns the trace call's code, or 0 for no record.
template <class... Results>
qz_int32_t trace_routine_end(const char* component, const tr_detail_level_t& api_level, qz_uint32_t id,
                             qz_uint32_t data_id, const char* routine, const Results&... results) {
    const tr_detail_level_t level = routine ? current_level(api_level) : 0;
    if (level == trace_ids_only) return tr_record_strings_1(component, id, 1, routine);
    return level == trace_with_data ? trace_data(component, data_id, bytes_with_nul(routine), results...) : 0;
}

}  // namespace qz
