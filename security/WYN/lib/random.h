// The library's sources of random bytes.
#pragma once

#include "common/secret.h"
#include "zelkit.h"

namespace qz::wyn {

// Creates, once for the process, the key to the threads' generators. Returns 0 or the error number.
int create_generator_key();

// A true random generator that lasts for one call.
class TrueRandom {
public:
    void operator()(uint8_t* into, size_t size) { Zelk_trng(&state_, into, static_cast<uint32_t>(size)); }

private:
    Zelk_trng_t state_{};
    Wipe wiped_{state_};
};

}  // namespace qz::wyn
