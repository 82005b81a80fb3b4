// Folds ranges and lists of constants into single constants.

#include "utils/expr/compile/state.h"
#include "utils/expr/lists/lists.h"

namespace qz::expr {
namespace {

// Replaces two constants by one that holds a copy of the array.
qz_int32_t fold(compile_info_t& info, qz_uint32_t lt_offset, qz_uint32_t rt_offset, const void* array, size_t size,
                qz_data_type_t type, qz_uint32_t* p_offset) {
    pop_comp_elm(info, lt_offset);
    pop_comp_elm(info, rt_offset);
    if (const auto rc = alloc_constant(info, size, type, p_offset)) return rc;

    Node& folded = info.node(*p_offset);
    if (is_numeric(base_type(type))) folded.node_flags = node_is_range_list;
    void* copy = memcpy(inline_data(folded), array, size);
    const uintptr_t distance = reinterpret_cast<uintptr_t>(copy) - reinterpret_cast<uintptr_t>(array);
    repoint_list(form_of(info.options), copy, type, distance);
    return 0;
}

}  // namespace

extern "C" qz_int32_t compile_range_op(compile_info_t* p_info, qz_uint32_t lt_offset, qz_uint32_t rt_offset,
                                       qz_data_type_t* p_type, qz_uint32_t* p_offset) {
    const Node &low = p_info->node(lt_offset), &high = p_info->node(rt_offset);
    *p_type = array_types(arith_casts(low.type(), high.type()));
    *p_offset = 0;
    if (!low.is_constant() || !high.is_constant()) return 0;

    char range[range_size] = {};
    if (const auto rc = range_op(&p_info->cm, low.p_value, low.type(), high.p_value, high.type(), range, *p_type))
        return rc;
    return fold(*p_info, lt_offset, rt_offset, range, sizeof range, *p_type, p_offset);
}

extern "C" qz_int32_t compile_list_op(compile_info_t* p_info, qz_uint32_t lt_offset, qz_uint32_t rt_offset,
                                      qz_data_type_t* p_type, qz_uint16_t* p_flags, qz_uint32_t* p_offset) {
    const Node &left = p_info->node(lt_offset), &right = p_info->node(rt_offset);
    *p_type = array_types(common_base_type(left.type(), right.type()));
    *p_flags = is_numeric(base_type(right.type())) ? node_is_range_list : 0;
    *p_offset = 0;
    if (!left.is_constant() || !right.is_constant()) return 0;

    size_t length;
    if (const auto rc = p_info->cm.p_funcs->list_op(p_info->cm, left, right, &length)) return rc;
    return fold(*p_info, lt_offset, rt_offset, p_info->cm.p_scratch, length, *p_type, p_offset);
}

}  // namespace qz::expr
