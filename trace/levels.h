// Level settings: "component:category=level, ...". Every call needs the mutex.
#pragma once

#include "trace/anchor.h"

namespace qz::tr {

// One item. Its block also holds the two patterns.
struct trace_level_spec_t {
    trace_level_spec_t* pNext;
    trace_level_spec_t* pPrev;
    const char* pCompId;
    const char* pCategory;
    int detailLevel;
};

struct cancel_parse_trace_spec_data_t {
    trace_level_spec_t** pFirstTraceSpec;
    trace_level_spec_t** pLastTraceSpec;
    trace_level_spec_t* pLastTraceSpecOrig;  // the last item to keep, or null
};

// Appends the items of a text to a list. Returns 0, or a code that it has recorded, with the list as it was.
int parse_trace_spec(const char* pString, trace_level_spec_t** pFirstTraceSpec, trace_level_spec_t** pLastTraceSpec);

// Applies an item and all that follow it to one component or, given null, to all.
void apply_trace_specs(const trace_anchor_t* pAnchor, const trace_level_spec_t* first,
                       const component_anchor_t* pTgtComp);

void forget_trace_specs(trace_anchor_t* pAnchor);

}  // namespace qz::tr

// Frees the items that an unfinished parse has appended, given its cancel_parse_trace_spec_data_t.
extern "C" void cancel_parse_trace_spec(void* pArg);
