/*
 * Times the evaluation and the compilation of a condition against muParser, and a long IN list
 * against a plain scan. For each row both sides get their input from the same function of a
 * counter that starts at 1, so they see one sequence of values. Conditions are compiled before the
 * timed loop, except in the row that measures compiling.
 */
#include <muParser.h>

#include <algorithm>
#include <array>
#include <vector>

#include "bench/compare.h"
#include "tests/expr/condition.h"

namespace qz::bench {
namespace {

constexpr const char* condition_text = "i > 90 && u < 10 || f == 3";

// Both sides see the same values in the same order, which take the condition through each of its branches.
struct Sample {
    unsigned i, u, f;
};
// The sequence repeats after 128 steps. n = 96 gives 96, 0, 0 and holds by the first half; n = 91
// gives 91, 11, 3, fails at u < 10 and holds by f == 3; n = 4 gives 4, 4, 0 and holds by neither.
Sample sample(unsigned n) { return {n % 128, n % 16, n % 4}; }

template <class ValuesAt>
Body evaluating(const std::string& text, ValuesAt values_at) {
    return [=](benchmark::State& state) {
        const test::Condition condition{text, 0};
        unsigned n = 0, holds;
        for (auto _ : state) {
            const auto values = values_at(++n);
            if (ob_exec_expr_1(condition.block, 0, values.data(), values.size(), &holds) != 0)
                return state.SkipWithError("the evaluation failed");
            benchmark::DoNotOptimize(holds);
        }
    };
}

Body muparser(bool compiles) {
    return [=](benchmark::State& state) {
        // The parser keeps the addresses of these variables, so they are declared before it and
        // assigned anew for each evaluation.
        double i, u, f;
        mu::Parser parser;
        parser.DefineVar("i", &i), parser.DefineVar("u", &u), parser.DefineVar("f", &f);
        parser.SetExpr(condition_text);
        unsigned n = 0;
        for (auto _ : state) {
            const Sample next = sample(++n);
            i = next.i, u = next.u, f = next.f;
            // Setting the expression discards what the parser has compiled, so the next Eval
            // parses the text again. Otherwise only the first Eval does so.
            if (compiles) parser.SetExpr(condition_text);
            benchmark::DoNotOptimize(parser.Eval());
        }
    };
}

void compare_condition() {
    const auto values_at = [](unsigned n) {
        const Sample next = sample(n);
        return std::array<qz_value_t, 3>{
            {{.val_uint32 = next.i}, {.val_uint32 = next.u}, {.val_float64 = static_cast<double>(next.f)}}};
    };
    const auto compiling = [](benchmark::State& state) {
        // The condition is a temporary, so its destruction is timed along with its making.
        for (auto _ : state) test::Condition{condition_text, 0};
    };
    compare({"ob_exec_expr_1", "muParser", evaluating(condition_text, values_at), muparser(false), 1});
    compare({"ob_comp_expr_1", "muParser", compiling, muparser(true), 0.2});
}

// The values are scattered over all the ranges, and half of them fall between two.
void compare_ranges() {
    // The ranges are 0..4, 10..14 and so on up to 9990..9994. As stride shares no factor with
    // 10,000, values from 0 to 9,999 come up scattered: n = 6 gives 7514, inside 7510..7514, and n
    // = 1 gives 7919, between two ranges.
    constexpr int count = 1000, spacing = 10, width = 5, stride = 7919;
    std::vector<std::pair<int, int>> ranges;
    std::string list;
    for (int low = 0; low < count * spacing; low += spacing) {
        const int high = low + width - 1;
        ranges.emplace_back(low, high);
        list += (list.empty() ? "" : ", ") + std::to_string(low) + ".." + std::to_string(high);
    }
    const auto value_at = [](unsigned n) { return static_cast<int>(n * stride % (count * spacing)); };
    const auto values_at = [=](unsigned n) { return std::array<qz_value_t, 1>{{{.val_int32 = value_at(n)}}}; };
    const auto scanning = [=](benchmark::State& state) {
        unsigned n = 0;
        for (auto _ : state) {
            const int value = value_at(++n);
            // Stops at the first range that does not end below the value; as the ranges ascend, no
            // other can hold it. Values from 9995 up run past the last range, hence the test for
            // the end.
            const auto range = std::find_if(ranges.begin(), ranges.end(), [=](auto r) { return value <= r.second; });
            benchmark::DoNotOptimize(range != ranges.end() && range->first <= value);
        }
    };
    compare({"IN over 1,000 ranges", "a plain scan", evaluating("i IN {" + list + "}", values_at), scanning});
}

}  // namespace

void add_comparisons() {
    compare_condition();
    compare_ranges();
}

}  // namespace qz::bench
