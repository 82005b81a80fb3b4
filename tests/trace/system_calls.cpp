/*
 * Installs seccomp filters that decide the fate of the calling thread's later system calls. Each
 * entry point builds its rules in a local array, which the kernel copies. A jump's last two
 * numbers are the rules to skip when its test holds and when it fails.
 */
#include "tests/trace/system_calls.h"

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>

#include <bit>
#include <cstddef>
#include <span>
#include <stdexcept>

namespace qz::test {
namespace {

void install(std::span<sock_filter> rules) {
    const sock_fprog filter{static_cast<unsigned short>(rules.size()), rules.data()};
    // The kernel refuses a filter from an unprivileged process that has not set this flag first.
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) != 0) {
        throw std::runtime_error{"system calls cannot be filtered"};
    }
}

}  // namespace

void make_fail(const FailingCall& call) {
    // BPF loads 32 bits at a time, so the half of the 64-bit argument to compare depends on the
    // byte order.
    constexpr uint32_t low_word = std::endian::native == std::endian::little ? 0 : sizeof(uint32_t);
    // Another call number skips four rules and lands on the last one, which allows it; so does an
    // argument outside the range.
    sock_filter rules[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, call.number, 0, 4),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[3]) + low_word),
        BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, call.lowest, 0, 2),
        BPF_JUMP(BPF_JMP | BPF_JGT | BPF_K, call.highest, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | call.error),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    install(rules);
}

void forbid_system_calls() {
    sock_filter rules[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_exit_group, 2, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_clock_gettime, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    install(rules);
}

}  // namespace qz::test
