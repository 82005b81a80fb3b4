// A call killed at random moments, as a crash would end it.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <functional>
#include <memory>
#include <random>
#include <system_error>

#include "common/file.h"
#include "tests/support/child.h"

namespace qz::test {

// Runs `body` `rounds` times in a child that is killed at a random moment within the time that an uninterrupted call
// takes, with `prepare` before each round and `after(round)` once the child has ended. Returns the number of children
// that the kill ended before they finished.
inline int kill_at_random_moments(int rounds, const std::function<void()>& prepare, const std::function<void()>& body,
                                  const std::function<void(int)>& after) {
    using Clock = std::chrono::steady_clock;
    int started[2];
    if (pipe(started) != 0) throw std::system_error{errno, std::generic_category(), "pipe"};
    const File reader{started[0]}, writer{started[1]};
    // The moment counts from the call's start, not from the fork.
    const auto start_child = [&] {
        auto child = std::make_unique<Child>([&] {
            static_cast<void>(write(writer.fd(), "", 1));
            body();
        });
        char byte = 0;
        static_cast<void>(read(reader.fd(), &byte, 1));
        return child;
    };

    // The middle one of a few, since a machine that is busy now and then stretches some.
    constexpr int timed_calls = 7;
    std::array<Clock::duration, timed_calls> calls{};
    for (auto& call : calls) {
        prepare();
        const auto child = start_child();
        const auto call_started = Clock::now();
        child->wait();
        call = Clock::now() - call_started;
    }
    std::ranges::nth_element(calls, calls.begin() + timed_calls / 2);
    const auto whole_call = calls[timed_calls / 2];

    std::mt19937_64 random{std::random_device{}()};
    std::uniform_int_distribution<Clock::rep> moment{0, whole_call.count()};
    int killed = 0;
    for (int round = 0; round < rounds; ++round) {
        prepare();
        const auto child = start_child();
        const auto deadline = Clock::now() + Clock::duration{moment(random)};
        while (Clock::now() < deadline) {
        }
        kill(child->pid(), SIGKILL);
        killed += child->wait() == 128 + SIGKILL;
        after(round);
    }
    return killed;
}

}  // namespace qz::test
