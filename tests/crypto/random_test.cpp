/*
 * Checks the true and the pseudo random generator by replacing what they draw on. This program
 * defines clock and getrandom itself, and both pass on to a scripted function if one is set. With
 * known samples and kernel bytes the tests can work out the pool, the entropy estimate and the
 * output stream by themselves. Other tests use the real sources and check that results differ, or
 * read the fields of the state to see when a generator seeds itself or draws fresh bytes.
 */
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/syscall.h>

#include <csignal>
#include <set>

#include "tests/crypto/support.h"
#include "tests/support/child.h"

namespace {

// Stand-ins for the two sources; the real ones answer while these are empty.
std::function<clock_t()> fake_clock;
std::function<ssize_t(void*, size_t)> fake_kernel;

}  // namespace

extern "C" clock_t clock() noexcept {
    if (fake_clock) return fake_clock();
    timespec now{};
    // Reads the processor time through another function, because a call to clock would come
    // straight back here.
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec * CLOCKS_PER_SEC + now.tv_nsec / 1000;
}

extern "C" ssize_t getrandom(void* into, size_t size, unsigned flags) {
    // The direct system call avoids calling this very function again.
    return fake_kernel ? fake_kernel(into, size) : syscall(SYS_getrandom, into, size, flags);
}

namespace qz::test {
namespace {

static_assert(sizeof(Zelk_trng_t) == 336 && sizeof(Zelk_prng_t) == 384);

std::string true_random(Zelk_trng_t& state, size_t size) {
    std::string bytes(size, 0);
    Zelk_trng(&state, bytes.data(), size);
    return bytes;
}

std::string pseudo_random(Zelk_prng_t& state, size_t size) {
    std::string bytes(size, 0);
    Zelk_prng(&state, bytes.data(), size);
    return bytes;
}

std::string md5(const void* data, size_t size) {
    std::string digest(ZELK_MD5_DIGEST_SIZE, 0);
    Zelk_md5(nullptr, data, size, raw(digest));
    return digest;
}

// Makes the clock yield these samples over and over.
void script_samples(const std::vector<int>& samples) {
    // A sample is the number of further readings that equal the first, before the clock moves on:
    // 3 becomes the readings 1 1 1 1 2, and 0 becomes 1 2.
    std::vector<clock_t> readings;
    for (const int repeats : samples) {
        readings.insert(readings.end(), 1 + repeats, 1);
        readings.push_back(2);
    }
    fake_clock = [readings, next = size_t{0}]() mutable { return readings[next++ % readings.size()]; };
}

TEST(TrueRandom, PoolIsTheSampleDigestCombinedWithKernelBytes) {
    script_samples({3, 0, 5, 6, 1, 7});
    // The first two calls fail as if a signal had interrupted them, so the pool is right only if
    // the generator tries again.
    fake_kernel = [interruptions = 2](void* into, size_t size) mutable -> ssize_t {
        errno = EINTR;
        return interruptions-- > 0 ? -1 : counting(size, 1).copy(static_cast<char*>(into), size);
    };
    Zelk_trng_t state{};
    true_random(state, 0);
    EXPECT_EQ(state.nsam, 64U);
    // The order matters, since the pool is handed out from its end: the first call gets the last 3
    // bytes and the second the 5 before them.
    const std::string last = true_random(state, 3), first = true_random(state, 5);

    // 0 is retaken, 6 counts as 5 and the first sample not at all. That makes 121.7 bits in 64 samples.
    EXPECT_EQ(std::vector(state.syms, state.syms + 8), (std::vector<uint32_t>{0, 13, 0, 12, 0, 26, 0, 12}));
    EXPECT_EQ(state.nsam, 50U);
    // Samples are stored two to a byte from byte 255 down, the earlier one in the high half. The
    // run 3 5 6 1 7 3 5 6 1 7 therefore reads 17 56 73 61 35. The 6 is stored as it is, though it
    // is counted as 5.
    EXPECT_EQ(to_hex(state.sbuf + 251, 5), "1756736135");
    const std::string digest = md5(state.sbuf, sizeof state.sbuf);
    std::string pool = counting(8, 1);
    // The 16 bytes of the digest are folded onto the 8 of the pool, so two of them meet in each
    // kernel byte.
    for (size_t i = 0; i < digest.size(); ++i) pool[i % 8] ^= digest[i];
    EXPECT_EQ(first + last, pool);
    EXPECT_EQ(state.bytes, 0U);
}

TEST(TrueRandom, PoorEstimateRaisesTheSampleCount) {
    const struct {
        uint32_t before;
        uint32_t learned;
    } cases[] = {
        {64, 4243},  // 63 equal samples of 64 make 1.449 bits
        {1, 1138},   // one makes nothing; after 32 more, 31 of 33 make 2.790 bits
    };
    for (const auto& c : cases) {
        script_samples({1});
        Zelk_trng_t state{.nsam = c.before};
        true_random(state, 1);
        EXPECT_EQ(state.nsam, c.learned);
    }
}

TEST(TrueRandom, AnyClockGivesFreshBytesInBoundedTime) {
    std::set<std::string> seen;
    for (const int calls_per_tick : {1, 2, 3, 40, 1000000}) {
        for (int run = 0; run < 10; ++run) {
            int calls = 0;
            // Each run restarts at 0 and so sees the same readings as the others at that rate.
            // Bytes that still differ cannot come from the clock alone. At 1000000 calls per tick
            // the clock stands still, and the bound on calls shows that sampling gives up.
            fake_clock = [&] { return calls++ / calls_per_tick; };
            Zelk_trng_t state{};
            EXPECT_TRUE(seen.insert(true_random(state, 8)).second);
            EXPECT_LE(calls, 500);
        }
    }
    // The lambda refers to variables of the loops, which are gone by now, so it must not be called
    // again.
    fake_clock = nullptr;
}

TEST(TrueRandom, FallsBackOnTheDeviceAndStopsWithoutIt) {
    script_samples({1});
    fake_kernel = [](void*, size_t) { return errno = ENOSYS, -1; };
    Zelk_trng_t one{}, other{};
    EXPECT_NE(true_random(one, 8), true_random(other, 8));

    // With no descriptors left the device cannot be opened either. The limits are set in a child,
    // which is expected to end by SIGABRT, and the core limit of 0 keeps it from leaving a core
    // file.
    const auto without_descriptors = [&] {
        const rlimit none{};
        setrlimit(RLIMIT_CORE, &none);
        setrlimit(RLIMIT_NOFILE, &none);
        true_random(one, 1);
    };
    EXPECT_EQ(in_child(without_descriptors), 128 + SIGABRT);
}

TEST(TrueRandom, FillsAnArray) {
    // One byte more than the 20 asked for, to show that nothing is written past the end.
    std::string one(21, 0), other(21, 0);
    EXPECT_EQ(sec_generate_trn(0, one.data()), -1);
    EXPECT_EQ(sec_generate_trn(-1, one.data()), -1);
    EXPECT_EQ(sec_generate_trn(8, nullptr), -1);
    EXPECT_EQ(one, other);
    EXPECT_EQ(sec_generate_trn(20, one.data()), 0);
    EXPECT_EQ(sec_generate_trn(20, other.data()), 0);
    EXPECT_NE(one.substr(0, 8), other.substr(0, 8));
    EXPECT_NE(one.substr(12), other.substr(12));
    EXPECT_EQ(one.back(), 0);
    EXPECT_EQ(Zelk_errno, 0);
}

TEST(PseudoRandom, GivenSeedGivesARepeatableStream) {
    Zelk_prng_t state{};
    const std::string given = counting(40);
    Zelk_seedPrng(&state, given.data(), given.size());

    // The seed is the last 32 of the given bytes in reverse order.
    std::string seed(given.rbegin(), given.rbegin() + 32);
    // The stream starts with bytes 2 to 7 of the seed. Each step then replaces the first 16 bytes
    // by the digest of all 32 and hands out 8, which makes 6 + 3 * 8 = 30 bytes. Reading them as 9
    // and 21 splits a step.
    std::string expected = seed.substr(2, 6);
    for (int i = 0; i < 3; ++i) expected += seed.replace(0, 16, md5(seed.data(), seed.size())).substr(0, 8);
    EXPECT_EQ(pseudo_random(state, 9), expected.substr(0, 9));
    EXPECT_EQ(pseudo_random(state, 21), expected.substr(9));
    EXPECT_EQ(state.trngState.nsam, 0U);
}

TEST(PseudoRandom, SeedsItselfAtFirstAndWhenItsCounterWraps) {
    Zelk_prng_t state{}, other{};
    pseudo_random(state, 0);
    EXPECT_EQ(state.ri, 1U);
    EXPECT_NE(pseudo_random(state, 16), pseudo_random(other, 16));

    const std::string constant_half = to_hex(state.seed + 16, 16);
    // Steps change just the first half of the seed, so a new second half betrays a new seed. The
    // call that wraps the counter still keeps it, and the next call replaces it.
    state.ri = UINT32_MAX;
    pseudo_random(state, 1);
    EXPECT_EQ(to_hex(state.seed + 16, 16), constant_half);
    pseudo_random(state, 1);
    EXPECT_NE(to_hex(state.seed + 16, 16), constant_half);
}

TEST(PseudoRandom, MixesTrueBytesAtTheChosenRate) {
    // Static, so that the clock left in place after this test does not refer to a dead variable.
    static clock_t seconds = 10;
    fake_clock = [] { return seconds * CLOCKS_PER_SEC; };
    Zelk_prng_t state{.trngMix = 3, .trngTime = 5};
    Zelk_seedPrng(&state, std::string(32, 0).data(), 32);
    state.trngState.accu[0] = 0x5a;
    state.trngState.bytes = 1;

    seconds = 14;
    // Four seconds have passed, less than trngTime, so just the one true byte in store is used.
    // With trngMix 3 it goes into the second byte, and the fifth finds the store empty.
    EXPECT_EQ(to_hex(pseudo_random(state, 6)), "005a00000000");
    EXPECT_EQ(state.trngState.bytes, 0U);
    seconds = 15;
    pseudo_random(state, 5);
    // After five seconds the store is filled again with 8 bytes, and two of the next five outputs
    // take one each, which leaves 6.
    EXPECT_EQ(state.trngState.bytes, 6U);
    EXPECT_EQ(state.rt, 15U);
}

}  // namespace
}  // namespace qz::test
