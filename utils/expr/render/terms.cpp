/*
 * Climbs from a constant to the top of its term, then walks down from there and notes the
 * variables it meets. The caller's p_id_buf serves twice: first as one flag per listed variable,
 * then, after the walk, as the list of identifiers itself. A variable that is not listed only sets
 * has_unlisted.
 */
#include "utils/expr/render/terms.h"

namespace qz::expr {
namespace {

bool is_right_of(Tree tree, const Node& node, operators_t op) {
    return is_operator(tree.parent(node), op) && !tree.is_left_operand(node);
}

// An index is a term of its own, and so is what follows a logical operator. What precedes one looks across it.
Node& top_of_term(Tree tree, Node& constant) {
    Node* node = &constant;
    for (Node* parent; (parent = tree.parent(*node)) && !is_right_of(tree, *node, OP_ANDX); node = parent) {
        const Term role = traits(*parent).term_op;
        if (role == Term::logical && !tree.is_left_operand(*node)) break;
        if (role != Term::none) return *parent;
    }
    return *node;
}

// Marks the identifier's place in the list.
void record_id(subexpr_info_t& term, qz_uint32_t id) {
    const auto place = std::find(term.listed.begin(), term.listed.end(), id);
    if (place == term.listed.end()) {
        term.has_unlisted = true;
    } else {
        term.p_id_buf[place - term.listed.begin()] = true;
    }
}

}  // namespace

void scan_subexpr(subexpr_info_t& term, Tree tree, Node& constant) {
    Node& top = top_of_term(tree, constant);
    term = {term.listed, term.p_id_buf};
    std::fill_n(term.p_id_buf, term.listed.size(), false);

    const auto enter = [&](const Node& node) {
        const bool is_nested_term =
            is_right_of(tree, node, OP_ANDX) || (node.is_operator() && traits(node).term_op != Term::none);
        // The top may itself be an index or a term operator; without this exemption, enter would
        // turn down the very node the walk starts from.
        if (is_nested_term && &node != &top) return false;
        if (node.is_variable() && !is_right_of(tree, node, OP_ELM)) record_id(term, var_desc(node).variable_id);
        return true;
    };
    tree.walk(
        top, enter, [](Node&) {}, [](Node&) {});

    // Compacts in place: num_ids never passes i, so no unread flag is overwritten. With 7, 8 and 9
    // listed and the last two flagged, the buffer begins 8, 9.
    for (size_t i = 0; i < term.listed.size(); ++i)
        if (term.p_id_buf[i]) term.p_id_buf[term.num_ids++] = term.listed[i];
}

}  // namespace qz::expr
