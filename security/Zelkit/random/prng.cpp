// The pseudo-random generator: MD5 over a seed, of whose digest the first bytes are handed out.

#include <algorithm>
#include <ctime>

#include "common/bytes.h"
#include "zelkit.h"

namespace qz::zelk {
namespace {

constexpr uint32_t seed_size = sizeof Zelk_prng_t::seed;
constexpr uint32_t window_size = 8;

uint32_t processor_seconds() { return static_cast<uint32_t>(clock() / CLOCKS_PER_SEC); }

void stir(Zelk_prng_t& state) { Zelk_md5(nullptr, state.seed, seed_size, state.seed); }

// A true random byte; or 0 when that takes a refill and the last one was too recent.
uint8_t byte_to_mix(Zelk_prng_t& state) {
    if (state.trngState.bytes == 0) {
        const uint32_t now = processor_seconds();
        if (uint64_t{state.rt} + state.trngTime > now) return 0;
        state.rt = now;
    }
    uint8_t byte = 0;
    Zelk_trng(&state.trngState, &byte, 1);
    return byte;
}

uint8_t next_byte(Zelk_prng_t& state) {
    const uint32_t position = ++state.ri % window_size;
    if (state.trngMix != 0 && state.ri % state.trngMix == 0) state.seed[position] ^= byte_to_mix(state);
    if (position == 0) stir(state);
    return state.seed[position];
}

}  // namespace
}  // namespace qz::zelk

using namespace qz;
using namespace qz::zelk;

extern "C" void Zelk_seedPrng(Zelk_prng_t* state, const void* data, uint32_t len) {
    if (data) {
        for (const uint8_t byte : bytes_at(data, len)) state->seed[--len % seed_size] = byte;
    } else {
        Zelk_trng(&state->trngState, state->seed, std::min(len, seed_size));
        stir(*state);
    }
    if (state->ri == 0) state->ri = 1;
    state->rt = processor_seconds();
}

extern "C" void Zelk_prng(Zelk_prng_t* state, void* to, uint32_t len) {
    if (state->ri == 0) Zelk_seedPrng(state, nullptr, seed_size);
    for (uint8_t& byte : mutable_bytes_at(to, len)) byte = next_byte(*state);
}
