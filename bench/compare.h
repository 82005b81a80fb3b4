// Speed is stated as a ratio to a yardstick measured in the same run.
#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <string>

namespace qz::bench {

using Body = std::function<void(benchmark::State&)>;

// Runs work() for each iteration.
template <class Work>
Body repeat(Work work) {
    return [work](benchmark::State& state) {
        for (auto _ : state) work();
    };
}

// The same, and fails the benchmark unless it returns 0.
template <class Work>
Body checked(Work work) {
    return [work](benchmark::State& state) {
        for (auto _ : state) {
            if (work() != 0) return state.SkipWithError("the call failed");
        }
    };
}

// One row of the table: the time of an iteration of `ours` divided by that of `yardstick`.
struct Comparison {
    std::string work;
    std::string against;  // what the yardstick is
    Body ours;
    Body yardstick;
    double at_most = 0;  // the ratio to reach; 0 when it is only reported
    int threads = 1;
    bool timed_by_body = false;  // each iteration gives its own time with SetIterationTime
};

void compare(const Comparison& comparison);

// Each benchmark program defines this. It runs on a scratch node and calls compare for each row.
void add_comparisons();

}  // namespace qz::bench
