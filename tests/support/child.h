// Further processes and threads within a test.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace qz::test {

// A forked process that runs `body`; a failed expectation there gives exit status 1.
// One that nobody waited for is killed.
class Child {
public:
    explicit Child(const std::function<void()>& body);
    Child(const Child&) = delete;
    ~Child();

    pid_t pid() const { return pid_; }
    // The exit status, or 128 plus the signal.
    int wait();
    // The same, or nothing for a child still running at `deadline`, which is then killed. Timed here, it also catches
    // a child that never returned from fork, where an alarm of its own is not yet set.
    std::optional<int> wait_until(std::chrono::steady_clock::time_point deadline);

private:
    pid_t pid_;
};

// For state that is set once per process: runs `body` in a child and returns its status.
[[nodiscard]] inline int in_child(const std::function<void()>& body) { return Child{body}.wait(); }

// The same for a body that might never return: a child still running after `seconds` is killed, and its status is
// then 128 plus SIGKILL.
[[nodiscard]] int in_child_at_most(unsigned seconds, const std::function<void()>& body);

// How long a child that runs a few calls may take before it counts as hung.
constexpr std::chrono::seconds child_patience{3};

// Forks `children` children one after another, each of which runs `then`, and returns how many did not end within
// `child_patience` after the last fork. The others must end with status 0. Where `meanwhile` is given, another thread
// makes that call over and over, from before the first fork until the last, and runs on between two forks.
[[nodiscard]] int hung_children(int children, const std::function<void()>& then,
                                const std::function<void()>& meanwhile = {});

// In each of `rounds` fresh processes, one thread for each of `first` makes that call, the process's first of its kind,
// while the process forks `children` children one after another, from just before those calls, that each run `then`.
// Fails when a child fails, or does not end by itself: it then says how many of all did not. A round that does not end,
// stuck in its own fork, fails too. Skipped under the sanitizers, whose own once-routines and locks do not serve such a
// child.
void fork_during_first_calls(int rounds, int children, const std::vector<std::function<void()>>& first,
                             const std::function<void()>& then);

// Runs body(0) to body(count - 1) on threads that start together, and waits for them.
void race(int count, const std::function<void(int)>& body);

// The same in that many child processes at once. Every thread has a number of its own, counted from 0.
void race_in_processes(int processes, int threads, const std::function<void(int)>& body);

// Runs `body` on a thread, cancels that once `ready` has returned, and says whether it ended by the cancellation.
[[nodiscard]] bool cancel_thread(const std::function<void()>& body, const std::function<void()>& ready);

// Polls a condition; false when it has not come true in time.
[[nodiscard]] bool eventually(const std::function<bool()>& condition,
                              std::chrono::seconds patience = std::chrono::seconds{30});

}  // namespace qz::test
