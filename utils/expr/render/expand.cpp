// Renders a compiled expression as text that parses back into the same tree.

#include "common/guards.h"
#include "utils/expr/context.h"
#include "utils/expr/evaluate/system_constants.h"
#include "utils/expr/render/literals.h"
#include "utils/expr/render/terms.h"

namespace qz::expr {
namespace {

// Passed by reference through the whole walk: the tree is only read, while out gathers the text.
// The callbacks get token back unchanged, and each of them may be null.
struct expand_info_t {
    Tree tree;
    Form form;
    void* token;
    map_id_to_name_cb map_id_func;
    trans_literal_value_cb trans_value_func;
    free_literal_value_cb free_value_func;
    subexpr_info_t term;
    Output out;
};

// ---- Brackets ----

struct Brackets {
    std::string_view opening, closing;
};

constexpr Brackets parentheses{"(", ")"}, braces{"{", "}"};

// For an operator with two operands: the parser must finish it before it takes up the parent, or begin it after.
Brackets binary_brackets(Tree tree, const Node& node) {
    const Node* parent = tree.parent(node);
    const bool is_left = tree.is_left_operand(node);
    // A list nests to the right, so its outermost separator gets the braces and the ones down its
    // right side get nothing. A separator on the left is a list within the list and needs
    // parentheses to stay one.
    if (is_operator(&node, OP_ASEP)) {
        if (!is_operator(parent, OP_ASEP)) return braces;
        return is_left ? parentheses : Brackets{};
    }
    // The root has nothing to be separated from, and an operand of OP_ANDX is written without
    // brackets of its own.
    if (!parent || !traits(node).op_paren || is_operator(parent, OP_ANDX)) return {};
    // A left operand is already read when the parent turns up, so its isp must exceed the parent's
    // icp. A right operand turns up behind the parent, so its own icp must exceed the parent's
    // isp. Equal values are not enough and lead to parentheses.
    const bool binds_tighter =
        is_left ? traits(*parent).icp < traits(node).isp : traits(node).icp > traits(*parent).isp;
    return binds_tighter ? Brackets{} : parentheses;
}

// Written right behind "+", "-" or "!", a "~" would fuse with it into one token.
bool follows_fusing_operator(Tree tree, const Node* node) {
    // The text of a left operand starts where its parent's does, so climb until something is
    // written in front. In a-~b*c the climb goes from "~" over "*" to "-". An opening bracket on
    // the way already keeps the two apart.
    while (tree.is_left_operand(*node)) {
        node = tree.parent(*node);
        if (!binary_brackets(tree, *node).opening.empty()) return false;
    }
    const Node* before = tree.parent(*node);
    return is_operator(before, OP_ADD) || is_operator(before, OP_SUB) || is_operator(before, OP_MINUS) ||
           is_operator(before, OP_LNOT);
}

// The lexer finds no ".." right behind a floating literal, as in !0.5..2.
bool ends_bound_in_fraction(Tree tree, const Node& unary) {
    if (!tree.is_left_operand(unary) || !is_operator(tree.parent(unary), OP_RANGE)) return false;
    // Follows a chain of unary operators down to what is written last. An operand with two sides
    // ends the descent and counts as no literal.
    const Node* last = &unary;
    while (last->is_operator() && !tree.left(*last)) last = &tree.right(*last);
    return last->is_constant() && is_floating(last->type());
}

Brackets brackets_around(Tree tree, const Node& node) {
    // enter and leave both ask for the brackets of a node, and the answer rests on the tree alone,
    // so opening and closing match.
    if (tree.left(node)) return binary_brackets(tree, node);
    if (ends_bound_in_fraction(tree, node)) return parentheses;
    return is_operator(&node, OP_BCOMP) && follows_fusing_operator(tree, &node) ? parentheses : Brackets{};
}

// ---- Variables ----

// A missing callback names nothing, as one that returns NULL.
void expand_name(expand_info_t& info, qz_uint32_t id, qz_uint32_t parent_id, qz_data_type_t type) {
    if (info.map_id_func) info.out.save_string(as_string(info.map_id_func(info.token, id, parent_id, type)));
}

void expand_index(Output& out, qz_uint32_t index) {
    if (index == not_selected) return;
    out.save_char('[');
    out.save_decimal(index);
    out.save_char(']');
}

void expand_variable(expand_info_t& info, const Node& node) {
    const variable_desc_t& variable = var_desc(node);
    const qz_uint32_t id = variable.variable_id;
    if (is_system_constant(id)) return info.out.save_string(system_constant_name(id));
    // Below OP_ELM only the element's name is written, looked up with the variable's id as its
    // parent.
    if (is_operator(info.tree.parent(node), OP_ELM)) return expand_name(info, variable.sd_element, id, node.type());

    // The full form is name[i].element[j], where each part that is not_selected is left out.
    expand_name(info, id, OB_EXPR_NO_PARENT, variable.orig_type);
    expand_index(info.out, variable.sd_index);
    if (variable.sd_element != not_selected) {
        info.out.save_char('.');
        // With an array index the node has the type of one member, while the callback is to be
        // told the type of the whole element, hence the array type.
        const bool is_indexed = variable.array_index != not_selected;
        expand_name(info, variable.sd_element, id, is_indexed ? array_types(node.type()) : node.type());
    }
    expand_index(info.out, variable.array_index);
}

// ---- Constants ----

Values constant_values(const expand_info_t& info, const Node& node, qz_data_type_t type, const void* data) {
    // The flag belongs to the node but the type may be a translator's, so a translated range list
    // still counts as ranges, even with strings in it.
    const Kind kind = !is_array(type) ? Kind::scalar : node.has(node_is_range_list) ? Kind::ranges : Kind::array;
    return {info.form, kind, base_type(type), data};
}

// Returns whether the caller had a replacement. A missing translator has none, and a missing release is given none
// back.
bool expand_translation(expand_info_t& info, Node& node) {
    if (!info.trans_value_func) return false;
    qz_value_t value{};
    if (is_numeric(node.type())) {
        // A cast to its own type just copies the number into the union; other types are passed as
        // the address of their data.
        do_arith_cast(node.type(), inline_data(node), node.type(), &value);
    } else {
        store(&value, inline_data(node));
    }
    qz_data_type_t trans_type = QZ_UNKNOWN;
    qz_value_t trans_value{};
    if (!info.trans_value_func(info.token, info.term.p_id_buf, info.term.num_ids, node.type(), &value, &trans_type,
                               &trans_value))
        return false;

    Setting setting = setting_of(info.tree, node);
    setting.is_translated = true;
    // The value comes from the callback and not from the compiled block, so it is read in pointer
    // form whatever form the expression has.
    const void* data = value_in_slot(Form::pointer, nullptr, &trans_value, trans_type);
    expand_constant(info.out, constant_values(info, node, trans_type, data), setting);
    // Released only now, because the rendering above reads straight from trans_value. A translator
    // that returned false gets no such call.
    if (info.free_value_func) info.free_value_func(info.token, trans_type, &trans_value);
    return true;
}

qz_int32_t expand_value(expand_info_t& info, Node& node) {
    if (!info.term.listed.empty()) scan_subexpr(info.term, info.tree, node);
    if (info.term.num_ids != 0) {
        // A term that mixes listed and unlisted ids is refused before the translator is asked, and
        // the error ends the rendering.
        if (info.term.has_unlisted) return OB_EXPR_MIXED_TERM;
        if (expand_translation(info, node)) return 0;
    }
    expand_constant(info.out, constant_values(info, node, node.type(), inline_data(node)), setting_of(info.tree, node));
    return 0;
}

qz_int32_t expand(expand_info_t& info, qz_char_t** p_select_string) {
    const Tree tree = info.tree;
    Output& out = info.out;
    qz_int32_t rc = 0;
    const auto enter = [&](Node& node) {
        // Returning false keeps the walk from going below this node once a constant was refused or
        // the output has failed.
        if (rc != 0 || out.failed()) return false;
        if (node.is_operator()) out.save_string(brackets_around(tree, node).opening);
        if (node.is_variable()) expand_variable(info, node);
        if (node.is_constant()) rc = expand_value(info, node);
        return true;
    };
    const auto at_operator = [&](const Node& node) { out.save_string(traits(node).name); };
    const auto leave = [&](const Node& node) {
        if (node.is_operator())
            out.save_string(is_operator(&node, OP_ANDX) ? "]" : brackets_around(tree, node).closing);
    };
    tree.walk(tree.root(), enter, at_operator, leave);
    // Checked before the text is finished, so a refused term is reported as such and
    // p_select_string stays untouched.
    if (rc != 0) return rc;

    char* text = out.finish();
    if (!text) return OB_EXPR_NO_MEMORY;
    *p_select_string = text;
    return 0;
}

}  // namespace
}  // namespace qz::expr

