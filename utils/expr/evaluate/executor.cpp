// Evaluates a compiled expression: step by step in the order that the compiler linked, with each node's value kept in
// the block.

#include <cinttypes>
#include <cstdio>

#include "common/guards.h"
#include "utils/expr/evaluate/comparisons.h"
#include "utils/expr/evaluate/list_operators.h"
#include "utils/expr/evaluate/patterns.h"
#include "utils/expr/evaluate/scalar_operators.h"
#include "utils/expr/evaluate/selection.h"
#include "utils/expr/evaluate/system_constants.h"
#include "utils/expr/lists/lists.h"

namespace qz::expr {
namespace {

// The state of one call. Node values and built lists are written into the compiled block itself,
// so a block can serve only one evaluation at a time. Fields without an initializer hold nothing
// usable until ob_exec_expr_1 has set them.
struct exec_info_t {
    Tree tree{nullptr};
    qz_uint32_t options;
    const qz_value_t* values;
    uintptr_t base_addr;
    const ob_variable_override_t* p_map;
    common_info_t cm;
    SysConstValues sysConstValues;
    // Stays set once a list has been built, and spares evaluations without lists the search for
    // something to release.
    bool has_built_lists = false;
};

// ---- Variables ----

const void* callers_value(const exec_info_t& info, qz_uint32_t variable_id, bool is_number) {
    size_t index = variable_id;
    if (info.p_map) [[unlikely]] {
        const ob_variable_override_t& entry = info.p_map[index];
        // A negative id means that the override brings its own value, which is used as it is,
        // without the base address. Any other id redirects to another slot of the caller's array.
        if (entry.mapped_id < 0) return entry.p_value;
        index = entry.mapped_id;
    }
    const qz_value_t* value = info.values + index;
    // A number lies in the slot itself. Other types have an address there, or a distance from the
    // base: with base 0x1000, a slot holding 0x20 leads to 0x1020. Without the option the base is
    // 0.
    if (is_number) return value;
    return reinterpret_cast<const void*>(info.base_addr + load<uintptr_t>(value));
}

qz_int32_t bind_leaf(exec_info_t& info, Node& leaf) {
    // A constant has had its value since it was compiled.
    if (!leaf.is_variable()) return 0;
    const variable_desc_t& variable = var_desc(leaf);
    // Must come before the lookup below, which would use the id as an index into the caller's
    // values.
    if (is_system_constant(variable.variable_id)) [[unlikely]]
        return resolve_sys_const(info.sysConstValues, variable.variable_id, &leaf.p_value);
    leaf.p_value = callers_value(info, variable.variable_id, is_numeric(variable.orig_type));
    // get_value is handed nothing but the node, so the address of the caller's value has to be in
    // place before a conversion to the node's type.
    return leaf.type() == variable.orig_type ? 0 : info.cm.p_funcs->get_value(leaf);
}

// ---- Lists built on the way ----

qz_int32_t build_list(exec_info_t& info, const Node& left, const Node& right, Node& node) {
    size_t length;
    if (const auto rc = info.cm.p_funcs->list_op(info.cm, left, right, &length)) return rc;
    // The list was built in the scratch buffer, and the node now takes that buffer over instead of
    // a copy. The length must drop to 0 with it, or reserve_scratch would report room in a buffer
    // that is gone.
    attach_list(node, std::exchange(info.cm.p_scratch, nullptr));
    info.cm.l_scratch = 0;
    info.has_built_lists = true;
    return 0;
}

// The value of an index node lies inside the list it was selected from, which therefore lives one step longer.
void release_operands(exec_info_t& info, const Node& node) {
    // So OP_ANDX releases nothing itself. The operator that uses its result looks through the
    // index node and releases the list on its left.
    if (operation(node).op == OP_ANDX) return;
    for (Node* operand : {&info.tree.first_operand(node), &info.tree.right(node)})
        release_list(info.cm, is_operator(operand, OP_ANDX) ? *info.tree.left(*operand) : *operand);
}

// Catches what release_operands did not reach, such as the lists left when a step fails. Clearing
// the nodes also keeps a later evaluation of the block from releasing them again.
void release_all_lists(exec_info_t& info) {
    for (Node* element = info.tree.header().p_last_elm; element; element = previous_element(element))
        release_list(info.cm, *element);
}

// ---- Operators ----

qz_int32_t answer(Node& node, bool truth) {
    store(result_space(node), qz_uint32_t{truth});
    node.p_value = result_space(node);
    return 0;
}

// Malformed text is an error for both operators; it is sorted out before the comparison, so
// OP_NLIKE cannot mistake it for a text that does not match.
qz_int32_t answer_like(Node& node, Match match, Match wanted) {
    return match == Match::malformed ? OB_EXPR_BAD_LIKE_TEXT : answer(node, match == wanted);
}

qz_int32_t run_operator(exec_info_t& info, Node& node) {
    // With a single operand, first_operand and right give the same node, so `left` can be bound
    // for unary operators too.
    const Node &left = info.tree.first_operand(node), &right = info.tree.right(node);
    const expr_funcs_t& funcs = *info.cm.p_funcs;
    void* result = result_space(node);
    // A default for the operators that write to the result space. build_list replaces it with the
    // address of its list.
    node.p_value = result;
    switch (operation(node).op) {
        case OP_LNOT: return answer(node, op_lnot(right));
        // OP_LOR and OP_LAND get here only when their left operand is not a QZ_UINT32; otherwise
        // they are linked as short circuits and the loop in evaluate answers them.
        case OP_LOR: return answer(node, op_lor(left, right));
        case OP_LAND: return answer(node, op_land(left, right));
        case OP_ADD: op_add(left, right, result); return 0;
        case OP_SUB: op_sub(left, right, result); return 0;
        case OP_MULT: op_mult(left, right, result); return 0;
        case OP_DIV: return op_div(left, right, result);
        case OP_MOD: op_mod(left, right, result); return 0;
        case OP_MINUS: op_minus(right, result); return 0;
        case OP_BOR: op_bor(left, right, result); return 0;
        case OP_BAND: op_band(left, right, result); return 0;
        case OP_BXOR: op_bxor(left, right, result); return 0;
        case OP_BCOMP: op_bcomp(right, result); return 0;
        case OP_LSHF: op_lshf(left, right, result); return 0;
        case OP_RSHF: op_rshf(left, right, result); return 0;
        case OP_ELM: return select_field(form_of(info.options), left, right, node);
        case OP_ANDX: return select_element(form_of(info.options), left, right, node);
        case OP_ASEP: return build_list(info, left, right, node);
        case OP_RANGE:
            return range_op(&info.cm, left.p_value, left.type(), right.p_value, right.type(), result, node.type());
        // Two numbers do not get here, since the compiler has already picked a routine for them,
        // which compare_numbers calls.
        case OP_EQ: return answer(node, operands_equal(funcs, left, right));
        case OP_NE: return answer(node, !operands_equal(funcs, left, right));
        case OP_CANY: return answer(node, contains_any(funcs, left, right));
        case OP_CNONE: return answer(node, !contains_any(funcs, left, right));
        case OP_CALL: return answer(node, contains_all(funcs, left, right));
        case OP_PMAT: return answer(node, op_pmat(left, right));
        case OP_NPMAT: return answer(node, !op_pmat(left, right));
        case OP_LIKE: return answer_like(node, op_like(left, right), Match::yes);
        case OP_NLIKE: return answer_like(node, op_like(left, right), Match::no);
        default: return 0;
    }
}

// ---- Steps ----

[[gnu::noinline, gnu::flatten]] qz_int32_t compute(exec_info_t& info, Node& node) {
    const auto rc = run_operator(info, node);
    // The operands are released after the operator has read them, and also when it failed.
    if (info.has_built_lists) release_operands(info, node);
    return rc;
}

// A variable that is read in place has no step of its own, so its p_value was not set in this
// evaluation. callers_value still applies the overrides to it.
const void* number_of(const exec_info_t& info, const Node& operand) {
    return operand.has(node_is_read_in_place) ? callers_value(info, var_desc(operand).variable_id, true)
                                              : operand.p_value;
}

bool compare_numbers(const exec_info_t& info, const comp_elm_op_t& comparison) {
    const Node &left = info.tree.at(comparison.left_node), &right = info.tree.at(comparison.rgt_node);
    return comparisons[comparison.comparison](number_of(info, left), number_of(info, right));
}

// Most conditions only compare numbers and branch on the answers, so the loop does that much itself.
[[gnu::flatten]] qz_int32_t evaluate(exec_info_t& info, bool& truth) {
    const Tree tree = info.tree;
    // Offset 0, the header's, ends the loop. In "a < 3 && b == 2" with a = 5, the first comparison
    // gives false and its link for false leads to 0, so b is not read and false is the result.
    // With a = 1 its link for true leads to the second comparison.
    for (Offset step = tree.header().first_step; step != 0; step = tree.at(step).next_step[truth]) {
        Node& node = tree.at(step);
        if (node.has(node_compares_numbers)) {
            truth = compare_numbers(info, operation(node));
            // Stored as well as kept in `truth`, because an operator further up may read it as an
            // operand.
            answer(node, truth);
        } else if (node.has(node_short_circuits)) {
            // Reached only where the operator's value is wanted. The operand evaluated last has
            // left its truth in `truth`, and that is the operator's own.
            answer(node, truth);
        } else {
            if (const auto rc = node.is_operator() ? compute(info, node) : bind_leaf(info, node)) return rc;
            // A node that is not tested has the same successor for both answers, so false does no
            // harm there, and is_true is spared values whose truth nobody asked for.
            truth = node.has(node_is_tested) && is_true(node);
        }
    }
    return 0;
}

[[gnu::cold]] void print_result(Node& root, bool truth) {
    if (root.has(node_short_circuits)) answer(root, truth);  // the steps passed over it
    constexpr const char* names[] = {"QZ_INT32", "QZ_UINT32", "QZ_INT64", "QZ_UINT64", "QZ_FLOAT32", "QZ_FLOAT64"};
    // Works for numeric types only, and relies on the names being in the order of the type ids.
    const char* name = names[root.type() - QZ_INT32];
    if (is_floating(root.type())) {
        printf("result = %f (%s)\n", number_in<qz_float64_t>(root), name);
    } else if (root.type() == QZ_INT32 || root.type() == QZ_UINT32) {
        // Signed and hexadecimal notation are printed for both types; the name tells which one
        // applies.
        printf("result = %d 0x%08x (%s)\n", number_in<qz_int32_t>(root), number_in<qz_uint32_t>(root), name);
    } else {
        printf("result = %" PRId64 " 0x%016" PRIx64 " (%s)\n", number_in<qz_int64_t>(root),
               number_in<qz_uint64_t>(root), name);
    }
}

qz_int32_t check_and_evaluate(exec_info_t& info, qz_uint32_t number, qz_uint32_t* p_value) {
    const Tree tree = info.tree;
    // Null when the caller's allocator was incomplete. This has to be known before anything is
    // built or released with it.
    if (!info.cm.p_mem_funcs) return OB_EXPR_BAD_MEM_FUNCS;
    // Comes before the checks that read the header.
    if (tree.is_empty()) return OB_EXPR_NO_EXPRESSION;
    if (number < static_cast<qz_uint32_t>(tree.header().num_variables_reqd)) return OB_EXPR_TOO_FEW_VALUES;
    if (!tree.has_form(info.options)) return OB_EXPR_WRONG_FORM;

    // Runs on each way out from here on, including a failed evaluation, and after print_result,
    // which still reads the root's value.
    const OnExit release{[&] {
        if (info.has_built_lists) release_all_lists(info);
        if (info.sysConstValues.fetched) release_sys_consts(info.sysConstValues);
    }};
    bool truth = false;
    // After an error the caller's result is left untouched.
    if (const auto rc = evaluate(info, truth)) return rc;
    if (info.options & OB_EXPR_PRINT_RESULT) print_result(tree.root(), truth);
    *p_value = truth;
    return 0;
}

}  // namespace
}  // namespace qz::expr

