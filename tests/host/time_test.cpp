/*
 * Checks how a tick rate is read from /proc/cpuinfo, how the counter runs at that rate, and how
 * ticks become wall-clock time. ob_get_procspeed_1 fills a record with a base time and a rate,
 * ob_get_ctr_1 reads the counter, and ob_cvt_time_1 joins the two, so the record has to be taken
 * first. The tests replace clock_gettime for the whole program and share one staged time, which
 * each user must clear again. The monotonic clock is checked apart, with steps backward.
 */
#include <gmock/gmock.h>
#include <sys/syscall.h>

#include <optional>
#include <thread>

#include "qz_ob.h"
#include "tests/host/fake_proc.h"

namespace {

// While this is empty the real clock is read. Once set, the monotonic clock stands still at this
// value until reset.
std::optional<timespec> staged_clock;

}  // namespace

// Lets a test move the clock behind the counter.
extern "C" int clock_gettime(clockid_t clock, timespec* now) noexcept {
    // The system call is made directly because calling clock_gettime here would lead back into
    // this function.
    if (clock != CLOCK_MONOTONIC || !staged_clock) return static_cast<int>(syscall(SYS_clock_gettime, clock, now));
    *now = *staged_clock;
    return 0;
}

namespace qz::test {
namespace {

constexpr uint64_t default_rate = 16'000'000;

int64_t microseconds(const timeval& time) { return time.tv_sec * 1'000'000 + time.tv_usec; }

int64_t wall_clock() {
    timeval now;
    gettimeofday(&now, nullptr);
    return microseconds(now);
}

TEST(TimeBase, TakesTheRateFromTheFirstRateLine) {
    // The first line that starts with the name decides, even if it has no colon: "timebase 5"
    // gives the default although a good line follows. A whole number may be decimal, hexadecimal
    // or octal, so 010 is 8. "time base" counts in millions: 33.333 gives 33,333,000, while
    // 0.0000001 gives 0.1, which is cut to 0 and so falls back to the default. Too large a value
    // stops at UINT64_MAX.
    const struct {
        std::string cpuinfo;
        uint64_t rate;
    } cases[] = {
        {"cpu : 1\ntimebase\t: 512000000\ntimebase : 7\n", 512'000'000},
        {"time base : 33.333\n", 33'333'000},
        {"timebase: 0x1000", 4096},
        {"timebase: 010\n", 8},
        {std::string(126, 'x') + "timebase : 5\n", 5},
        {"", default_rate},
        {" timebase : 5\n", default_rate},
        {"timebase 5\ntimebase : 7\n", default_rate},
        {"timebase : fast\n", default_rate},
        {"timebase : 0\n", default_rate},
        {"time base : 0.0000001\n", default_rate},
        {"time base : 1e300\n", UINT64_MAX},
    };
    // German writes the decimal point as a comma. A parser that followed the locale would stop at
    // the point in 33.333 and find 33,000,000.
    ASSERT_TRUE(setlocale(LC_NUMERIC, make_locale("de_DE", "ISO-8859-1").c_str()));
    const FakeProc proc;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cpuinfo);
        write_file("/proc/cpuinfo", c.cpuinfo);
        ob_timeinfo_t info;
        EXPECT_EQ(ob_get_procspeed_1(&info), 0);
        EXPECT_EQ(info.timeinfo2, c.rate);
    }
    setlocale(LC_NUMERIC, "C");
}

TEST(TimeBase, RunsAtTheRateItReports) {
    const FakeProc proc;
    for (const uint64_t rate : {uint64_t{512'000'000}, uint64_t{4096}}) {
        write_file("/proc/cpuinfo", "timebase : " + std::to_string(rate));
        ob_timeinfo_t info;
        ASSERT_EQ(ob_get_procspeed_1(&info), 0);
        staged_clock = {100, 250'000'000};
        uint64_t ticks;
        ob_get_ctr_1(&ticks);
        staged_clock.reset();
        // The staged time is 100.25 seconds: at 4096 ticks a second that is 409,600 + 1,024 =
        // 410,624. The second rate shows that the counter follows the latest call of
        // ob_get_procspeed_1.
        EXPECT_EQ(ticks, 100 * rate + rate / 4);
    }
}

