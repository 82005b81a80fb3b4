/*
 * Registers the trace component once per process and writes the record that ends a routine.
 * Registration hands over the array of detail levels, which the inline functions in trace.h then
 * read to decide what to write. Whatever writes a record must therefore call register_trace_once
 * first.
 */
#include "security/WYN/lib/trace.h"

#include <pthread.h>

tr_detail_level_t wyn__trace_detail_levels[5];

namespace qz::wyn {
namespace {

// The position of a row must equal its number, because api_level() uses api_category as an index
// into the levels.
constexpr tr_category_description_t wyn__trace_categories[] = {
    {0, "Errors", 0, 0}, {1, "Info", 0, 0}, {api_category, "API", 0, 0}, {3, "Perf", 0, 0}, {4, "Cipher", 0, 0},
};
static_assert(std::size(wyn__trace_categories) == std::size(wyn__trace_detail_levels));

pthread_once_t wyn__trace_register_once = PTHREAD_ONCE_INIT;

void wyn__trace_register_qzwyn() {
    register_component(trace_component, wyn__trace_detail_levels, wyn__trace_categories);
}

}  // namespace

void register_trace_once() { pthread_once(&wyn__trace_register_once, wyn__trace_register_qzwyn); }

}  // namespace qz::wyn

using namespace qz;
using namespace qz::wyn;

extern "C" qz_int32_t wyn__trace_unregister_qzwyn() { return tr_unregister_component_1(trace_component); }

extern "C" qz_int32_t wyn__trace_routine_end(const char* function, qz_int32_t rc) {
    register_trace_once();
    // Both record numbers are passed, and the API level decides between the plain one and the one
    // with data.
    trace_routine_end(trace_component, api_level(), trace_ids::routine_end, trace_ids::routine_end_data, function, rc);
    return SEC_S_SUCCESS;
}

extern "C" qz_int32_t wyn__trace_cipher_header(const sec_buffer_desc*) {
    register_trace_once();
    return SEC_S_SUCCESS;
}
