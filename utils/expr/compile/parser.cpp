// The operator-precedence parser, and the calls that make and release a compiled expression.

#include "common/guards.h"
#include "utils/expr/compile/state.h"

namespace qz::expr {
namespace {

constexpr qz_uint32_t compile_options =
    OB_EXPR_MEM_FUNCS | OB_EXPR_AT_IN_NAMES | OB_EXPR_DOLLAR_NAMES | OB_EXPR_POINTER_FORM;

bool is_closing_bracket(operators_t op) { return op == OP_RPAR || op == OP_RBK || op == OP_RBR; }

bool closes(operators_t closing, operators_t opening) {
    return (opening == OP_LPAR && closing == OP_RPAR) || (opening == OP_LBK && closing == OP_RBK) ||
           (opening == OP_LBR && closing == OP_RBR) || (opening == OP_EOL && closing == OP_EOL);
}

qz_int32_t push_operand(compile_info_t& info, const token_data_t& token) {
    info.max_operand_depth = std::max(info.max_operand_depth, info.operand_stack.size());
    return info.operand_stack.push(token);
}

qz_int32_t compile_top_operator(compile_info_t& info) {
    const operators_t op = info.operator_stack.pop();
    if (operator_table[op].nargs > info.operand_stack.size())
        return error(OB_EXPR_SYNTAX_ERROR, ObMessage::too_few_operands, operator_table[op].name);
    return compile_op(info, op);
}

// In s.f[2] the index belongs to the selected field, although it binds tighter than the dot.
qz_int32_t begin_index(compile_info_t& info) {
    while (info.operator_stack.top() == OP_ELM)
        if (const auto rc = compile_top_operator(info)) return rc;
    return info.operator_stack.push(OP_ANDX);
}

qz_int32_t take_operator(compile_info_t& info, operators_t op, const token_data_t& token) {
    if (op == OP_LBK)
        if (const auto rc = begin_index(info)) return rc;

    auto& stack = info.operator_stack;
    const int precedence = operator_table[op].icp;
    while (precedence < operator_table[stack.top()].isp)
        if (const auto rc = compile_top_operator(info)) return rc;
    if (precedence > operator_table[stack.top()].isp) return stack.push(op);

    const operators_t opening = stack.pop();
    if (closes(op, opening)) return 0;
    return error(OB_EXPR_SYNTAX_ERROR, ObMessage::unmatched, operator_table[opening].name, info.position(token));
}

// Leaves the operands that no operator took on their stack.
qz_int32_t parse(compile_info_t& info) {
    qz_int32_t rc = info.operator_stack.push(OP_EOL);
    bool follows_operand = false;
    for (const char* next = info.p_string; rc == 0 && info.operator_stack.size() != 0;) {
        const token_data_t token = get_token(info.options, next);
        if (token.token_type == TOK_ERROR)
            return error(OB_EXPR_SYNTAX_ERROR, ObMessage::syntax_error, info.position(token));

        operators_t op = OP_INV;
        if (token.token_type == TOK_VARIABLE) op = keyword_operator(info.options, token, next);
        if (token.token_type == TOK_OPERATOR && (op = operator_of(token)) == OP_INV)
            return error(OB_EXPR_SYNTAX_ERROR, ObMessage::bad_multi_character_operator, info.position(token));

        if (op == OP_ADD && !follows_operand) continue;
        if (op == OP_SUB && !follows_operand) op = OP_MINUS;
        rc = op == OP_INV ? push_operand(info, token) : take_operator(info, op, token);
        follows_operand = op == OP_INV || is_closing_bracket(op);
    }
    return rc;
}

qz_uint16_t saturated(size_t count) { return static_cast<qz_uint16_t>(std::min<size_t>(count, UINT16_MAX)); }

qz_int32_t finish(compile_info_t& info) {
    if (info.operand_stack.size() != 1) return error(OB_EXPR_SYNTAX_ERROR, ObMessage::missing_operators_or_operands);
    token_data_t root = info.operand_stack.pop();
    if (const auto rc = resolve_operand(info, root)) return rc;
    if (!is_numeric(info.node(root).type())) return error(OB_EXPR_SYNTAX_ERROR, ObMessage::no_operators_or_bad_result);

    comp_expr_hdr_t& block = *info.p_comp_expr;
    block.top_node_ofs = root.offset;
    block.max_depth = saturated(info.max_operand_depth);
    block.num_variables_reqd = static_cast<qz_int16_t>(info.max_variable_id + 1);
    block.num_ops = saturated(info.num_ops);
    block.num_var_refs = saturated(info.num_var_refs);
    block.num_consts = saturated(info.num_consts);
    block.compile_options = info.options;
    link_steps(info.tree());
    trunc_comp_spc(info);
    return 0;
}

qz_int32_t compile(compile_info_t& info, void** p_comp_expr) {
    const ob_mem_funcs_t& mem_funcs = *info.cm.p_mem_funcs;
    const OnExit release{[&] {
        free_expr(mem_funcs, info.p_comp_expr);
        if (info.cm.p_scratch) mem_funcs.p_free(info.cm.p_scratch);
    }};
    if (const auto rc = parse(info)) return rc;
    if (const auto rc = finish(info)) return rc;
    if (p_comp_expr) *p_comp_expr = std::exchange(info.p_comp_expr, nullptr);
    return ob_set_no_error_1();
}

qz_int32_t missing_mem_funcs() { return error(OB_EXPR_BAD_MEM_FUNCS, ObMessage::missing_memory_function); }

}  // namespace
}  // namespace qz::expr

using namespace qz::expr;

extern "C" qz_int32_t ob_comp_expr_1(const qz_char_t* p_string, qz_uint32_t options, ob_validate_callback validate_cb,
                                     void* caller_token, void** p_comp_expr, ...) {
    if (options & ~compile_options) return error(OB_EXPR_BAD_OPTION, qz::ObMessage::unknown_option);
    va_list arguments;
    va_start(arguments, p_comp_expr);
    const ob_mem_funcs_t* mem_funcs = take_mem_funcs(options, arguments);
    va_end(arguments);
    if (!mem_funcs) return missing_mem_funcs();

    // A missing text is an empty one, which is not an expression.
    compile_info_t info{p_string ? p_string : "", options, validate_cb, caller_token,
                        common_info(Caller::compiler, mem_funcs, options)};
    return compile(info, p_comp_expr);
}

extern "C" qz_int32_t ob_free_expr_1(void* p_comp_expr, qz_uint32_t options, ...) {
    va_list arguments;
    va_start(arguments, options);
    const ob_mem_funcs_t* mem_funcs = take_mem_funcs(options, arguments);
    va_end(arguments);
    if (!mem_funcs) return missing_mem_funcs();
    free_expr(*mem_funcs, static_cast<comp_expr_hdr_t*>(p_comp_expr));
    return 0;
}

extern "C" qz_int32_t ob_get_expr_props_1(const void* p_comp_expr, qz_uint32_t* p_num_ops, qz_uint32_t* p_num_var_refs,
                                          qz_uint32_t* p_num_consts) {
    const Tree tree{p_comp_expr};
    if (tree.is_empty()) return OB_EXPR_NO_EXPRESSION;
    if (p_num_ops) *p_num_ops = tree.header().num_ops;
    if (p_num_var_refs) *p_num_var_refs = tree.header().num_var_refs;
    if (p_num_consts) *p_num_consts = tree.header().num_consts;
    return 0;
}