TEST(TimeBase, LeavesTheRecordAloneWithoutCpuinfo) {
    const FakeProc proc;
    ob_timeinfo_t info{1, 2};
    EXPECT_EQ(ob_get_procspeed_1(&info), ENOENT);
    EXPECT_THAT(info, testing::FieldsAre(1, 2));
}

TEST(TimeBase, ConvertsCounterValues) {
    // Half a second on top of 10 s and 999,999,999 ns carries into the seconds and gives 11 s and
    // 499,999,999 ns. In the third case the ticks times 1,000,000,000 just fit into 64 unsigned
    // bits. A rate of 0 counts as the default: 24,000,000 ticks are 1.5 seconds.
    const struct {
        int32_t base[2];
        uint64_t rate, ticks;
        timespec expected;
    } cases[] = {
        {{10, 999'999'999}, 1000, 500, {11, 499'999'999}},
        {{-10, 0}, 3, 10, {-7, 333'333'333}},
        {{0, 0}, 18'446'744'074, 18'446'744'073, {0, 999'999'999}},
        {{5, 0}, 0, 24'000'000, {6, 500'000'000}},
    };
    for (const auto& c : cases) {
        ob_timeinfo_t info{0, c.rate};
        // The two halves of timeinfo1 hold the seconds and the nanoseconds of the base, in that
        // order.
        memcpy(&info.timeinfo1, c.base, sizeof c.base);
        timespec time;
        EXPECT_EQ(ob_cvt_time_1(c.ticks, &info, &time), 0);
        EXPECT_THAT(time, testing::FieldsAre(c.expected.tv_sec, c.expected.tv_nsec));
    }
}

TEST(TimeBase, FollowsTheWallClockAcrossASleep) {
    ob_timeinfo_t info;
    const int64_t start = wall_clock();
    ASSERT_EQ(ob_get_procspeed_1(&info), 0);
    // The measurement reads two clocks, so it is off by no more than it took.
    const int64_t slack = wall_clock() - start + 1000;
    std::this_thread::sleep_for(std::chrono::milliseconds{200});

    const int64_t before = wall_clock();
    uint64_t ticks;
    EXPECT_EQ(ob_get_ctr_1(&ticks), 0);
    const int64_t after = wall_clock();
    timespec time;
    ob_cvt_time_1(ticks, &info, &time);
    EXPECT_THAT(microseconds({time.tv_sec, time.tv_nsec / 1000}),
                testing::AllOf(testing::Ge(before - slack), testing::Le(after + slack)));
}

TEST(MonotonicTime, CarriesBackwardStepsAsAnOffset) {
    const FakeProc proc;  // without cpuinfo the base is 0, so the readings are the clock's
    // The offset grows by each step backward and is kept between calls, so the order of the steps
    // matters. From 100.5 to 99.0 it becomes 1.5, and 99.2 reads as 100.7. The fall to 98.6 raises
    // it to 2.1, and 98.95 reads as 101.05.
    const struct {
        timespec clock;
        int64_t expected;
    } steps[] = {
        {{100, 500'000'000}, 100'500'000}, {{99, 0}, 100'500'000},           {{99, 200'000'000}, 100'700'000},
        {{98, 600'000'000}, 100'700'000},  {{98, 950'000'000}, 101'050'000},
    };
    for (const auto& step : steps) {
        staged_clock = step.clock;
        timeval now;
        EXPECT_EQ(ob_get_monotonic_time_1(&now), 0);
        EXPECT_THAT(now, testing::FieldsAre(step.expected / 1'000'000, step.expected % 1'000'000));

        // A rate that is found later does not move this clock.
        write_file("/proc/cpuinfo", "timebase : 512000000");
        ob_timeinfo_t info;
        EXPECT_EQ(ob_get_procspeed_1(&info), 0);
    }
    staged_clock.reset();
}

}  // namespace
}  // namespace qz::test
