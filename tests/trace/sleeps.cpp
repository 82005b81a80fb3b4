/*
 * Defines a usleep that takes the place of the library's, so that a test can count the writer's
 * sleeps and act during them without waiting. The hook belongs to one thread, and where none is
 * set, usleep really sleeps through nanosleep.
 */
#include "tests/trace/sleeps.h"

#include <ctime>

#include "common/guards.h"

namespace {

thread_local std::function<void(useconds_t)> instead_of_sleeping;

}  // namespace

extern "C" int usleep(useconds_t microseconds) {
    if (instead_of_sleeping) return instead_of_sleeping(microseconds), 0;
    const timespec time{microseconds / 1'000'000, microseconds % 1'000'000 * 1000};
    return nanosleep(&time, nullptr);
}

std::vector<useconds_t> qz::test::sleeps_of(const std::function<void()>& work,
                                            const std::function<void(size_t)>& meanwhile) {
    std::vector<useconds_t> sleeps;
    instead_of_sleeping = [&](useconds_t microseconds) {
        sleeps.push_back(microseconds);
        if (meanwhile) meanwhile(sleeps.size());
    };
    // The hook refers to locals of this function, so it must be cleared before they go, even if
    // the work throws.
    const OnExit restore{[] { instead_of_sleeping = nullptr; }};
    work();
    return sleeps;
}
