// Grows, shrinks and releases the block.

#include <regex.h>

#include "utils/expr/compile/state.h"
#include "utils/expr/lists/lists.h"

namespace qz::expr {
namespace {

constexpr size_t least_block_size = 1024;
constexpr size_t tolerated_slack = 64;

char* start_of(comp_expr_hdr_t* block) { return reinterpret_cast<char*>(block); }
// Without a block, the header still counts as used, so make_room checks the limit for the first
// element as if the header were already there.
size_t used_size(comp_expr_hdr_t* block) { return block ? block->p_free - start_of(block) : sizeof *block; }

bool create_block(compile_info_t& info, size_t size) {
    auto* block = static_cast<comp_expr_hdr_t*>(info.cm.p_mem_funcs->p_malloc(size));
    if (!block) return false;
    *block = {.p_end = start_of(block) + size, .p_free = start_of(block + 1)};
    info.p_comp_expr = block;
    return true;
}

void repoint_constants(const compile_info_t& info, uintptr_t distance) {
    for (Node* element = info.p_comp_expr->p_last_elm; element; element = previous_element(element)) {
        // A constant with a compiled regex points to an allocation of its own, which stays where
        // it is when the block moves.
        if (!element->is_constant() || element->has(node_has_regex)) continue;
        element->p_value = inline_data(*element);
        repoint_list(form_of(info.options), inline_data(*element), element->type(), distance);
    }
}

bool resize_block(compile_info_t& info, size_t size) {
    // Whatever depends on the old address is worked out before the reallocation, which may free
    // that memory. Offset 0 belongs to the header and can therefore stand for "no last element".
    const auto old_address = reinterpret_cast<uintptr_t>(info.p_comp_expr);
    const size_t used = used_size(info.p_comp_expr);
    const Node* last = info.p_comp_expr->p_last_elm;
    const Offset last_offset = last ? info.tree().offset_of(*last) : 0;

    auto* block = static_cast<comp_expr_hdr_t*>(info.cm.p_mem_funcs->p_realloc(info.p_comp_expr, size));
    // The old block is still valid after a failure, and info still points to it.
    if (!block) return false;
    info.p_comp_expr = block;
    block->p_end = start_of(block) + size;
    block->p_free = start_of(block) + used;
    block->p_last_elm = last_offset ? &info.node(last_offset) : nullptr;
    if (const uintptr_t distance = reinterpret_cast<uintptr_t>(block) - old_address) repoint_constants(info, distance);
    return true;
}

// A first element of 40 bytes gets a block of 1024. If 1000 of those are used, 100 more double it
// to 2048, while 3000 more, being over the present size, make it 1024 + 6000 = 7024.
bool make_room(compile_info_t& info, size_t length) {
    comp_expr_hdr_t* block = info.p_comp_expr;
    if (used_size(block) + length > max_block_size) return false;
    if (!block) return create_block(info, std::max(3 * length, least_block_size));
    const size_t size = block->p_end - start_of(block);
    if (used_size(block) + length <= size) return true;
    return resize_block(info, length > size ? size + 2 * length : 2 * size);
}

}  // namespace

qz_int32_t alloc_comp_spc(compile_info_t& info, size_t length, NodeType node_type, qz_data_type_t type,
                          qz_uint32_t* p_offset) {
    const size_t rounded = rounded_up(length, element_alignment);
    if (!make_room(info, rounded)) return out_of_memory(length);

    // Taken only now, because make_room may have moved the block.
    comp_expr_hdr_t& block = *info.p_comp_expr;
    // Elements lie without gaps, so the length of the one before is also the distance back to it;
    // the first element gets 0.
    auto* element = reinterpret_cast<Node*>(block.p_free);
    *element = {.prev_offset = block.p_last_elm ? block.p_last_elm->length : qz_uint16_t{0},
                .length = static_cast<qz_uint16_t>(rounded),
                .node_type = node_type};
    element->set_type(type);
    if (element->is_constant()) element->p_value = inline_data(*element);
    block.p_last_elm = element;
    block.p_free += rounded;
    *p_offset = info.tree().offset_of(*element);
    return 0;
}

// An element in the middle is only marked, as later ones are held by their offsets. With A, B and
// C in the block, popping B regains nothing; popping C then regains both.
void pop_comp_elm(compile_info_t& info, size_t offset) {
    comp_expr_hdr_t& block = *info.p_comp_expr;
    info.node(offset).node_type = NodeType::abandoned;
    while (block.p_last_elm && block.p_last_elm->node_type == NodeType::abandoned) {
        block.p_free = reinterpret_cast<char*>(block.p_last_elm);
        block.p_last_elm = previous_element(block.p_last_elm);
    }
}

void trunc_comp_spc(compile_info_t& info) {
    const size_t slack = info.p_comp_expr->p_end - info.p_comp_expr->p_free;
    // A failed shrink can be ignored, since it leaves the larger block in use.
    if (slack > tolerated_slack) resize_block(info, used_size(info.p_comp_expr));
}

void free_expr(const ob_mem_funcs_t& mem_funcs, comp_expr_hdr_t* p_comp_expr) {
    if (!p_comp_expr) return;
    if (p_comp_expr->flags & block_has_regexes) {
        // The regexes go first, because the pointers to them lie in the block.
        for (Node* element = p_comp_expr->p_last_elm; element; element = previous_element(element)) {
            if (!element->has(node_has_regex)) continue;
            auto* regex = static_cast<regex_t*>(const_cast<void*>(element->p_value));
            regfree(regex);
            mem_funcs.p_free(regex);
        }
    }
    mem_funcs.p_free(p_comp_expr);
}

}  // namespace qz::expr
