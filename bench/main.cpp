// Runs a program's comparisons and prints a Markdown table row for each.

#include <cstdio>
#include <map>
#include <vector>

#include "bench/compare.h"
#include "tests/support/scratch.h"

namespace qz::bench {
namespace {

constexpr int repetitions = 5;
constexpr double seconds_per_repetition = 0.1;

// Filled by compare and read by main after the runs, so the table keeps the order of the calls.
std::vector<Comparison> comparisons;

// Times are looked up by name, so the two sides of a row need different ones. For the same reason
// no two rows may share their work text.
std::string yardstick_name(const Comparison& comparison) { return comparison.work + " (yardstick)"; }

// Keeps the best time of each benchmark: other load on the machine only ever adds to it.
struct BestTimes : benchmark::BenchmarkReporter {
    std::map<std::string, double> nanoseconds;
    bool failed = false;

    // Returning true lets the runs go ahead; nothing is printed, so the output holds table rows
    // only.
    bool ReportContext(const Context&) override { return true; }

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred) {
                fprintf(stderr, "%s: %s\n", run.benchmark_name().c_str(), run.error_message.c_str());
                failed = true;
            } else if (run.run_type == Run::RT_Iteration) {
                // Repetitions also produce means, medians and deviations as runs of their own; the
                // test above leaves them out.
                const double time = run.GetAdjustedRealTime();
                // The function name lacks the suffixes for threads, repetitions and minimum time,
                // so it equals the name given to compare. try_emplace keeps an earlier time, which
                // the next line lowers if this one is better.
                double& best = nanoseconds.try_emplace(run.run_name.function_name, time).first->second;
                best = std::min(best, time);
            }
        }
    }
};

void print_row(const Comparison& row, double ours, double yardstick) {
    const double ratio = ours / yardstick;
    printf("| %s | %s | %.1f | %.1f | %.2f | ", row.work.c_str(), row.against.c_str(), ours, yardstick, ratio);
    if (row.at_most > 0) printf("%.2f%s ", row.at_most, ratio <= row.at_most ? "" : " (missed)");
    puts("|");
}

}  // namespace

// Only registers the two sides; they run after add_comparisons has returned, so a body must not
// refer to its locals.
void compare(const Comparison& comparison) {
    const auto add = [&](const std::string& name, const Body& body) {
        auto* const benchmark = benchmark::RegisterBenchmark(name.c_str(), body);
        benchmark->Threads(comparison.threads)->MinTime(seconds_per_repetition)->Repetitions(repetitions);
        if (comparison.timed_by_body) {
            benchmark->UseManualTime();
        } else {
            // Processor time would leave out waiting for locks, disks and other threads.
            benchmark->UseRealTime();
        }
    };
    add(comparison.work, comparison.ours);
    add(yardstick_name(comparison), comparison.yardstick);
    comparisons.push_back(comparison);
}

}  // namespace qz::bench

int main(int argc, char** argv) {
    using namespace qz::bench;
    qz::test::enter_scratch_node(argv);
    benchmark::Initialize(&argc, argv);
    add_comparisons();
    BestTimes best;
    benchmark::RunSpecifiedBenchmarks(&best);
    for (const Comparison& row : comparisons) {
        // A side that was filtered out or failed has no time. Skipping the row avoids dividing by
        // the 0 that operator[] would insert.
        if (!best.nanoseconds.contains(row.work) || !best.nanoseconds.contains(yardstick_name(row))) continue;
        print_row(row, best.nanoseconds[row.work], best.nanoseconds[yardstick_name(row)]);
    }
    // Only an error changes the exit status; a missed limit is just marked in its row.
    return best.failed ? 1 : 0;
}
