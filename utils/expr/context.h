// What compiling, evaluating and probing share: the caller's allocator, and the routines of a representation.
#pragma once

#include <cstdarg>
#include <cstdlib>

#include "utils/expr/values.h"
#include "utils/messages/ob_messages.h"

namespace qz::expr {

constexpr qz_uint32_t evaluation_options =
    OB_EXPR_MEM_FUNCS | OB_EXPR_POINTER_FORM | OB_EXPR_BASE_ADDRESS | OB_EXPR_OVERRIDES | OB_EXPR_PRINT_RESULT;

inline constexpr ob_mem_funcs_t default_mem_funcs{malloc, free, realloc};

// Takes the allocator from a call's further arguments where the options announce one. Null when it is incomplete.
inline const ob_mem_funcs_t* take_mem_funcs(qz_uint32_t options, va_list& arguments) {
    if (!(options & OB_EXPR_MEM_FUNCS)) return &default_mem_funcs;
    const auto* given = va_arg(arguments, const ob_mem_funcs_t*);
    return given && given->p_malloc && given->p_free && given->p_realloc ? given : nullptr;
}

// Records a failure of the compiler as the thread's error.
template <class... Inserts>
qz_int32_t error(qz_int32_t error_id, ObMessage message, Inserts... inserts) {
    record_error(ob_messages, error_id, message, inserts...);
    return error_id;
}

inline qz_int32_t out_of_memory(size_t bytes) {
    return error(OB_EXPR_NO_MEMORY, ObMessage::no_memory, static_cast<int>(std::min<size_t>(bytes, INT32_MAX)));
}

// Only a compilation records its failures.
enum class Caller { compiler, evaluator, probe };

struct expr_funcs_t;

struct common_info_t {
    Caller caller;
    const ob_mem_funcs_t* p_mem_funcs;
    qz_uint32_t l_scratch;
    void* p_scratch;
    const expr_funcs_t* p_funcs;
};

// Makes the scratch buffer hold that many bytes; its contents are lost. Returns 0 or OB_EXPR_NO_MEMORY.
qz_int32_t reserve_scratch(common_info_t& cm, size_t size);

// A list that is built while evaluating or probing belongs to its operator's node.
inline void attach_list(Node& node, const void* list) {
    node.p_value = list;
    node.node_flags |= node_owns_value;
}

inline void* detach_list(Node& node) {
    void* list = const_cast<void*>(node.p_value);
    node.p_value = nullptr;
    node.node_flags &= static_cast<qz_uint16_t>(~node_owns_value);
    return list;
}

inline void release_list(const common_info_t& cm, Node& node) {
    if (node.has(node_owns_value)) cm.p_mem_funcs->p_free(detach_list(node));
}

// In the names of the tests, s stands for a scalar operand, a for an array and r for a range list.
struct expr_funcs_t {
    using Test = bool (*)(const Node& left, const Node& right);
    using SetOperation = qz_int32_t (*)(const common_info_t&, const ob_probe_result_t& left,
                                        const ob_probe_result_t& right, ob_probe_result_t** pp_result);
    using Conversion = qz_int32_t (*)(Node& strings);

    size_t (*sizeValue)(const void* value, qz_data_type_t type);
    size_t (*sizeArray)(const void* array, qz_data_type_t type);
    qz_int32_t (*list_op)(common_info_t&, const Node& left, const Node& right, size_t* p_length);
    Test op_eq_sa, op_eq_aa, op_eq_sr, op_eq_ar, op_eq_rr;
    Test op_cany_sa, op_cany_aa, op_cany_sr, op_cany_ar, op_cany_rr;
    Test op_call_aa, op_call_ra, op_call_ar, op_call_rr;
    qz_int32_t (*mk_list)(const common_info_t&, const Node& constant, qz_data_type_t opp_arg_type, Node& target,
                          ob_list_type_t);
    qz_int32_t (*mk_list_xx)(const common_info_t&, const Node& constant, qz_data_type_t opp_arg_type, Node& target,
                             operators_t);
    qz_int32_t (*get_value)(Node& variable);
    SetOperation union_op, intersect, difference;
    Conversion convert_sa2ba, convert_sa2ra;
};

extern const expr_funcs_t pmsg_funcs, qz_funcs;

inline common_info_t common_info(Caller caller, const ob_mem_funcs_t* mem_funcs, qz_uint32_t options) {
    return {caller, mem_funcs, 0, nullptr, form_of(options) == Form::pointer ? &qz_funcs : &pmsg_funcs};
}

}  // namespace qz::expr
