#include "tests/support/child.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include <atomic>
#include <csignal>
#include <latch>
#include <list>
#include <thread>

#include "common/file.h"
#include "tests/support/scratch.h"

#ifdef __SANITIZE_ADDRESS__
#include <dlfcn.h>
#include <sanitizer/asan_interface.h>
#include <unwind.h>

// A cancellation leaves the red zones of the unwound frames poisoned, and the sanitizer clears them only after the
// first destructors have run on that same stack. The unwinder asks this routine before it runs any.
extern "C" _Unwind_Reason_Code __gxx_personality_v0(int version, _Unwind_Action actions, _Unwind_Exception_Class kind,
                                                    _Unwind_Exception* exception, _Unwind_Context* context) {
    static const auto real = reinterpret_cast<_Unwind_Personality_Fn>(dlsym(RTLD_NEXT, __func__));
    if (actions & _UA_FORCE_UNWIND) __asan_handle_no_return();
    return real(version, actions, kind, exception, context);
}

// The clearing first calls this function, whose own checked version would report a variable of the sanitizer's that
// happens to lie in such a red zone.
extern "C" [[gnu::no_sanitize_address]] int sigaltstack(const stack_t* next, stack_t* former) noexcept {
    return static_cast<int>(syscall(SYS_sigaltstack, next, former));
}
#endif

namespace qz::test {

Child::Child(const std::function<void()>& body) {
    fflush(nullptr);
    pid_ = fork();
    if (pid_ < 0) throw std::system_error{errno, std::generic_category(), "fork"};
    if (pid_ > 0) return;
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    EXPECT_NO_THROW(body());
    fflush(nullptr);
    _exit(testing::Test::HasFailure() ? 1 : 0);
}

Child::~Child() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    wait();
}

int Child::wait() {
    int status = 0;
    EXPECT_EQ(despite_signals([&] { return waitpid(pid_, &status, 0); }), pid_);
    pid_ = 0;
    return exit_status(status);
}

std::optional<int> Child::wait_until(std::chrono::steady_clock::time_point deadline) {
    for (int status = 0;; std::this_thread::sleep_for(std::chrono::milliseconds{1})) {
        const pid_t ended = despite_signals([&] { return waitpid(pid_, &status, WNOHANG); });
        EXPECT_NE(ended, -1);
        if (ended == pid_ || ended == -1) {
            pid_ = 0;
            return exit_status(status);
        }
        if (std::chrono::steady_clock::now() > deadline) break;
    }
    kill(pid_, SIGKILL);
    wait();
    return std::nullopt;
}

int in_child_at_most(unsigned seconds, const std::function<void()>& body) {
    Child child{body};
    return child.wait_until(std::chrono::steady_clock::now() + std::chrono::seconds{seconds}).value_or(128 + SIGKILL);
}

int hung_children(int children, const std::function<void()>& then, const std::function<void()>& meanwhile) {
    std::list<Child> forked;
    {
        std::atomic<int> calls = 0;
        std::atomic<bool> forking = true;
        const std::jthread other{[&] {
            for (; meanwhile && forking; ++calls) meanwhile();
        }};
        while (meanwhile && calls == 0) continue;
        for (int child = 0; child < children; ++child) {
            // Otherwise the locks that each fork takes could keep the other thread from running at all.
            if (meanwhile) std::this_thread::sleep_for(std::chrono::microseconds{100});
            forked.emplace_back(then);
        }
        forking = false;
    }
    const auto deadline = std::chrono::steady_clock::now() + child_patience;
    int hung = 0;
    for (Child& child : forked) {
        const std::optional<int> status = child.wait_until(deadline);
        if (!status) {
            ++hung;
        } else {
            EXPECT_EQ(*status, 0);
        }
    }
    return hung;
}

void race(int count, const std::function<void(int)>& body) {
    std::latch start{count};
    std::vector<std::jthread> threads;
    for (int i = 0; i < count; ++i) {
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            body(i);
        });
    }
}

void race_in_processes(int processes, int threads, const std::function<void(int)>& body) {
    std::list<Child> children;
    for (int process = 0; process < processes; ++process)
        children.emplace_back([&] { race(threads, [&](int thread) { body(process * threads + thread); }); });
    for (Child& child : children) EXPECT_EQ(child.wait(), 0);
}

void fork_during_first_calls(int rounds, int children, const std::vector<std::function<void()>>& first,
                             const std::function<void()>& then) {
#if defined(__SANITIZE_THREAD__)
    // Its pthread_once keeps a child forked during a once-routine waiting for ever, where the system library's lets the
    // child run the routine itself. The first calls of message security run two.
    GTEST_SKIP() << "the thread sanitizer's pthread_once does not serve a forked child";
#elif defined(__SANITIZE_ADDRESS__)
    // It keeps the stack of each new allocation under a lock of its own, which it does not hold across a fork: a child
    // forked while a first call allocates can wait for that lock for ever.
    GTEST_SKIP() << "the address sanitizer's record of allocations does not serve a forked child";
#endif
    // Counted by the rounds, each a process of its own.
    void* const shared =
        mmap(nullptr, sizeof(std::atomic<int>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(shared, MAP_FAILED);
    const OnExit unmap{[&] { munmap(shared, sizeof(std::atomic<int>)); }};
    auto& hung = *new (shared) std::atomic<int>{0};
    const auto round = [&] {
        std::atomic<bool> forking = false;
        std::vector<std::jthread> callers;
        for (const auto& call : first) {
            callers.emplace_back([&] {
                while (!forking) continue;
                call();
            });
        }
        forking = true;
        hung += hung_children(children, then);
    };
    // Timed here too: a round whose own fork never returns, waiting in a handler for a lock, forks no more children.
    constexpr unsigned round_patience = 30;
    for (int process = 0; process < rounds && !testing::Test::HasFailure(); ++process)
        EXPECT_EQ(in_child_at_most(round_patience, round), 0) << "in round " << process;
    EXPECT_EQ(hung, 0) << hung << " of " << rounds * children << " children did not end within "
                       << child_patience.count() << " s";
}

bool cancel_thread(const std::function<void()>& body, const std::function<void()>& ready) {
    const auto run = [](void* work) -> void* {
        (*static_cast<const std::function<void()>*>(work))();
        return nullptr;
    };
    pthread_t thread;
    must_succeed(pthread_create(&thread, nullptr, run, const_cast<std::function<void()>*>(&body)));
    ready();
    pthread_cancel(thread);
    void* result = nullptr;
    must_succeed(pthread_join(thread, &result));
    return result == PTHREAD_CANCELED;
}

bool eventually(const std::function<bool()>& condition, std::chrono::seconds patience) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds{1});
    }
    return true;
}

}  // namespace qz::test
