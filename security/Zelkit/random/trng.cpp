// The true random generator. The clocks of current processors hardly jitter, so each pool of samples is combined
// with bytes from the kernel. That also allows the sampling to give up early.

#include <fcntl.h>
#include <sys/random.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>

#include "common/file.h"
#include "common/secret.h"
#include "security/Zelkit/random/entropy.h"
#include "zelkit.h"

namespace qz::zelk {
namespace {

constexpr uint32_t clock_calls_per_refill = 500;
constexpr uint32_t initial_samples = 64;
constexpr uint32_t samples_after_poor_estimate = 32;
constexpr uint32_t spare_samples = 3;
constexpr uint64_t wanted_entropy = 96 * entropy::one_bit;
constexpr size_t pool_size = sizeof Zelk_trng_t::accu;
constexpr uint32_t symbols = sizeof Zelk_trng_t::syms / sizeof(uint32_t);
constexpr uint32_t samples_per_byte = 2;

static_assert(clock_calls_per_refill <= samples_per_byte * sizeof Zelk_trng_t::sbuf, "a refill never fills sbuf");

// How often the clock repeats a reading before it ticks, for the first reading that is repeated at all.
// 0 when the calls run out.
uint32_t take_sample(uint32_t& calls_left) {
    while (calls_left > 0) {
        --calls_left;
        const clock_t first = clock();
        for (uint32_t repeats = 0; calls_left > 0; ++repeats) {
            --calls_left;
            if (clock() == first) continue;
            if (repeats > 0) return repeats;
            break;
        }
    }
    return 0;
}

// Whether the samples so far hold the wanted entropy. Either way nsam learns how many it takes.
bool estimate_is_met(Zelk_trng_t& state, uint32_t samples) {
    const uint32_t gathered = entropy::estimate(state.syms, samples);
    if (gathered > 0) {
        state.nsam = static_cast<uint32_t>(wanted_entropy * samples / gathered);
        if (state.nsam <= samples) return true;
    }
    state.nsam = gathered > samples ? state.nsam + spare_samples : samples + samples_after_poor_estimate;
    return false;
}

void sample_jitter(Zelk_trng_t& state) {
    std::fill_n(state.syms, symbols, 0);
    uint32_t calls_left = clock_calls_per_refill;
    uint32_t samples = 0;
    uint32_t tracked = 0;
    bool counting = false;
    while (const uint32_t sample = take_sample(calls_left)) {
        uint8_t& pair = state.sbuf[sizeof state.sbuf - 1 - samples / samples_per_byte];
        pair = static_cast<uint8_t>(pair * symbols + sample % symbols);
        // A difference of one is mere rounding between the loop and the tick.
        if (sample != tracked + 1 && sample + 1 != tracked) tracked = sample;
        if (counting) ++state.syms[tracked % symbols];
        counting = ++samples < state.nsam;
        if (!counting && estimate_is_met(state, samples)) return;
    }
}

// Folds the digest of the samples into the pool.
void compress(const uint8_t* sbuf, uint32_t size, uint8_t* pool) {
    uint8_t digest[ZELK_MD5_DIGEST_SIZE];
    const Wipe wiped{digest};
    Zelk_md5(nullptr, sbuf, size, digest);
    for (size_t i = 0; i < sizeof digest; ++i) pool[i % pool_size] ^= digest[i];
}

// No cancellation point, because callers draw bytes while they hold a lock.
bool read_kernel_bytes(MutableBytes into) {
    const KeepErrno kept;
    const auto uninterrupted = without_cancellation();
    if (despite_signals([&] { return getrandom(into.data(), into.size(), 0); }) == std::ssize(into)) return true;
    const File device = open_file("/dev/urandom", O_RDONLY);
    return device && read_fully(device.fd(), into.data(), into.size()) == std::ssize(into);
}

void refill(Zelk_trng_t& state) {
    // These bytes become keys, and there is no way to report that they would be predictable.
    if (!read_kernel_bytes(state.accu)) abort();
    sample_jitter(state);
    compress(state.sbuf, sizeof state.sbuf, state.accu);
    state.bytes = pool_size;
}

}  // namespace
}  // namespace qz::zelk

using namespace qz::zelk;

extern "C" void Zelk_trng(Zelk_trng_t* T, void* data, uint32_t len) {
    if (T->nsam == 0) T->nsam = initial_samples;
    while (len > 0) {
        if (T->bytes == 0) refill(*T);
        static_cast<uint8_t*>(data)[--len] = T->accu[--T->bytes];
    }
}
