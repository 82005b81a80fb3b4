// Where both security libraries get the bytes of new keys.
#pragma once

#include "common/secret.h"
#include "zelkit.h"

namespace qz {

// A true random generator that lasts for one call.
class TrueRandom {
public:
    void operator()(uint8_t* into, size_t size) { Zelk_trng(&state_, into, static_cast<uint32_t>(size)); }

private:
    Zelk_trng_t state_{};
    Wipe wiped_{state_};
};

}  // namespace qz
