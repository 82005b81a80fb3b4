/*
 * Builds a table of routines at compile time, one for each relation and pair of number types.
 * find_comparison packs an operator and two types into an index, and compare unpacks the same
 * index to fix its relation and types. Both sides must agree on the order of the relations and on
 * the ranks.
 */
#include "utils/expr/evaluate/comparisons.h"

#include <functional>
#include <tuple>

#include "utils/expr/numbers.h"

namespace qz::expr {
namespace {

constexpr std::less op_lt;
constexpr std::greater op_gt;
constexpr std::less_equal op_le;
constexpr std::greater_equal op_ge;

// Position links each operator to the function object in the next line, so both lists must keep
// one order.
constexpr std::array<operators_t, relation_count> relation_operators{OP_LT, OP_GT, OP_LE, OP_GE, OP_EQ, OP_NE};
constexpr std::tuple relations{op_lt, op_gt, op_le, op_ge, std::equal_to{}, std::not_equal_to{}};

// Two numbers meet in the type of the higher rank.
template <size_t rank>
using Number =
    std::tuple_element_t<rank,
                         std::tuple<qz_int32_t, qz_uint32_t, qz_int64_t, qz_uint64_t, qz_float32_t, qz_float64_t>>;

constexpr size_t rank_of(qz_data_type_t type) { return type - QZ_INT32; }

// The digits of an index are the relation, the rank of the left type and the rank of the right one.
template <size_t index>
bool compare(const void* a, const void* b) {
    constexpr auto relation = std::get<index / number_type_count / number_type_count>(relations);
    constexpr size_t left = index / number_type_count % number_type_count, right = index % number_type_count;
    using Common = Number<std::max(left, right)>;
    // A QZ_INT32 of -1 meets a QZ_UINT32 as 4294967295, so it is not less than 1.
    return relation(static_cast<Common>(load<Number<left>>(a)), static_cast<Common>(load<Number<right>>(b)));
}

template <size_t... index>
constexpr auto routines(std::index_sequence<index...>) {
    return std::array{&compare<index>...};
}

}  // namespace

constinit decltype(comparisons) comparisons = routines(std::make_index_sequence<comparisons.size()>{});

std::optional<qz_uint16_t> find_comparison(operators_t op, qz_data_type_t left, qz_data_type_t right) {
    const size_t relation =
        std::find(relation_operators.begin(), relation_operators.end(), op) - relation_operators.begin();
    if (relation == relation_count || !is_numeric(left) || !is_numeric(right)) return std::nullopt;
    // OP_LE has position 2; with ranks 2 and 1 the index is (2 * 6 + 2) * 6 + 1 = 85, which
    // compare splits into 2, 2 and 1 again.
    return static_cast<qz_uint16_t>((relation * number_type_count + rank_of(left)) * number_type_count +
                                    rank_of(right));
}

}  // namespace qz::expr
