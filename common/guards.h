// Scope guards. Thread cancellation unwinds the stack, so each of them also serves as a clean-up handler.
#pragma once

#include <pthread.h>

#include <cerrno>
#include <utility>

// <assert.h> hides this declaration under NDEBUG.
extern "C" void __assert_fail(const char*, const char*, unsigned int, const char*) noexcept __attribute__((noreturn));

namespace qz {

// Stops the process, in every build, when a call that no input can make fail has failed.
inline void must_succeed(int rc, const char* file = __builtin_FILE(), unsigned line = __builtin_LINE(),
                         const char* function = __builtin_FUNCTION()) {
    if (rc != 0) [[unlikely]]
        __assert_fail("rc == 0", file, line, function);
}

// Holds a mutex.
class Lock {
public:
    explicit Lock(pthread_mutex_t& mutex) : mutex_{mutex} { must_succeed(pthread_mutex_lock(&mutex_)); }
    Lock(const Lock&) = delete;
    ~Lock() { must_succeed(pthread_mutex_unlock(&mutex_)); }

private:
    pthread_mutex_t& mutex_;
};

// Gives the calling thread a cancellation state and puts the former one back.
class CancelState {
public:
    explicit CancelState(int state) { must_succeed(pthread_setcancelstate(state, &former_)); }
    CancelState(const CancelState&) = delete;
    ~CancelState() noexcept(false) { must_succeed(pthread_setcancelstate(former_, nullptr)); }

    int former() const { return former_; }

private:
    int former_ = PTHREAD_CANCEL_ENABLE;
};

// Defers cancellation to the first cancellation point after the scope.
[[nodiscard]] inline CancelState without_cancellation() { return CancelState{PTHREAD_CANCEL_DISABLE}; }

// Runs an action when the scope is left, however it is left, unless dismissed.
template <class Action>
class OnExit {
public:
    explicit OnExit(Action action) : action_{std::move(action)} {}
    OnExit(const OnExit&) = delete;
    ~OnExit() noexcept(false) {
        if (armed_) action_();
    }

    void dismiss() { armed_ = false; }

private:
    Action action_;
    bool armed_ = true;
};

// Keeps errno across clean-up work.
class KeepErrno {
public:
    KeepErrno() = default;
    KeepErrno(const KeepErrno&) = delete;
    ~KeepErrno() { errno = kept_; }

private:
    int kept_ = errno;
};

}  // namespace qz