using namespace qz::expr;

extern "C" qz_int32_t ob_expand_expr_1(const void* p_comp_expr, qz_uint32_t options, qz_char_t** p_select_string,
                                       const qz_uint32_t* ids_to_translate, qz_uint32_t number_of_ids, void* token,
                                       map_id_to_name_cb map_id_func, trans_literal_value_cb trans_value_func,
                                       free_literal_value_cb free_value_func, ...) {
    // Unknown options are turned away before the variable arguments are read, since the options
    // tell take_mem_funcs what to expect there.
    if (options & ~evaluation_options) return OB_EXPR_BAD_OPTION;
    va_list arguments;
    va_start(arguments, free_value_func);
    const ob_mem_funcs_t* mem_funcs = take_mem_funcs(options, arguments);
    va_end(arguments);
    if (!mem_funcs) return OB_EXPR_BAD_MEM_FUNCS;

    // Room for one id at least, because malloc(0) may return null, which would pass for a lack of
    // memory.
    void* id_buffer = mem_funcs->p_malloc(std::max<size_t>(number_of_ids, 1) * sizeof(qz_uint32_t));
    if (!id_buffer) return OB_EXPR_NO_MEMORY;
    // Frees the buffer on every return below. It is declared before info, whose term points into
    // the buffer, and so outlives it.
    const qz::OnExit release{[&] { mem_funcs->p_free(id_buffer); }};

    const Tree tree{p_comp_expr};
    if (tree.is_empty()) return OB_EXPR_NO_EXPRESSION;
    if (!tree.has_form(options)) return OB_EXPR_WRONG_FORM;
    const subexpr_info_t term{{ids_to_translate, number_of_ids}, static_cast<qz_uint32_t*>(id_buffer)};
    expand_info_t info{tree, form_of(options),  token, map_id_func, trans_value_func, free_value_func,
                       term, Output{*mem_funcs}};
    return expand(info, p_select_string);
}
