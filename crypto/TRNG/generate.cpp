#include "common/secret.h"
#include "zelkit.h"

extern "C" qz_int32_t sec_generate_trn(qz_int32_t nbytes, void* array) {
    if (nbytes < 1 || !array) return -1;
    Zelk_trng_t state{};
    const qz::Wipe wiped{state};
    Zelk_trng(&state, array, nbytes);
    return 0;
}
