// A compiled expression: one allocation of a header and elements, linked into a tree by offsets from its start.
#pragma once

#include <cstddef>

#include "utils/expr/operators.h"

namespace qz::expr {

using Offset = qz_uint16_t;  // 0 names no element

constexpr size_t max_block_size = UINT16_MAX;
constexpr size_t element_alignment = 8;

enum class NodeType : qz_uint16_t { operation, variable, value, abandoned };

// The bits of node_flags.
constexpr qz_uint16_t node_is_range_list = 0x1;  // the array holds ascending pairs of a low and a high bound
constexpr qz_uint16_t node_owns_value = 0x2;     // p_value is a list that the running evaluation or probe must free
constexpr qz_uint16_t node_has_regex = 0x4;      // p_value is a regex_t; the pattern's text stays inline
constexpr qz_uint16_t node_was_negated = 0x8;    // so the constant did not take the other operand's type

// The bits that tell an evaluation how to treat the node.
constexpr qz_uint16_t node_is_tested = 0x10;         // its truth picks the next step, or is the result
constexpr qz_uint16_t node_short_circuits = 0x20;    // an "&&" or "||" that its left operand can decide
constexpr qz_uint16_t node_compares_numbers = 0x40;  // a comparison of two numeric scalars
constexpr qz_uint16_t node_is_read_in_place = 0x80;  // a variable that such a comparison reads without binding it

// Starts every element. A value element has its constant right behind it, an operator element its result space.
struct comp_elm_hdr_t {
    qz_uint16_t prev_offset;  // the distance back to the previous element, or 0
    qz_uint16_t length;
    qz_uint16_t node_flags;
    NodeType node_type;
    Offset parent_offset;
    qz_uint16_t data_type;
    Offset next_step[2];  // the node to evaluate after this one, by this one's truth; 0 ends the evaluation
    const void* p_value;  // the number, or the record of any other type; null when that is absent

    qz_data_type_t type() const { return static_cast<qz_data_type_t>(data_type); }
    void set_type(qz_data_type_t type) { data_type = static_cast<qz_uint16_t>(type); }
    bool has(qz_uint16_t flag) const { return (node_flags & flag) != 0; }
    bool is_operator() const { return node_type == NodeType::operation; }
    bool is_variable() const { return node_type == NodeType::variable; }
    bool is_constant() const { return node_type == NodeType::value; }
};
using Node = comp_elm_hdr_t;

struct comp_elm_op_t {
    comp_elm_hdr_t hdr;
    operators_t op;
    Offset left_node;  // 0 for a unary operator
    Offset rgt_node;
    qz_uint16_t comparison;  // with node_compares_numbers: the index of its routine
};

constexpr size_t result_space_size = 16;

constexpr qz_uint32_t not_selected = 0xFFFFFFFF;

// The selections apply in the order of their fields.
struct variable_desc_t {
    qz_data_type_t orig_type;
    qz_uint32_t variable_id;
    qz_uint32_t sd_index = not_selected;
    qz_uint32_t sd_element = not_selected;
    qz_uint32_t array_index = not_selected;

    bool operator==(const variable_desc_t&) const = default;
};

struct comp_elm_variable_t {
    comp_elm_hdr_t hdr;
    variable_desc_t var_desc;
};

constexpr qz_uint32_t block_has_regexes = 0x1;

struct comp_expr_hdr_t {
    char* p_end;
    char* p_free;
    comp_elm_hdr_t* p_last_elm;
    qz_uint32_t top_node_ofs;
    qz_uint16_t max_depth;
    qz_int16_t num_variables_reqd;
    qz_uint16_t num_ops;
    qz_uint16_t num_var_refs;
    qz_uint16_t num_consts;
    Offset first_step;
    qz_uint32_t compile_options;
    qz_uint32_t flags;
};
static_assert(sizeof(comp_expr_hdr_t) % element_alignment == 0);

inline comp_elm_op_t& operation(Node& node) { return reinterpret_cast<comp_elm_op_t&>(node); }
inline const comp_elm_op_t& operation(const Node& node) { return reinterpret_cast<const comp_elm_op_t&>(node); }
inline variable_desc_t& var_desc(Node& node) { return reinterpret_cast<comp_elm_variable_t&>(node).var_desc; }
inline const variable_desc_t& var_desc(const Node& node) {
    return reinterpret_cast<const comp_elm_variable_t&>(node).var_desc;
}

inline bool is_operator(const Node* node, operators_t op) {
    return node && node->is_operator() && operation(*node).op == op;
}
inline const Operator& traits(const Node& node) { return operator_table[operation(node).op]; }

inline bool same_variable(const Node& a, const Node& b) { return a.type() == b.type() && var_desc(a) == var_desc(b); }

inline void* inline_data(Node& constant) { return &constant + 1; }
inline const void* inline_data(const Node& constant) { return &constant + 1; }
inline void* result_space(Node& node) { return &operation(node) + 1; }

inline Node* previous_element(Node* element) {
    if (element->prev_offset == 0) return nullptr;
    return reinterpret_cast<Node*>(reinterpret_cast<char*>(element) - element->prev_offset);
}

// Follows the links of a block. It is left to the user not to write to a block that it was given to read.
class Tree {
public:
    explicit Tree(const void* block) : start_{static_cast<char*>(const_cast<void*>(block))} {}

    comp_expr_hdr_t& header() const { return *reinterpret_cast<comp_expr_hdr_t*>(start_); }
    bool is_empty() const { return !start_ || header().top_node_ofs == 0; }
    bool has_form(qz_uint32_t options) const { return !((options ^ header().compile_options) & OB_EXPR_POINTER_FORM); }

    Node& at(size_t offset) const { return *reinterpret_cast<Node*>(start_ + offset); }
    Offset offset_of(const Node& node) const {
        return static_cast<Offset>(reinterpret_cast<const char*>(&node) - start_);
    }

    Node& root() const { return at(header().top_node_ofs); }
    Node* parent(const Node& node) const { return node.parent_offset ? &at(node.parent_offset) : nullptr; }
    Node* left(const Node& node) const { return operation(node).left_node ? &at(operation(node).left_node) : nullptr; }
    Node& right(const Node& node) const { return at(operation(node).rgt_node); }

    Node& first_operand(const Node& node) const {
        return at(operation(node).left_node ? operation(node).left_node : operation(node).rgt_node);
    }
    bool is_left_operand(const Node& node) const {
        return node.parent_offset && operation(at(node.parent_offset)).left_node == offset_of(node);
    }

    // Visits a subtree in the order of its text, without recursion. Every node is entered and then left; in between,
    // where `enter` returns true for an operator, come its left operand, `at_operator` and its right operand.
    template <class Enter, class AtOperator, class Leave>
    void walk(Node& top, Enter enter, AtOperator at_operator, Leave leave) const {
        for (Node* node = &top;;) {
            while (enter(*node) && node->is_operator()) {
                if (!left(*node)) at_operator(*node);
                node = &first_operand(*node);
            }
            for (;; node = parent(*node)) {
                leave(*node);
                if (node == &top) return;
                if (is_left_operand(*node)) break;
            }
            node = parent(*node);
            at_operator(*node);
            node = &right(*node);
        }
    }

private:
    char* start_;
};

}  // namespace qz::expr
