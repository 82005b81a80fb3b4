// The time base, for a reader that holds a measurement of it.
#pragma once

#include "qz_ob.h"

namespace qz::time_base {

// The counter as it runs at the record's rate, whatever has been measured since.
qz_uint64_t counter_for(const ob_timeinfo_t& timeinfo);

}  // namespace qz::time_base
