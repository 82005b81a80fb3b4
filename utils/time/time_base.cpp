// The time-base counter, its rate and its relation to the time of day.

#include "utils/time/time_base.h"

#include <atomic>
#include <bit>
#include <cstring>
#include <string_view>

#include "common/file.h"
#include "utils/c_text.h"
#include "utils/time/units.h"

namespace qz::time_base {
namespace {

struct timespec64_t {
    qz_int32_t tv_sec;
    qz_int32_t tv_nsec;
};

// What an ob_timeinfo_t holds. Trace files store it, so the seconds stay 32 bits wide.
struct timeinfo_t {
    timespec64_t base;   // the time of day at counter value 0
    qz_uint64_t factor;  // ticks per second
};

constexpr uint64_t default_rate = 16'000'000;

// The rate that ob_get_procspeed_1 has reported. Reading the counter may not open a file to find it.
constinit std::atomic<uint64_t> counter_rate = default_rate;

constexpr std::string_view timebaseKeyword1 = "timebase";   // gives ticks per second
constexpr std::string_view timebaseKeyword2 = "time base";  // gives megahertz

// The number after the colon, or null.
const char* rate_text(const char* after_keyword) {
    const char* colon = strchr(after_keyword, ':');
    if (!colon) return nullptr;
    const char* number = c_text::skip_space(colon + 1);
    return c_text::is_digit(*number) ? number : nullptr;
}

uint64_t rate_in_ticks(const char* number) { return number ? strtoull(number, nullptr, 0) : 0; }

uint64_t rate_in_megahertz(const char* number) {
    if (!number) return 0;
    const double ticks = strtod_l(number, nullptr, c_text::c_locale()) * 1e6;
    return ticks < 0x1p64 ? static_cast<uint64_t>(ticks) : UINT64_MAX;
}

// 0 when the file states none.
uint64_t stated_rate(FILE* cpuinfo) {
    constexpr int longest_piece = 126;
    char piece[longest_piece + 1];
    while (fgets(piece, sizeof piece, cpuinfo)) {
        const std::string_view text = piece;
        if (text.starts_with(timebaseKeyword1)) return rate_in_ticks(rate_text(piece + timebaseKeyword1.size()));
        if (text.starts_with(timebaseKeyword2)) return rate_in_megahertz(rate_text(piece + timebaseKeyword2.size()));
    }
    return 0;
}

uint64_t rate_or_default(uint64_t rate) { return rate != 0 ? rate : default_rate; }

struct Duration {
    uint64_t seconds;
    uint64_t nanoseconds;
};

Duration duration_of(uint64_t ticks, uint64_t rate) {
    return {ticks / rate, ticks % rate * nanoseconds_per_second / rate};
}

// The counter is the kernel's clock, scaled. The kernel maps that clock into the process: reading it is no system call.
uint64_t read_counter(uint64_t rate) {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * rate +
           static_cast<uint64_t>(now.tv_nsec) * rate / nanoseconds_per_second;
}

timespec64_t time_of_day_at_zero(uint64_t rate) {
    timeval now;
    gettimeofday(&now, nullptr);
    const Duration running = duration_of(read_counter(rate), rate);
    uint64_t seconds = now.tv_sec - running.seconds;
    auto nanoseconds = static_cast<int32_t>(now.tv_usec * nanoseconds_per_microsecond - running.nanoseconds);
    if (nanoseconds < 0) {
        nanoseconds += static_cast<int32_t>(nanoseconds_per_second);
        --seconds;
    }
    return {static_cast<int32_t>(seconds), nanoseconds};
}

}  // namespace

qz_uint64_t counter_for(const ob_timeinfo_t& timeinfo) {
    return read_counter(rate_or_default(std::bit_cast<timeinfo_t>(timeinfo).factor));
}

}  // namespace qz::time_base

using namespace qz;
using namespace qz::time_base;

extern "C" qz_int32_t ob_get_procspeed_1(ob_timeinfo_t* ext_timeinfo_p) {
    const Stream cpuinfo = stream_over(open_to_read("/proc/cpuinfo"), "r");
    if (!cpuinfo) return errno;
    const uint64_t rate = rate_or_default(stated_rate(cpuinfo.get()));
    counter_rate.store(rate, std::memory_order_relaxed);
    *ext_timeinfo_p = std::bit_cast<ob_timeinfo_t>(timeinfo_t{time_of_day_at_zero(rate), rate});
    return 0;
}

extern "C" qz_int32_t ob_get_ctr_1(qz_uint64_t* counter) {
    *counter = read_counter(counter_rate.load(std::memory_order_relaxed));
    return 0;
}

extern "C" qz_int32_t ob_cvt_time_1(qz_uint64_t tics, const ob_timeinfo_t* ext_timeinfo_p, timespec* time_p) {
    const auto info = std::bit_cast<timeinfo_t>(*ext_timeinfo_p);
    Duration time = duration_of(tics, rate_or_default(info.factor));
    time.seconds += info.base.tv_sec;
    time.nanoseconds += info.base.tv_nsec;
    if (time.nanoseconds >= nanoseconds_per_second) {
        time.nanoseconds -= nanoseconds_per_second;
        ++time.seconds;
    }
    *time_p = {static_cast<time_t>(time.seconds), static_cast<long>(time.nanoseconds)};
    return 0;
}
