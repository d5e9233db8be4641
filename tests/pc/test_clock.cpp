/*
 * Checks the machine's clock: reading date texts, converting to and from microseconds, following
 * the host, and virtual time that moves only when it is advanced or the program idles. Two
 * readings are kept apart throughout: now(), the date that set() can change, and
 * sinceStartMicros(), which counts from boot and ignores set(). The fixture's clock stands at
 * 2026-03-14 12:00:00 when a test begins, so results are compared exactly. ClockReal runs without
 * the fixture and puts the shared clock on real time by itself.
 */
#include "machine_fixture.h"
#include "crt/dos.h"
#include "pc/clock.h"
#include "pc/service.h"

namespace {

using pc::DateTime;
using ClockTest = pctest::Machine;

bool same(const DateTime& a, const DateTime& b) {
    return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour &&
           a.minute == b.minute && a.second == b.second && a.hundredths == b.hundredths;
}

TEST(ClockParse, TakesBothSeparatorsAndRejectsWhatIsNoDate) {
    struct Case {
        const char* text;
        bool ok;
    };
    // The format is strict: two digits for each field after the year, a T or a space in the
    // middle, and nothing after the seconds. Years before 1980 are refused here, although
    // toMicros() below converts 1970 as well.
    const Case cases[] = {
        {"2026-03-14T23:59:58", true}, {"2026-03-14 00:00:00", true}, {"2024-02-29T12:00:00", true},
        {"2023-02-29T12:00:00", false}, {"2026-13-01T00:00:00", false}, {"2026-04-31T00:00:00", false},
        {"2026-03-14T24:00:00", false}, {"2026-03-14T12:60:00", false}, {"2026-03-14", false},
        {"2026-03-14T12:00:00Z", false}, {"2026-3-14T12:00:00", false}, {"1979-12-31T12:00:00", false},
        {"2026-03-14X12:00:00", false}, {"", false},
    };
    for (const Case& c : cases) {
        DateTime dt;
        EXPECT_EQ(pc::timebase::parse(c.text, dt), c.ok) << c.text;
    }
    DateTime dt;
    ASSERT_TRUE(pc::timebase::parse("2026-03-14T23:59:58", dt));
    EXPECT_TRUE(same(dt, DateTime{2026, 3, 14, 23, 59, 58, 0}));
}

TEST(ClockConversions, RoundTripAcrossLeapDaysAndCenturies) {
    for (DateTime dt : {DateTime{1980, 1, 1, 0, 0, 0, 0}, DateTime{2000, 2, 29, 23, 59, 59, 99},
                        DateTime{2099, 12, 31, 12, 34, 56, 78}, DateTime{1970, 1, 1, 0, 0, 0, 0}}) {
        EXPECT_TRUE(same(pc::timebase::fromMicros(pc::timebase::toMicros(dt)), dt)) << dt.year;
    }
    // The count starts at 1970-01-01 00:00, so one day is 86,400 s times 1,000,000.
    EXPECT_EQ(pc::timebase::toMicros(DateTime{1970, 1, 2, 0, 0, 0, 0}), 86'400'000'000);
}

TEST(ClockReal, FollowsTheHostsLocalTime) {
    pc::timebase::useReal();
    time_t t = ::time(nullptr);
    tm local{};
    localtime_r(&t, &local);
    DateTime now = pc::timebase::now();
    EXPECT_EQ(now.year, local.tm_year + 1900);
    EXPECT_EQ(now.hour * 60 + now.minute, local.tm_hour * 60 + local.tm_min);  // unless on the edge
}

TEST_F(ClockTest, VirtualTimeMovesOnlyWhenAdvanced) {
    DateTime a = pc::timebase::now();
    EXPECT_TRUE(same(a, DateTime{2026, 3, 14, 12, 0, 0, 0}));
    pc::timebase::advanceMs(61'500);
    // 61,500 ms is 1 minute, 1 second and 500 ms, which is 50 hundredths.
    EXPECT_TRUE(same(pc::timebase::now(), DateTime{2026, 3, 14, 12, 1, 1, 50}));
    EXPECT_EQ(pc::timebase::sinceStartMicros(), 61'500'000);
}

TEST_F(ClockTest, SettingTheDateLeavesTheProgramClockAlone) {
    pc::timebase::advanceMs(2000);
    pc::timebase::set(DateTime{2026, 12, 31, 23, 59, 0, 0});
    EXPECT_EQ(pc::timebase::sinceStartMicros(), 2'000'000);
    pc::timebase::advanceMs(120'000);
    EXPECT_TRUE(same(pc::timebase::now(), DateTime{2027, 1, 1, 0, 1, 0, 0}));
}

TEST_F(ClockTest, AnIdleWaitMovesVirtualTimeOn) {
    int64_t before = pc::timebase::sinceStartMicros();
    pc::idleWait(7);
    EXPECT_EQ(pc::timebase::sinceStartMicros() - before, 7000);
}

TEST_F(ClockTest, LooksThatFindNothingSleepUntilWhatTheyLookedAtCanChange) {
    int64_t before = pc::timebase::sinceStartMicros();
    for (int i = 0; i < 1000; ++i) {
        pc::noteActivity();  // something moved between the looks: no sleep
        pc::idlePoll();
    }
    EXPECT_EQ(pc::timebase::sinceStartMicros(), before);

    // Looks at something that changes in 30 ms: the program sleeps until then, not longer.
    const int64_t changes = before + 30'000;
    int64_t slept = before;
    // The number of looks before a sleep is left open; the bound only turns a clock that never
    // moves into a failure instead of a hang.
    for (int i = 0; i < 1000 && slept == before; ++i) {
        pc::idlePoll(changes);
        slept = pc::timebase::sinceStartMicros();
    }
    EXPECT_EQ(slept, changes);

    // Looks at the program clock: each sleep ends at its next tick.
    long ticks = crt::clock();
    // Nothing advances time here: the reads of clock() themselves must count as idle looks.
    for (int i = 0; i < 1000 && crt::clock() == ticks;) ++i;
    EXPECT_EQ(crt::clock(), ticks + 1);
    // 18.2 ticks a second are 182 in 10,000,000 microseconds. From 0 the first tick falls at
    // 54,946 us: 54,946 * 182 = 10,000,172, which divides to 1.
    EXPECT_EQ(pc::timebase::sinceStartMicros() * 182 / 10'000'000, ticks + 1);
    // One microsecond adds 182 to the product, so a remainder below 182 (172 for the first tick)
    // means the sleep ended on the tick's first microsecond.
    EXPECT_LT(pc::timebase::sinceStartMicros() * 182 % 10'000'000, 182);  // at the tick itself
}

TEST_F(ClockTest, BootMeasuresTheProgramClockFromItself) {
    pc::timebase::advanceMs(5000);
    pc::boot(pctest::testConfig());
    EXPECT_EQ(pc::timebase::sinceStartMicros(), 0);
}

}  // namespace
