// Turns names and operators into nodes, checking their types.

#include "utils/expr/compile/state.h"
#include "utils/expr/evaluate/patterns.h"
#include "utils/expr/evaluate/selection.h"
#include "utils/expr/evaluate/system_constants.h"
#include "utils/expr/lists/lists.h"

namespace qz::expr {
namespace {

token_data_t result_token(qz_uint32_t offset) { return {TOK_RESULT, offset}; }

qz_int32_t push_result(compile_info_t& info, qz_uint32_t offset) {
    return info.operand_stack.push(result_token(offset));
}

// ---- Names ----

char* terminated_copy(std::string_view text, void* target) {
    auto* copy = static_cast<char*>(target);
    *std::copy(text.begin(), text.end(), copy) = '\0';
    return copy;
}

qz_int32_t unknown_name(const char* name) { return error(OB_EXPR_UNKNOWN_NAME, ObMessage::unknown_variable, name); }

qz_int32_t do_validate(compile_info_t& info, std::string_view name, qz_uint32_t parent_id, ob_validate_data_t& found) {
    const bool is_field = parent_id != OB_EXPR_NO_PARENT;
    if (!is_field && find_system_constant(name, found)) return 0;
    if (name.size() > OB_EXPR_MAX_NAME_LENGTH) {
        if (const auto rc = reserve_scratch(info.cm, name.size() + 1)) return rc;
        return unknown_name(terminated_copy(name, info.cm.p_scratch));
    }

    char buffer[OB_EXPR_MAX_NAME_LENGTH + 1];
    const char* copy = terminated_copy(name, buffer);
    const auto length = static_cast<qz_uint32_t>(name.size());
    // A missing callback knows no name.
    if (!info.callback_func || info.callback_func(info.callback_token, copy, length, parent_id, &found) != 0) {
        return unknown_name(copy);
    }
    if (is_field ? found.id == not_selected : found.id > OB_EXPR_MAX_VARIABLE_ID) return unknown_name(copy);
    if (found.type >= QZ_DATA_TYPE_COUNT) found.type = QZ_UNKNOWN;
    return 0;
}

qz_int32_t add_variable(compile_info_t& info, const variable_desc_t& variable, qz_uint32_t* p_offset) {
    const auto rc = alloc_comp_spc(info, sizeof(comp_elm_variable_t), NodeType::variable, variable.orig_type, p_offset);
    if (rc == 0) var_desc(info.node(*p_offset)) = variable;
    return rc;
}

qz_int32_t resolve_name(compile_info_t& info, std::string_view name, qz_uint32_t* p_offset) {
    ob_validate_data_t found{};
    if (const auto rc = do_validate(info, name, OB_EXPR_NO_PARENT, found)) return rc;
    ++info.num_var_refs;
    if (!is_system_constant(found.id))
        info.max_variable_id = std::max(info.max_variable_id, static_cast<qz_int32_t>(found.id));
    return add_variable(info, {found.type, found.id}, p_offset);
}

// ---- Operators ----

struct Operands {
    qz_uint32_t left;  // 0 for a unary operator
    qz_uint32_t right;
};

qz_int32_t add_operator(compile_info_t& info, operators_t op, Operands nodes, qz_data_type_t type,
                        qz_uint16_t node_flags = 0) {
    const size_t length = sizeof(comp_elm_op_t) + (op == OP_RANGE ? range_size : result_space_size);
    qz_uint32_t offset;
    if (const auto rc = alloc_comp_spc(info, length, NodeType::operation, type, &offset)) return rc;

    comp_elm_op_t& element = operation(info.node(offset));
    element.hdr.node_flags = node_flags;
    element.op = op;
    element.left_node = static_cast<Offset>(nodes.left);
    element.rgt_node = static_cast<Offset>(nodes.right);
    for (const qz_uint32_t operand : {nodes.left, nodes.right})
        if (operand) info.node(operand).parent_offset = static_cast<Offset>(offset);
    return push_result(info, offset);
}

qz_int32_t check_types(const compile_info_t& info, operators_t op, Operands nodes) {
    const operator_props_t& props = operator_table[op].props;
    const auto refuse = [&](ObMessage why) { return error(OB_EXPR_BAD_OPERAND_TYPE, why, operator_table[op].name); };
    const qz_data_type_t left = nodes.left ? info.node(nodes.left).type() : QZ_UNKNOWN;
    const qz_data_type_t right = info.node(nodes.right).type();
    if (nodes.left && !is_among(left, props.valid_dt_left)) return refuse(ObMessage::bad_left_operand_type);
    if (!is_among(right, props.valid_dt_right)) return refuse(ObMessage::bad_right_operand_type);
    if (props.flags == Pairing::alike && !are_alike(left, right)) return refuse(ObMessage::incompatible_operands);
    return 0;
}

qz_int32_t compile_unary(compile_info_t& info, operators_t op, token_data_t operand) {
    const int position = operand.is_text() ? info.position(operand) : 0;
    if (const auto rc = resolve_operand(info, operand)) return rc;
    const Operands nodes{0, operand.offset};
    if (const auto rc = check_types(info, op, nodes)) return rc;

    Node& node = info.node(operand);
    if (op != OP_MINUS || !node.is_constant())
        return add_operator(info, op, nodes, op == OP_LNOT ? QZ_UINT32 : node.type());
    if (const auto rc = negate_constant(node, position)) return rc;
    return push_result(info, operand.offset);
}

// A constant index becomes part of its variable, unless it would read as "none" or not fit.
qz_int32_t compile_index(compile_info_t& info, Operands nodes) {
    Node& array = info.node(nodes.left);
    const Node& index = info.node(nodes.right);
    if (array.has(node_is_range_list))
        return error(OB_EXPR_SYNTAX_ERROR, ObMessage::incompatible_operands, operator_table[OP_ANDX].name);
    if (!array.is_variable() || !index.is_constant() || index_value(index) >= not_selected)
        return add_operator(info, OP_ANDX, nodes, base_type(array.type()));

    auto& selection = array.type() == QZ_SD_PTR_ARRAY ? var_desc(array).sd_index : var_desc(array).array_index;
    selection = static_cast<qz_uint32_t>(index_value(index));
    array.set_type(base_type(array.type()));
    pop_comp_elm(info, nodes.right);
    return push_result(info, nodes.left);
}

qz_int32_t compile_collection(compile_info_t& info, operators_t op, Operands nodes) {
    qz_data_type_t type;
    qz_uint16_t node_flags = node_is_range_list;
    qz_uint32_t folded;
    const auto rc = op == OP_RANGE ? compile_range_op(&info, nodes.left, nodes.right, &type, &folded)
                                   : compile_list_op(&info, nodes.left, nodes.right, &type, &node_flags, &folded);
    if (rc != 0) return rc;
    return folded ? push_result(info, folded) : add_operator(info, op, nodes, type, node_flags);
}

qz_int32_t prepare_pattern(compile_info_t& info, Node& pattern) {
    if (!pattern.is_constant() || matches_everything(as_string(pattern.p_value))) return 0;
    auto* regex = static_cast<regex_t*>(info.cm.p_mem_funcs->p_malloc(sizeof(regex_t)));
    if (!regex) return out_of_memory(sizeof(regex_t));
    if (const int code = regcomp(regex, as_string(pattern.p_value), regex_flags)) {
        info.cm.p_mem_funcs->p_free(regex);
        return error(OB_EXPR_SYNTAX_ERROR, ObMessage::bad_regular_expression, code);
    }
    pattern.p_value = regex;
    pattern.node_flags |= node_has_regex;
    info.p_comp_expr->flags |= block_has_regexes;
    return 0;
}

qz_int32_t compile_resolved(compile_info_t& info, operators_t op, Operands nodes) {
    if (const auto rc = check_types(info, op, nodes)) return rc;
    const qz_data_type_t left = info.node(nodes.left).type(), right = info.node(nodes.right).type();
    switch (operator_table[op].result) {
        case Yields::common_type: return add_operator(info, op, nodes, arith_casts(left, right));
        case Yields::right_type: return add_operator(info, op, nodes, right);
        case Yields::element: return compile_index(info, nodes);
        case Yields::collection: return compile_collection(info, op, nodes);
        case Yields::pattern_match:
            if (const auto rc = prepare_pattern(info, info.node(nodes.right))) return rc;
            [[fallthrough]];
        default: return add_operator(info, op, nodes, QZ_UINT32);
    }
}

// The operand that knows its type goes first, so that a constant on the other side can take after it.
qz_int32_t compile_binary(compile_info_t& info, operators_t op, token_data_t left, token_data_t right) {
    const bool right_leads = left.is_text() && (!right.is_text() || right.token_type == TOK_VARIABLE);
    token_data_t& leader = right_leads ? right : left;
    token_data_t& follower = right_leads ? left : right;
    const bool adapts = operator_table[op].props.flags != Pairing::own_types;
    if (const auto rc = resolve_operand(info, leader)) return rc;
    if (const auto rc = resolve_operand(info, follower, adapts ? info.node(leader).type() : QZ_UNKNOWN)) return rc;

    const bool left_is_variable = info.node(left).is_variable();
    const Node& variable = info.node(left_is_variable ? left : right);
    if (adapts && variable.is_variable())
        if (const auto rc = check_operand_cast(info, info.node(left_is_variable ? right : left), variable.type()))
            return rc;
    return compile_resolved(info, op, {left.offset, right.offset});
}

// A variable has room for one field only, so nothing that was itself reached through a field can have one selected.
bool has_fields(const Node& node) {
    return node.is_variable() && base_type(node.type()) == QZ_SD_PTR && var_desc(node).sd_element == not_selected;
}

qz_int32_t compile_field(compile_info_t& info, token_data_t left, const token_data_t& name) {
    if (const auto rc = resolve_operand(info, left)) return rc;
    if (name.token_type != TOK_VARIABLE) return error(OB_EXPR_SYNTAX_ERROR, ObMessage::bad_dot_right_operand);
    const bool is_indexed_late = is_operator(&info.node(left), OP_ANDX);
    Node& owner = is_indexed_late ? *info.tree().left(info.node(left)) : info.node(left);
    if (!has_fields(owner)) return error(OB_EXPR_SYNTAX_ERROR, ObMessage::bad_dot_left_operand);

    const qz_uint32_t owner_id = var_desc(owner).variable_id;
    ob_validate_data_t field{};
    if (const auto rc = do_validate(info, name.text(), owner_id, field)) return rc;
    if (!is_indexed_late) {
        var_desc(owner).sd_element = field.id;
        owner.set_type(field.type);
        return push_result(info, left.offset);
    }
    Operands nodes{left.offset};
    const variable_desc_t selected{.orig_type = field.type, .variable_id = owner_id, .sd_element = field.id};
    if (const auto rc = add_variable(info, selected, &nodes.right)) return rc;
    // As after a constant index, a field that is itself structured data is refused by whatever goes on to use it.
    if (base_type(field.type) == QZ_SD_PTR) return add_operator(info, OP_ELM, nodes, field.type);
    return compile_resolved(info, OP_ELM, nodes);
}

}  // namespace

qz_int32_t resolve_operand(compile_info_t& info, token_data_t& operand, qz_data_type_t tgt_type) {
    if (!operand.is_text()) return 0;
    qz_uint32_t offset = 0;
    const auto rc = operand.token_type == TOK_VARIABLE ? resolve_name(info, operand.text(), &offset)
                                                       : convert_token(info, operand, tgt_type, &offset);
    operand = result_token(offset);
    return rc;
}

qz_int32_t compile_op(compile_info_t& info, operators_t op) {
    ++info.num_ops;
    const token_data_t right = info.operand_stack.pop();
    if (operator_table[op].nargs == 1) return compile_unary(info, op, right);
    const token_data_t left = info.operand_stack.pop();
    return op == OP_ELM ? compile_field(info, left, right) : compile_binary(info, op, left, right);
}

}  // namespace qz::expr
