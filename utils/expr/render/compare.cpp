// Compares the shapes of two compiled expressions.

#include "utils/expr/block.h"

namespace qz::expr {
namespace {

// Only left operands are compared by recursion, and the size of a block keeps that below a thousand small frames.
bool compare_nodes(Tree first, const Node* a, Tree second, const Node* b) {
    for (;; a = &first.right(*a)) {
        if (a->node_type != b->node_type) return false;
        if (a->is_variable()) return same_variable(*a, *b);
        if (a->is_constant()) return are_alike(a->type(), b->type());
        if (operation(*a).op != operation(*b).op) return false;

        const Node* left = first.left(*a);
        if (!left || compare_nodes(first, left, second, second.left(*b))) {
            b = &second.right(*b);
        } else if (traits(*a).swapable && compare_nodes(first, left, second, &second.right(*b))) {
            b = second.left(*b);
        } else {
            return false;
        }
    }
}

}  // namespace
}  // namespace qz::expr

using namespace qz::expr;

extern "C" qz_int32_t ob_same_expr_1(const void* p_comp_expr1, const void* p_comp_expr2, qz_uint32_t options,
                                     qz_uint32_t* p_result, ...) {
    if (options != 0) return OB_EXPR_BAD_OPTION;
    const Tree first{p_comp_expr1}, second{p_comp_expr2};
    if (first.is_empty() || second.is_empty()) return OB_EXPR_NO_EXPRESSION;
    *p_result = compare_nodes(first, &first.root(), second, &second.root());
    return 0;
}
