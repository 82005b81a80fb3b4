/*
 * Builds the lists of values that a probe carries: from a constant, from a comparison with one, or
 * from two existing lists. Each list is one block from the caller's allocator with the values
 * inside it, so the room is reckoned before anything is written. Numbers are kept as pairs of low
 * and high bounds, other types as plain members. The set operations share combine, which settles
 * the common type, allocates, and then lets the operation write in place. Results and targets are
 * set only once the allocation has succeeded.
 */
#include "utils/expr/probe/value_lists.h"

#include <cfloat>
#include <optional>

#include "utils/expr/lists/lists.h"
#include "utils/expr/lists/ranges.h"

namespace qz::expr {
namespace {

// How far from a floating constant the values above it begin, and those below it end.
constexpr double step_above = 0.001;
// With a floating variable, x > 5.0 begins at 5.001 and x < 5.0 ends at 4.9999.
constexpr double step_below = 0.0001;

ob_probe_result_t* new_list(const common_info_t& cm, qz_data_type_t type, size_t room) {
    // The maximum keeps the block as large as the declared struct even when the values need less
    // room than its tail.
    const size_t size = std::max(offsetof(ob_probe_result_t, array) + room, sizeof(ob_probe_result_t));
    auto* list = static_cast<ob_probe_result_t*>(cm.p_mem_funcs->p_malloc(size));
    if (!list) return nullptr;
    list->list_type = INCLUSION_LIST;
    list->data_type = array_types(type);
    return list;
}

qz_int32_t combine(const common_info_t& cm, decltype(unite) operation, const Values& left, const Values& right,
                   ob_probe_result_t** pp_result) {
    const qz_data_type_t type = common_base_type(left.type, right.type);
    ob_probe_result_t* list = new_list(cm, type, list_room(*cm.p_funcs, left, right));
    if (!list) return OB_EXPR_NO_MEMORY;
    operation(left, right, type, &list->array);
    *pp_result = list;
    return 0;
}

// For an integer variable the step stops at the next whole number, which would otherwise be lost.
template <class T>
T stepped(T bound, double step, qz_data_type_t variable) {
    const auto beyond = static_cast<T>(bound + step);
    if (is_floating(variable)) return beyond;
    // From 2.9995 a step of 0.001 leads to 3.0005 and would miss 3, so floor + 1 = 3 wins; from
    // 2.5 the plain 2.501 stays.
    return step > 0 ? std::min(beyond, std::floor(bound) + 1) : std::max(beyond, std::ceil(bound) - 1);
}

template <class T>
std::optional<Range<T>> satisfying_range(qz_data_type_t variable, operators_t op, T bound) {
    constexpr T lowest = std::numeric_limits<T>::lowest(), highest = std::numeric_limits<T>::max();
    if constexpr (std::is_floating_point_v<T>) {
        if (op == OP_LT) bound = stepped(bound, -step_below, variable);
        if (op == OP_GT) bound = stepped(bound, step_above, variable);
    } else {
        // Nothing lies below the lowest or above the highest integer, and a further step would
        // overflow. Otherwise x > 5 starts at 6 and x < 5 ends at 4.
        if ((op == OP_LT && bound == lowest) || (op == OP_GT && bound == highest)) return {};
        if (op == OP_LT) --bound;
        if (op == OP_GT) ++bound;
    }
    const auto range = op == OP_LT || op == OP_LE ? Range<T>{lowest, bound} : Range<T>{bound, highest};
    if (range.low > range.high) return {};  // an infinite bound
    return range;
}

}  // namespace

Values values_in(Form form, const ob_probe_result_t& list) {
    const qz_data_type_t type = base_type(list.data_type);
    // The result points into the list, which must therefore outlive it.
    return {form, is_numeric(type) ? Kind::ranges : Kind::array, type, &list.array};
}

bool lists_same_integers(const Values& ranges, qz_data_type_t type) {
    if (!is_floating(type) || ranges.type == type) return true;
    // Whole numbers below 2^digits are exact in the coarser of the two types. As a float, 16777217
    // would become 16777216, so a list with that bound fails the test.
    const int digits = type == QZ_FLOAT32 || ranges.type == QZ_FLOAT32 ? FLT_MANT_DIG : DBL_MANT_DIG;
    const auto is_exact = [&](auto bound) { return std::abs(converted<double>(bound)) < std::ldexp(1, digits); };
    return with_number_type(ranges.type, [&]<class T>(T) {
        for (RangeCursor<T> range{ranges}; range; range.advance()) {
            // The lowest and highest values mark an open end, so their rounding does not count.
            if (range->low != std::numeric_limits<T>::lowest() && !is_exact(range->low)) return false;
            if (range->high != std::numeric_limits<T>::max() && !is_exact(range->high)) return false;
        }
        return true;
    });
}

qz_int32_t mk_list(Form form, const common_info_t& cm, const Node& constant, qz_data_type_t opp_arg_type, Node& target,
                   ob_list_type_t list_type) {
    // This operand has no data and only brings in the variable's type, so that combine settles on
    // a type common to both.
    const Values none{form, Kind::array, base_type(opp_arg_type), nullptr};
    ob_probe_result_t* list;
    if (const auto rc = combine(cm, unite, values_of(form, constant), none, &list)) return rc;
    // combine leaves an inclusion list, so the requested kind has to be set after it.
    list->list_type = list_type;
    attach_list(target, list);
    return 0;
}

qz_int32_t mk_list_xx(const common_info_t& cm, const Node& constant, qz_data_type_t opp_arg_type, Node& target,
                      operators_t op) {
    const qz_data_type_t type = arith_casts(constant.type(), opp_arg_type);
    ob_probe_result_t* list = new_list(cm, type, range_size);
    if (!list) return OB_EXPR_NO_MEMORY;
    with_number_type(type, [&]<class T>(T) {
        RangeWriter<T> out{&list->array};
        const T bound = load_as<T>(constant.type(), constant.p_value);
        // The variable's type goes along because T may be floating though the variable is an
        // integer, and that changes how the bound steps.
        if (const auto range = satisfying_range(opp_arg_type, op, bound)) out.append(*range);
    });
    attach_list(target, list);
    return 0;
}

qz_int32_t union_probe(Form form, const common_info_t& cm, const ob_probe_result_t& left,
                       const ob_probe_result_t& right, ob_probe_result_t** pp_result) {
    return combine(cm, unite, values_in(form, left), values_in(form, right), pp_result);
}

qz_int32_t intersect_probe(Form form, const common_info_t& cm, const ob_probe_result_t& left,
                           const ob_probe_result_t& right, ob_probe_result_t** pp_result) {
    return combine(cm, intersect, values_in(form, left), values_in(form, right), pp_result);
}

qz_int32_t difference_probe(Form form, const common_info_t& cm, const ob_probe_result_t& left,
                            const ob_probe_result_t& right, ob_probe_result_t** pp_result) {
    return combine(cm, subtract, values_in(form, left), values_in(form, right), pp_result);
}

}  // namespace qz::expr