using namespace qz::expr;

extern "C" qz_int32_t ob_exec_expr_1(void* p_comp_expr, qz_uint32_t options, const qz_value_t* values,
                                     qz_uint32_t number, qz_uint32_t* p_value, ...) {
    // An unknown bit is refused before the further arguments are read, as the options alone tell
    // which of them were passed.
    if (options & ~evaluation_options) return OB_EXPR_BAD_OPTION;
    va_list arguments;
    va_start(arguments, p_value);
    const ob_mem_funcs_t* mem_funcs = take_mem_funcs(options, arguments);
    // The further arguments come in a fixed order: allocator, base address, overrides. One whose
    // option is not set is not passed and must not be fetched, or those after it would be misread.
    const void* base = options & OB_EXPR_BASE_ADDRESS ? va_arg(arguments, const void*) : nullptr;
    const auto* map = options & OB_EXPR_OVERRIDES ? va_arg(arguments, const ob_variable_override_t*) : nullptr;
    va_end(arguments);

    exec_info_t info;  // set field by field: an initializer would first clear it all, which takes as long as a step
    info.tree = Tree{p_comp_expr};
    info.options = options;
    info.values = values;
    info.base_addr = reinterpret_cast<uintptr_t>(base);
    info.p_map = map;
    info.cm = common_info(Caller::evaluator, mem_funcs, options);
    return check_and_evaluate(info, number, p_value);
}
