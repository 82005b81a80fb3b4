#include <muParser.h>

#include "bench/compare.h"
#include "tests/expr/condition.h"

void qz::bench::add_comparisons() {
    static constexpr const char* text = "i > 90 && u < 10 || f == 3";
    const auto ours = [](benchmark::State& state) {
        const test::Condition condition{text, 0};
        unsigned n = 0, holds;
        for (auto _ : state) {
            const qz_value_t values[] = {
                {.val_uint32 = ++n % 128}, {.val_uint32 = n % 16}, {.val_float64 = 1.0 * (n % 4)}};
            ob_exec_expr_1(condition.block, 0, values, 3, &holds);
        }
    };
    const auto yardstick = [](bool compiles) {
        return [=](benchmark::State& state) {
            double i, u, f;
            mu::Parser parser;
            parser.DefineVar("i", &i), parser.DefineVar("u", &u), parser.DefineVar("f", &f);
            parser.SetExpr(text);
            unsigned n = 0;
            for (auto _ : state) {
                i = ++n % 128, u = n % 16, f = n % 4;
                if (compiles) parser.SetExpr(text);
                parser.Eval();
            }
        };
    };
    const auto compiling = [](benchmark::State& state) {
        for (auto _ : state) test::Condition{text, 0};
    };
    compare({"ob_exec_expr_1", "muParser", ours, yardstick(false), 1});
    compare({"ob_comp_expr_1", "muParser", compiling, yardstick(true), 0.2});
}
