// The prime tests as the search needs them: it must tell a composite number from a failure.
#pragma once

#include "zelkit.h"

namespace qz::zelk {

enum class Verdict { composite, prime, failed };

Verdict fermat_test(bignum_tc candidate, uint32_t base);
Verdict miller_rabin_test(bignum_tc candidate, int64_t certainty, Zelk_rsrc_t source);

}  // namespace qz::zelk
