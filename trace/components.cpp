/*
 * Keeps the linked list of registered components, each in one block with its own copy of the
 * caller's category table, and writes the level arrays that the components own. A registration has
 * to pass check_registration first, since add_component follows the names and indexes the levels
 * without looking again. A category's id, not its place in the table, chooses its slot in the
 * level array. Levels are stored and loaded atomically because components read them without the
 * mutex that guards the list.
 */
#include "trace/components.h"

#include "common/memory.h"
#include "common/text.h"
#include "trace/errors.h"

namespace qz::tr {
namespace {

// The name is checked first because the later messages quote it. An id is an index into the level
// array, so with 3 categories only 0 to 2 pass; a repeated id is let through.
int check_category(const tr_category_description_t& category, uint32_t index, uint32_t count) {
    const char* const name = category.category_name;
    if (!has_text(name)) return set_error_int(TR_NO_CATEGORY_NAME, index);
    if (category.category_id >= count) return set_error_str(TR_BAD_CATEGORY_ID, name);
    if (category.default_level_of_detail > TR_MAX_LEVEL) return set_error_str(TR_BAD_DEFAULT_LEVEL, name);
    if (category.minimum_level_of_detail > TR_MAX_LEVEL) return set_error_str(TR_BAD_MINIMUM_LEVEL, name);
    return 0;
}

component_anchor_t* allocate_with_copy_of(Categories categories) {
    size_t size = sizeof(component_anchor_t) + categories.size_bytes();
    for (const auto& category : categories) size += strlen(category.category_name) + 1;
    auto* const component = static_cast<component_anchor_t*>(calloc(1, size));
    if (!component) return nullptr;

    const std::span table{reinterpret_cast<tr_category_description_t*>(component + 1), categories.size()};
    std::copy(categories.begin(), categories.end(), table.begin());
    auto* names = reinterpret_cast<char*>(table.data() + table.size());
    // The copied entries still point at the caller's names, so each name is moved behind the table
    // and its entry redirected. The names "ab" and "c" take 3 + 2 bytes, the second starting 3
    // bytes after the first.
    for (auto& category : table) {
        const char* const original = std::exchange(category.category_name, names);
        names = stpcpy(names, original) + 1;
    }
    component->categories = table;
    return component;
}

// By index, since two categories may share an id and leave another unused.
void zero_levels(const component_anchor_t& component) {
    for (uint32_t index = 0; index < component.categories.size(); ++index) set_level(component, index, 0);
}

bool has_level(const component_anchor_t& component) {
    return std::any_of(component.categories.begin(), component.categories.end(), [&](const auto& category) {
        return std::atomic_ref{component.pDetailLevels[category.category_id]}.load(std::memory_order_relaxed) != 0;
    });
}

}  // namespace

int check_registration(const char* id, const tr_detail_level_t* levels, const tr_category_description_t* categories,
                       uint32_t count) {
    if (count == 0 || count > TR_MAX_CATEGORIES) return set_error(TR_BAD_CATEGORY_COUNT);
    if (!has_text(id)) return set_error(TR_NO_COMPONENT_ID);
    if (!categories) return set_error(TR_NO_CATEGORIES);
    if (!levels) return set_error(TR_NO_LEVEL_ARRAY);
    for (uint32_t index = 0; index < count; ++index) {
        if (const int code = check_category(categories[index], index, count)) return code;
    }
    return 0;
}

component_anchor_t* add_component(trace_anchor_t* pAnchor, const char* id, tr_detail_level_t* levels,
                                  Categories categories) {
    component_anchor_t* const component = allocate_with_copy_of(categories);
    if (!component) return nullptr;
    component->pNext = std::exchange(pAnchor->pFirstComp, component);
    // An id that fills the field brings no NUL with it; the spare last byte, zeroed by calloc,
    // ends it.
    memcpy(component->compId, id, strnlen(id, TR_COMPONENT_ID_LENGTH));
    component->pDetailLevels = levels;
    zero_levels(*component);
    // Where entries share an id the last one decides: minimums of 2 and then 1 leave 1.
    for (const auto& category : categories) {
        set_level(*component, category.category_id, category.minimum_level_of_detail);
    }
    return component;
}

// Returning the link rather than the component lets remove_component unlink without searching for
// the predecessor. Only the characters that add_component keeps are compared, so an overlong id
// still finds its shortened form.
component_anchor_t*& find_component(trace_anchor_t* pAnchor, const char* id) {
    component_anchor_t** link = &pAnchor->pFirstComp;
    while (*link && strncmp((*link)->compId, id, TR_COMPONENT_ID_LENGTH) != 0) link = &(*link)->pNext;
    return *link;
}

void remove_component(component_anchor_t*& link) {
    // The link must lead to a component. The block is freed on return, after pNext has been read
    // from it.
    const Owned<component_anchor_t> component{link};
    zero_levels(*component);
    link = component->pNext;
}

void set_level(const component_anchor_t& component, uint32_t category_id, uint32_t level) {
    std::atomic_ref{component.pDetailLevels[category_id]}.store(static_cast<tr_detail_level_t>(level),
                                                                std::memory_order_relaxed);
}

bool is_trace_on(const trace_anchor_t* pAnchor) {
    if (!pAnchor->fileName[0]) return false;
    for (const component_anchor_t* component = pAnchor->pFirstComp; component; component = component->pNext) {
        if (has_level(*component)) return true;
    }
    return false;
}

}  // namespace qz::tr
