// The registered components and their level arrays. Every call but check_registration needs the mutex.
#pragma once

#include <span>

#include "trace/anchor.h"

namespace qz::tr {

using Categories = std::span<const tr_category_description_t>;

// One block holds this, then the category table, then the categories' names.
struct component_anchor_t {
    component_anchor_t* pNext;
    char compId[TR_COMPONENT_ID_LENGTH + 1];
    tr_detail_level_t* pDetailLevels;  // the component's own, which it reads without the mutex
    Categories categories;
};

// Returns 0, or a code that it has recorded.
int check_registration(const char* id, const tr_detail_level_t* levels, const tr_category_description_t* categories,
                       uint32_t count);

// Puts a component, at its minimum levels, at the head of the list. Null when memory runs out.
component_anchor_t* add_component(trace_anchor_t* pAnchor, const char* id, tr_detail_level_t* levels,
                                  Categories categories);

// The list's link to the newest registration of the id, or its null end.
component_anchor_t*& find_component(trace_anchor_t* pAnchor, const char* id);

// Zeroes the levels of the component that a link leads to, unlinks it and frees it.
void remove_component(component_anchor_t*& link);

void set_level(const component_anchor_t& component, uint32_t category_id, uint32_t level);

// Whether there is both a file name and a level that is not 0.
bool is_trace_on(const trace_anchor_t* pAnchor);

}  // namespace qz::tr
