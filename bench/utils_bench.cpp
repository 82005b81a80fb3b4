/*
 * Times setting, clearing and rendering an error and generating identifiers in bulk, each against
 * a simple operation of known cost. The error rows and asprintf use the same text and inserts, so
 * they do the same formatting. What a body needs more than once is set up before its timed loop
 * and reused.
 */
#include <chrono>
#include <vector>

#include "bench/compare.h"
#include "qz_ob.h"
#include "tests/support/node.h"

namespace qz::bench {
namespace {

// The inserts are numbered, and both sides pass "(" and 42, which gives "Unmatched ( near offset
// 42."
constexpr const char* text = "2641-015 Syntax error. Unmatched %1$s near offset %2$d.\n";
// Also the length in microseconds of the yardstick's wait, so one identifier stands against one
// microsecond.
constexpr unsigned id_count = 10'000;

void lock_and_unlock(benchmark::State& state) {
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    for (auto _ : state) {
        pthread_mutex_lock(&mutex);
        pthread_mutex_unlock(&mutex);
    }
}

// Success here is 4, the code passed in, and not 0.
void set_error(benchmark::State& state) {
    for (auto _ : state)
        if (ob_set_error_1(4, nullptr, "qz_ob.cat", 1, 16, text, "(", 42) != 4) return state.SkipWithError("not set");
}

// The error is built once and released after the loop; only making the message and releasing it
// are timed.
void render_error(benchmark::State& state) {
    ob_error_t* error = nullptr;
    ob_pkg_error_1(&error, 4, nullptr, nullptr, 0, 0, text, "(", 42);
    for (auto _ : state) {
        char* message = nullptr;
        ob_get_errmsg_1(error, &message);
        ob_rel_errmsg_1(message);
    }
    ob_rel_error_1(error);
}

void print_text(benchmark::State& state) {
    for (auto _ : state) {
        char* printed = nullptr;
        // After a failure the pointer's content is undefined, so the body returns without freeing
        // it.
        if (asprintf(&printed, text, "(", 42) < 0) return state.SkipWithError("not printed");
        free(printed);
    }
}

void generate_ids(benchmark::State& state) {
    std::vector<qz_resource_id_t> ids(id_count);
    for (auto _ : state)
        if (ob_gen_rsrc_ids_1(ids.data(), id_count) != 0) return state.SkipWithError("not generated");
}

void let_microseconds_pass(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    // Spins instead of sleeping, because a sleep may overrun by an unknown amount. One iteration
    // lasts 10 ms, so the row's limit of 3 allows 30 ms for 10,000 identifiers.
    for (auto _ : state) {
        const auto end = Clock::now() + std::chrono::microseconds{id_count};
        while (Clock::now() < end) continue;
    }
}

}  // namespace

void add_comparisons() {
    test::write_node_id(1);
    test::write_current_cluster({});
    compare({"ob_set_no_error_1 on a clear thread", "a free mutex, taken and left", repeat([] { ob_set_no_error_1(); }),
             lock_and_unlock});
    compare({"ob_set_error_1 with two inserts", "asprintf", set_error, print_text, 3});
    compare({"ob_get_errmsg_1 with two inserts, no catalog", "asprintf", render_error, print_text});
    compare({"10,000 resource identifiers in one call", "1 microsecond each", generate_ids, let_microseconds_pass, 3});
}

}  // namespace qz::bench
