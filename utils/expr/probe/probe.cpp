// Derives, from the leaves up, which values of one variable can make a condition true.

#include "utils/expr/probe/value_lists.h"

namespace qz::expr {
namespace {

constexpr qz_uint32_t probe_options = OB_EXPR_MEM_FUNCS | OB_EXPR_POINTER_FORM;

// Ends the probe without a list. It never leaves the call.
constexpr qz_int32_t give_up = 0x100;

struct probe_info_t {
    Tree tree;
    Form form;
    qz_uint32_t variable_id;
    common_info_t cm;
};

// What is known about a node's list. It is kept in the node's result space.
struct Finding {
    const Node* variable;  // with the selection that the list is about
    bool is_exact;         // the list tells just when the node is true, not only when it can be
};
static_assert(sizeof(Finding) <= result_space_size);

Finding finding_of(Node& node) { return load<Finding>(result_space(node)); }
void set_finding(Node& node, Finding finding) { store(result_space(node), finding); }

bool has_list(const Node& node) { return node.has(node_owns_value); }
ob_probe_result_t& list_of(const Node& node) {
    return *static_cast<ob_probe_result_t*>(const_cast<void*>(node.p_value));
}

bool is_probed(const probe_info_t& info, const Node& node) {
    return node.is_variable() && var_desc(node).variable_id == info.variable_id;
}

// ---- Comparisons ----

operators_t mirrored(operators_t op) {
    switch (op) {
        case OP_LT: return OP_GT;
        case OP_GT: return OP_LT;
        case OP_LE: return OP_GE;
        default: return OP_LE;
    }
}

// Whether the comparison holds for every value of the constant.
bool is_membership(const probe_info_t& info, operators_t op, const Node& variable, const Node& constant) {
    if (is_array(variable.type())) return false;
    if (op == OP_CANY || (op == OP_CALL && info.tree.is_left_operand(constant))) return true;
    const Values values = values_of(info.form, constant);
    return values.kind == Kind::scalar || (values.kind == Kind::ranges && is_single_value(values));
}

qz_int32_t eval_ordering(probe_info_t& info, const Node& variable, operators_t op, const Node& constant, Node& node) {
    if (const auto rc = info.cm.p_funcs->mk_list_xx(info.cm, constant, variable.type(), node, op)) return rc;
    // The step away from a large floating constant is rounded off, which leaves the constant itself in the list.
    const Values bounds = values_in(info.form, list_of(node));
    const bool lists_constant = bounds.any(
        [&](const void* bound) { return values_equal(bounds.type, bound, constant.type(), constant.p_value); });
    set_finding(node, {&variable, op == OP_LE || op == OP_GE || !lists_constant});
    return 0;
}

qz_int32_t eval_comparison(probe_info_t& info, const Node& left, const Node& right, Node& node) {
    const bool is_on_left = is_probed(info, left);
    if (!is_on_left && !is_probed(info, right)) return 0;
    const Node &variable = is_on_left ? left : right, &constant = is_on_left ? right : left;
    if (!constant.is_constant()) return give_up;

    const operators_t op = operation(node).op;
    if (op == OP_LT || op == OP_GT || op == OP_LE || op == OP_GE)
        return eval_ordering(info, variable, is_on_left ? op : mirrored(op), constant, node);

    // The empty array lies within every collection, yet it has no element that a list could hold.
    if (op == OP_CALL && !is_on_left && is_array(variable.type()) && is_array(constant.type())) return 0;
    const bool is_exact = is_membership(info, op, variable, constant);
    if (op == OP_NE && !is_exact) return give_up;
    set_finding(node, {&variable, is_exact});
    const ob_list_type_t list_type = op == OP_NE ? EXCLUSION_LIST : INCLUSION_LIST;
    return info.cm.p_funcs->mk_list(info.cm, constant, variable.type(), node, list_type);
}

// ---- Logic ----

void move_list(Node& from, Node& to, bool stays_exact) {
    set_finding(to, {finding_of(from).variable, stays_exact});
    attach_list(to, detach_list(from));
}

void invert_list(ob_probe_result_t& list) {
    list.list_type = list.list_type == INCLUSION_LIST ? EXCLUSION_LIST : INCLUSION_LIST;
}

qz_int32_t eval_lnot(Node& operand, Node& node) {
    if (!has_list(operand) || !finding_of(operand).is_exact) return give_up;
    move_list(operand, node, true);
    invert_list(list_of(node));
    return 0;
}

// Whether a value of the variable stands for the same number in lists of both types. A negative one does not once
// either is unsigned; and a floating list has the signedness of the variable.
bool same_signedness(qz_data_type_t variable, qz_data_type_t a, qz_data_type_t b) {
    if (a == b) return true;
    if (is_signed_integer(variable)) return !is_unsigned(a) && !is_unsigned(b);
    return is_floating(a) || is_floating(b) || is_unsigned(a) == is_unsigned(b);
}

// Whether both lists keep their meaning in the type in which they meet.
bool can_combine(qz_data_type_t variable, const Values& a, const Values& b) {
    if (!same_signedness(variable, a.type, b.type)) return false;
    const qz_data_type_t common = common_base_type(a.type, b.type);
    return is_floating(variable) || (lists_same_integers(a, common) && lists_same_integers(b, common));
}

// By De Morgan's laws "||" and "&&" are one rule. Two lists of the type `narrow` are intersected, two of the other type
// are united, and of a mixed pair the narrow one loses the other's values.
qz_int32_t combine_lists(probe_info_t& info, Node& left, Node& right, Node& node, ob_list_type_t narrow) {
    const Finding first = finding_of(left), second = finding_of(right);
    const ob_probe_result_t &a = list_of(left), &b = list_of(right);
    const qz_data_type_t type = first.variable->type();
    const bool unites = a.list_type != narrow && b.list_type != narrow;
    // Different elements of a whole array can satisfy the two sides of "&&".
    if (!same_variable(*first.variable, *second.variable) || (is_array(type) && !unites) ||
        !can_combine(base_type(type), values_in(info.form, a), values_in(info.form, b)))
        return give_up;

    const expr_funcs_t& funcs = *info.cm.p_funcs;
    ob_probe_result_t* list;
    const auto rc = unites                  ? funcs.union_op(info.cm, a, b, &list)
                    : a.list_type != narrow ? funcs.difference(info.cm, b, a, &list)
                    : b.list_type != narrow ? funcs.difference(info.cm, a, b, &list)
                                            : funcs.intersect(info.cm, a, b, &list);
    if (rc != 0) return rc;
    list->list_type = unites ? a.list_type : narrow;
    attach_list(node, list);
    set_finding(node, {first.variable, first.is_exact && second.is_exact});
    return 0;
}

qz_int32_t eval_lor(probe_info_t& info, Node& left, Node& right, Node& node) {
    return has_list(left) && has_list(right) ? combine_lists(info, left, right, node, EXCLUSION_LIST) : 0;
}

qz_int32_t eval_land(probe_info_t& info, Node& left, Node& right, Node& node) {
    if (has_list(left) && has_list(right)) return combine_lists(info, left, right, node, INCLUSION_LIST);
    if (has_list(left) || has_list(right)) move_list(has_list(left) ? left : right, node, false);
    return 0;
}

qz_int32_t eval_operator(probe_info_t& info, Node& left, Node& right, Node& node) {
    // clang-format off
    switch (operation(node).op) {
        case OP_EQ: case OP_NE: case OP_CANY: case OP_CALL: case OP_LT: case OP_GT: case OP_LE: case OP_GE:
            return eval_comparison(info, left, right, node);
        case OP_LNOT: return eval_lnot(right, node);
        case OP_LOR: return eval_lor(info, left, right, node);
        case OP_LAND: return eval_land(info, left, right, node);
        case OP_MINUS: case OP_NPMAT: case OP_LIKE: case OP_NLIKE: case OP_CNONE: return 0;
        default: return is_probed(info, left) || is_probed(info, right) ? give_up : 0;
    }
    // clang-format on
}

qz_int32_t probe(probe_info_t& info, ob_probe_result_t** p_result) {
    const Tree tree = info.tree;
    qz_int32_t rc = 0;
    // The walk goes on after a failure, to release the lists that are left.
    const auto leave = [&](Node& node) {
        if (!node.is_operator()) return;
        Node &left = tree.first_operand(node), &right = tree.right(node);
        if (rc == 0) rc = eval_operator(info, left, right, node);
        release_list(info.cm, left);
        release_list(info.cm, right);
    };
    tree.walk(
        tree.root(), [](Node&) { return true; }, [](Node&) {}, leave);

    if (rc != 0 && rc != give_up) return rc;
    *p_result = has_list(tree.root()) ? static_cast<ob_probe_result_t*>(detach_list(tree.root())) : nullptr;
    return 0;
}

}  // namespace
}  // namespace qz::expr

using namespace qz::expr;

extern "C" qz_int32_t ob_probe_expr_1(void* p_comp_expr, qz_uint32_t options, qz_uint32_t variable_id,
                                      ob_probe_result_t** p_result, ...) {
    if (options & ~probe_options) return OB_EXPR_BAD_OPTION;
    va_list arguments;
    va_start(arguments, p_result);
    const ob_mem_funcs_t* mem_funcs = take_mem_funcs(options, arguments);
    va_end(arguments);
    if (!mem_funcs) return OB_EXPR_BAD_MEM_FUNCS;

    const Tree tree{p_comp_expr};
    if (tree.is_empty()) return OB_EXPR_NO_EXPRESSION;
    if (!tree.has_form(options)) return OB_EXPR_WRONG_FORM;
    probe_info_t info{tree, form_of(options), variable_id, common_info(Caller::probe, mem_funcs, options)};
    return probe(info, p_result);
}
