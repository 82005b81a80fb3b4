// Settles once in which order the nodes are evaluated, so that an evaluation only follows links.

#include "utils/expr/compile/state.h"
#include "utils/expr/evaluate/comparisons.h"
#include "utils/expr/evaluate/system_constants.h"

namespace qz::expr {
namespace {

std::optional<qz_uint16_t> comparison_of(const Tree& tree, const Node& node) {
    return find_comparison(operation(node).op, tree.first_operand(node).type(), tree.right(node).type());
}

// Only a QZ_UINT32 on the left spares "&&" and "||" their right operand.
bool short_circuits(const Tree& tree, const Node& node) {
    return (is_operator(&node, OP_LAND) || is_operator(&node, OP_LOR)) && tree.left(node)->type() == QZ_UINT32;
}

// Reading such a variable cannot fail, so it does not matter when that is done.
bool is_plain_variable(const Node& node) {
    return node.is_variable() && node.type() == var_desc(node).orig_type &&
           !is_system_constant(var_desc(node).variable_id);
}

// Whether there is anything to do for an operand before its operator's turn.
bool takes_steps(const Tree& tree, const Node& node, const Node& operand) {
    if (operand.is_operator() || short_circuits(tree, node)) return true;
    if (operand.is_constant() || operation(node).op == OP_ELM) return false;
    return !(is_plain_variable(operand) && comparison_of(tree, node));
}

Offset first_step(const Tree& tree, const Node& top) {
    const Node* node = &top;
    while (node->is_operator()) {
        const Node &first = tree.first_operand(*node), &right = tree.right(*node);
        const Node& operand = takes_steps(tree, *node, first) ? first : right;
        if (!takes_steps(tree, *node, operand)) break;
        node = &operand;
    }
    return tree.offset_of(*node);
}

void continue_at(Node& node, Offset step) { node.next_step[false] = node.next_step[true] = step; }

// The operand evaluated last has the truth of the operator. Where no more than that is wanted of the operator, it is
// passed over, and its operands lead straight to where it would.
void link_short_circuit(const Tree& tree, Node& node) {
    node.node_flags |= node_short_circuits;
    for (Node* operand : {tree.left(node), &tree.right(node)}) {
        operand->node_flags |= node_is_tested;
        for (const bool truth : {false, true})
            operand->next_step[truth] = node.has(node_is_tested) ? node.next_step[truth] : tree.offset_of(node);
    }
    const bool undecided = operation(node).op == OP_LAND;
    tree.left(node)->next_step[undecided] = first_step(tree, tree.right(node));
}

void link_operands(const Tree& tree, Node& node) {
    Node &first = tree.first_operand(node), &right = tree.right(node);
    continue_at(right, tree.offset_of(node));
    if (&first != &right)
        continue_at(first, takes_steps(tree, node, right) ? first_step(tree, right) : tree.offset_of(node));
}

void choose_routine(const Tree& tree, Node& node) {
    const auto comparison = comparison_of(tree, node);
    if (!comparison) return;
    node.node_flags |= node_compares_numbers;
    operation(node).comparison = *comparison;
    for (Node* operand : {tree.left(node), &tree.right(node)})
        if (is_plain_variable(*operand)) operand->node_flags |= node_is_read_in_place;
}

}  // namespace

void link_steps(const Tree& tree) {
    tree.root().node_flags |= node_is_tested;
    continue_at(tree.root(), 0);
    // An operator lies behind its operands, so going backwards links it before them.
    for (Node* node = tree.header().p_last_elm; node; node = previous_element(node)) {
        if (!node->is_operator()) continue;
        (short_circuits(tree, *node) ? link_short_circuit : link_operands)(tree, *node);
        choose_routine(tree, *node);
    }
    tree.header().first_step = first_step(tree, tree.root());
}

}  // namespace qz::expr
