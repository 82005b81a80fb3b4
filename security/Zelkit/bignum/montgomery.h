// The fast road of modular powers.
#pragma once

#include "zelkit.h"

namespace qz::zelk {

// bn_power without a division per step, for an odd modulus and a positive exponent.
bignum_t montgomery_power(bignum_tc base, bignum_tc exponent, bignum_tc modulus, bignum_t* cell);

}  // namespace qz::zelk
