/*
 * Chooses and runs the comparisons of operands that may be lists. The three entry points read the
 * kinds of both nodes and call through the table in expr_funcs_t, except that two single values
 * are compared directly. The op_ functions take their operands as Values: those for arrays test
 * element by element with an equality picked for the pair of types, while those for range lists
 * work on pairs of bounds, by cursor or ordered lookup, or hand over to an array function.
 */
#include "utils/expr/evaluate/list_operators.h"

#include "utils/expr/evaluate/scalar_operators.h"
#include "utils/expr/lists/ranges.h"

namespace qz::expr {
namespace {

using Slot = expr_funcs_t::Test expr_funcs_t::*;

struct SymmetricTest {
    Slot sa, sr, aa, ar, rr;
};

bool apply(const SymmetricTest& test, const expr_funcs_t& funcs, const Node& left, const Node& right) {
    const bool is_in_order = kind_of(left) <= kind_of(right);
    const Node &first = is_in_order ? left : right, &second = is_in_order ? right : left;
    // Two single values have a value in common just when they are equal, so contains-any ends here
    // as well.
    if (kind_of(second) == Kind::scalar) return op_eq_ss(first, second);
    const bool to_array = kind_of(second) == Kind::array;
    const Slot slot = kind_of(first) == Kind::scalar  ? (to_array ? test.sa : test.sr)
                      : kind_of(first) == Kind::array ? (to_array ? test.aa : test.ar)
                                                      : test.rr;
    return (funcs.*slot)(first, second);
}

template <class Action>
bool in_common_element_type(const Values& left, const Values& right, Action action) {
    return with_number_type(arith_casts(left.type, right.type), action);
}

// Where adding 1 no longer changes a floating value, the next one that there is takes its place.
template <class T>
T successor(T value) {
    if constexpr (std::is_floating_point_v<T>)
        return std::max(value + 1, std::nextafter(value, std::numeric_limits<T>::infinity()));
    return value + 1;
}

template <class T>
bool has_more_values(Range<T> range, size_t count) {
    using Width = std::conditional_t<std::is_integral_v<T>, WideInteger, double>;
    // The difference is taken in Width because that of two 64-bit bounds may not fit T. The pair 1
    // to 5 has a width of 4 and holds five values: more than 4, but not more than 5.
    return count == 0 || Width{range.high} - Width{range.low} >= static_cast<Width>(count);
}

// Whether a test holds for every value of a range list, in order; but false at once for a pair wider than `most`.
template <class Test>
bool all_in_sequence(const Values& ranges, size_t most, Test test) {
    return with_number_type(ranges.type, [&]<class T>(T) {
        for (RangeCursor<T> range{ranges}; range; range.advance()) {
            if (has_more_values(*range, most)) return false;
            // The bound is checked after the test and before the step, so the high value is tested
            // too, and an integer pair that ends at its type's maximum stops before the addition
            // could overflow.
            for (T value = range->low;; value = successor(value)) {
                if (!test(&value)) return false;
                if (value >= range->high) break;
            }
        }
        return true;
    });
}

// Calls the action with a test of whether a value of the given type equals some element of the array.
template <class Action>
bool with_array_lookup(const Values& array, qz_data_type_t type, Action action) {
    // The equality is resolved once for the two types, not once per element. The test refers to
    // locals of this call, so the action must not keep it.
    return with_equality(type, array.type, [&](auto equal) {
        return action(
            [&](const void* value) { return array.any([&](const void* each) { return equal(value, each); }); });
    });
}

// The same for lying in some pair of a range list.
template <class Action>
bool with_range_lookup(const Values& ranges, qz_data_type_t type, Action action) {
    return with_number_type(arith_casts(ranges.type, type), [&]<class T>(T) {
        const OrderedRanges<T> ordered{ranges};
        return action([&](const void* value) { return ordered.contains(load_as<T>(type, value)); });
    });
}

}  // namespace

bool operands_equal(const expr_funcs_t& funcs, const Node& left, const Node& right) {
    using F = expr_funcs_t;
    return apply({&F::op_eq_sa, &F::op_eq_sr, &F::op_eq_aa, &F::op_eq_ar, &F::op_eq_rr}, funcs, left, right);
}

bool contains_any(const expr_funcs_t& funcs, const Node& left, const Node& right) {
    using F = expr_funcs_t;
    return apply({&F::op_cany_sa, &F::op_cany_sr, &F::op_cany_aa, &F::op_cany_ar, &F::op_cany_rr}, funcs, left, right);
}

bool contains_all(const expr_funcs_t& funcs, const Node& left, const Node& right) {
    // This test is not symmetric, so apply cannot serve it in general. A single value on the left
    // is taken to contain the right operand only when both are equal.
    if (kind_of(left) == Kind::scalar) return operands_equal(funcs, left, right);
    // To contain all of a single value is to contain any of it, and contains_any may swap the
    // operands.
    if (kind_of(right) == Kind::scalar) return contains_any(funcs, left, right);
    const bool of_array = kind_of(right) == Kind::array;
    if (kind_of(left) == Kind::array) return (of_array ? funcs.op_call_aa : funcs.op_call_ar)(left, right);
    return (of_array ? funcs.op_call_ra : funcs.op_call_rr)(left, right);
}

bool op_eq_aa(const Values& left, const Values& right) {
    // The sizes are compared first, which keeps right[index++] within bounds while the left
    // elements are visited.
    return left.size() == right.size() && with_equality(left.type, right.type, [&](auto equal) {
               size_t index = 0;
               return left.all([&](const void* value) { return equal(value, right[index++]); });
           });
}

// A single pair has two bounds. Read as an array, both must equal the scalar: 5 equals the pair 5
// to 5, but not 5 to 6.
bool op_eq_sr(const Values& scalar, const Values& ranges) { return ranges.size() == 2 && op_call_aa(scalar, ranges); }

bool op_eq_ar(const Values& array, const Values& ranges) {
    size_t index = 0;
    const auto comes_next = [&](const void* value) {
        return index < array.size() && values_equal(array.type, array[index++], ranges.type, value);
    };
    // SIZE_MAX sets no practical limit, as comes_next fails once the array is used up. The final
    // check rejects an array with elements left over.
    return all_in_sequence(ranges, SIZE_MAX, comes_next) && index == array.size();
}

bool op_eq_rr(const Values& left, const Values& right) {
    return in_common_element_type(left, right, [&]<class T>(T) {
        // The values of a reordered list do not ascend in T, while those of the other list do.
        if (OrderedRanges<T>{left}.is_reordered() || OrderedRanges<T>{right}.is_reordered()) return false;
        RangeCursor<T> a{left}, b{right};
        // Both cursors move in step and stop at the first difference. If one list is merely the
        // beginning of the other, one cursor still has a pair and the result is false.
        for (; a && b && *a == *b; a.advance()) b.advance();
        return !a && !b;
    });
}

bool op_cany_aa(const Values& left, const Values& right) {
    return with_array_lookup(right, left.type, [&](auto is_held) { return left.any(is_held); });
}

bool op_cany_ar(const Values& array, const Values& ranges) {
    return with_range_lookup(ranges, array.type, [&](auto is_held) { return array.any(is_held); });
}

bool op_cany_rr(const Values& left, const Values& right) {
    return in_common_element_type(
        left, right, [&]<class T>(T) { return !for_each_overlap<T>(left, right, [](Range<T>) { return false; }); });
}

// Duplicates do not count, so {1, 2} contains all of {1, 1, 1}.
bool op_call_aa(const Values& left, const Values& right) {
    return with_array_lookup(left, right.type, [&](auto is_held) { return right.all(is_held); });
}

bool op_call_ra(const Values& ranges, const Values& array) {
    return with_range_lookup(ranges, array.type, [&](auto is_held) { return array.all(is_held); });
}

bool op_call_ar(const Values& array, const Values& ranges) {
    // A pair with more values than the array has elements cannot be covered, so 1 to 5 fails
    // against three elements without a walk. This also keeps a huge pair from being stepped
    // through.
    return all_in_sequence(ranges, array.size(), [&](const void* value) {
        return op_cany_aa({ranges.form, Kind::scalar, ranges.type, value}, array);
    });
}

// Holder pairs that end before the held pair does are passed over for good, which relies on both
// cursors ascending. With 1 to 5 and 10 to 20 on the left, 12 to 15 skips the first pair and fits
// the second, while 4 to 11 fails because 10 is above 4.
bool op_call_rr(const Values& left, const Values& right) {
    return in_common_element_type(left, right, [&]<class T>(T) {
        RangeCursor<T> holder{left};
        for (RangeCursor<T> held{right}; held; held.advance()) {
            while (holder && holder->high < held->high) holder.advance();
            if (!holder || holder->low > held->low) return false;
        }
        return true;
    });
}

}  // namespace qz::expr
