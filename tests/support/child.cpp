#include "tests/support/child.h"

#include <gtest/gtest.h>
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

namespace {

// Whether the process ends by itself within a second. It is left to be waited for.
bool ends_in_time(const Child& child) {
    return eventually(
        [&] {
            siginfo_t info{};
            return waitid(P_PID, child.pid(), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == child.pid();
        },
        std::chrono::seconds{1});
}

}  // namespace

void fork_during_first_call(int processes, const std::function<void()>& first, const std::function<void()>& then) {
#if defined(__SANITIZE_THREAD__)
    // Its pthread_once keeps a child forked during the once-routine waiting for it for ever, where the system library's
    // lets the child run the routine itself.
    GTEST_SKIP() << "the thread sanitizer's pthread_once does not serve a forked child";
#elif defined(__SANITIZE_ADDRESS__)
    // Its allocator takes no care of a fork: a child forked while another thread allocates can wait for ever for the
    // allocator's lock.
    GTEST_SKIP() << "the address sanitizer's allocator does not serve a child forked during an allocation";
#endif
    const auto fork_meanwhile = [&] {
        std::atomic<int> forks = 0;
        std::atomic<bool> done = false;
        race(2, [&](int thread) {
            if (thread == 0) {
                // Once the forks follow each other, so that the call's first lock is taken while one is under way.
                while (forks == 0) continue;
                first();
                done = true;
                return;
            }
            // Waited for by the thread that forked them, whose end would kill them.
            std::list<Child> children;
            while (!done) {
                children.emplace_back(then);
                ++forks;
            }
            for (Child& child : children) {
                ASSERT_TRUE(ends_in_time(child));
                EXPECT_EQ(child.wait(), 0);
            }
        });
    };
    for (int process = 0; process < processes; ++process)
        ASSERT_EQ(in_child(fork_meanwhile), 0) << "in process " << process;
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
