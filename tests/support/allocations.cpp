/*
 * Replaces malloc, calloc and realloc, counts the calls of each thread, and makes the one whose
 * number was chosen return null with ENOMEM.
 */
#include "tests/support/allocations.h"

#include <cerrno>
#include <cstdlib>

#if QZ_SANITIZED
#define REAL(name) __interceptor_##name
#else
#define REAL(name) __libc_##name
#endif

extern "C" {
void* REAL(malloc)(size_t) noexcept;
void* REAL(calloc)(size_t, size_t) noexcept;
void* REAL(realloc)(void*, size_t) noexcept;
}

namespace {

thread_local size_t asked_for;
thread_local size_t failing_number;

// Counting comes before comparing, so a chosen 2 fails the second call and lets the third through.
bool granted() {
    if (++asked_for != failing_number) return true;
    errno = ENOMEM;
    return false;
}

}  // namespace

void qz::test::watch_allocations(size_t failing) {
    asked_for = 0;
    failing_number = failing;
}

size_t qz::test::stop_watching_allocations() {
    failing_number = 0;
    return asked_for;
}

void* malloc(size_t size) noexcept { return granted() ? REAL(malloc)(size) : nullptr; }
void* calloc(size_t count, size_t size) noexcept { return granted() ? REAL(calloc)(count, size) : nullptr; }
// A refused call leaves the old block allocated and unchanged.
void* realloc(void* block, size_t size) noexcept { return granted() ? REAL(realloc)(block, size) : nullptr; }
