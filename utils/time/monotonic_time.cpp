// A time of day that never goes backwards.

#include "common/guards.h"
#include "utils/time/time_base.h"

namespace qz::time_base {
namespace {

pthread_once_t once_time_ticker = PTHREAD_ONCE_INIT;
ob_timeinfo_t base_timeinfo;

pthread_mutex_t delta_mutex = PTHREAD_MUTEX_INITIALIZER;
timeval prev_timeval;         // the previous reading, unadjusted
timeval backward_delta_time;  // the sum of all backward steps

timeval take_reading() {
    timespec precise;
    ob_cvt_time_1(counter_for(base_timeinfo), &base_timeinfo, &precise);
    timeval reading;
    TIMESPEC_TO_TIMEVAL(&reading, &precise);
    return reading;
}

// Should the measurement fail, the clock counts from the start of the machine, which still serves for time-outs.
void initialize_base_timer() {
    ob_get_procspeed_1(&base_timeinfo);
    prev_timeval = take_reading();
}

}  // namespace
}  // namespace qz::time_base

using namespace qz;
using namespace qz::time_base;

extern "C" qz_int32_t ob_get_monotonic_time_1(timeval* curtime) {
    must_succeed(pthread_once(&once_time_ticker, initialize_base_timer));
    const Lock held{delta_mutex};
    const timeval reading = take_reading();
    if (timercmp(&reading, &prev_timeval, <)) {
        timeval step;
        timersub(&prev_timeval, &reading, &step);
        timeradd(&backward_delta_time, &step, &backward_delta_time);
    }
    prev_timeval = reading;
    timeradd(&reading, &backward_delta_time, curtime);
    return 0;
}
