// The machine's timer list, and the sleep that waits until its earliest deadline.
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "machine_fixture.h"
#include "pc/clock.h"
#include "pc/core.h"
#include "pc/service.h"
#include "pc/timers.h"

namespace {

using pc::kNever;
using pc::Timer;
using pc::TimerKind;
using pc::TimerList;

TEST(TimerList, TheEarliestIsTheSoonestDeadlineArmedThatEndsASleep) {
    TimerList list;
    EXPECT_EQ(list.earliest(), kNever) << "nothing armed";
    Timer a(list, "a"), b(list, "b"), running(list, "running", TimerKind::WhileRunning);
    a.arm(500);
    b.arm(300);
    running.arm(100);
    EXPECT_EQ(list.earliest(), 300) << "a deadline that only counts while the program runs ends no sleep";
    EXPECT_EQ(list.earliestOf("running"), 100) << "but the list keeps it";
    b.cancel();
    EXPECT_FALSE(b.armed());
    EXPECT_EQ(list.earliest(), 500);
    a.arm(900);  // re-arming replaces the deadline
    EXPECT_EQ(list.earliest(), 900);
    a.armEarlier(1000);
    EXPECT_EQ(a.at(), 900) << "the earlier one stays";
    a.armEarlier(700);
    EXPECT_EQ(a.at(), 700);
    a.cancel();
    EXPECT_EQ(list.earliest(), kNever);
}

TEST(TimerList, ADeadlineIsDueFromItsMomentOn) {
    TimerList list;
    Timer t(list, "t");
    EXPECT_FALSE(t.due(1'000'000)) << "not armed: never due";
    t.arm(2'000);
    EXPECT_FALSE(t.due(1'999));
    EXPECT_TRUE(t.due(2'000));
    EXPECT_TRUE(t.due(5'000));
}

TEST(TimerList, AnOwnerThatGoesTakesItsDeadlineWithIt) {
    TimerList list;
    Timer stays(list, "stays");
    stays.arm(800);
    {
        Timer goes(list, "goes");
        goes.arm(100);
        EXPECT_EQ(list.earliest(), 100);
    }
    EXPECT_EQ(list.earliest(), 800);
    EXPECT_EQ(list.earliestOf("goes"), kNever);
    // Its slot serves the next owner, which starts unarmed.
    Timer next(list, "next");
    EXPECT_FALSE(next.armed());
    EXPECT_EQ(list.earliest(), 800);
    next.arm(50);
    EXPECT_EQ(list.earliest(), 50);
    EXPECT_EQ(stays.at(), 800);
}

TEST(TimerList, EarliestOfNamesEveryTimerUnderThatName) {
    TimerList list;
    Timer one(list, "a UART's character time-out"), two(list, "a UART's character time-out"), other(list, "x");
    one.arm(40);
    two.arm(30);
    other.arm(10);
    EXPECT_EQ(list.earliestOf("a UART's character time-out"), 30);
    EXPECT_EQ(list.earliestOf("nothing by this name"), kNever);
}

// A device of the test's own with one deadline in the machine's list.
class Alarm : public pc::HostPollable {
public:
    explicit Alarm(TimerKind kind = TimerKind::EndsSleep) : timer(pc::machine().timers, "the test's alarm", kind) {
        pc::addPollable(this);
    }
    ~Alarm() override { pc::removePollable(this); }
    void pollDescriptors(std::vector<int>&) const override {}
    bool tellsWhen() const override { return true; }
    void pump() override {
        ++pumps;
        if (timer.due(pc::timebase::sinceStartMicros())) {
            rangAt = pc::timebase::sinceStartMicros();
            timer.cancel();
        }
    }
    bool canAnswer() const override { return true; }

    Timer timer;
    int pumps = 0;
    std::optional<int64_t> rangAt;
};

using SleepTest = pctest::Machine;

// On the virtual clock the sleep is a jump of the clock to the earliest deadline, whoever
// armed it, and the owner finds it due at the pump after the sleep.
TEST_F(SleepTest, TheVirtualClockJumpsToTheEarliestDeadline) {
    Alarm alarm;
    const int64_t t0 = pc::timebase::sinceStartMicros();
    alarm.timer.arm(t0 + 12'345);
    pc::idleWait();
    EXPECT_EQ(pc::timebase::sinceStartMicros(), t0 + 12'345);
    ASSERT_TRUE(alarm.rangAt.has_value());
    EXPECT_EQ(*alarm.rangAt, t0 + 12'345);

    alarm.timer.arm(t0 + 900'000);
    pc::idleWait(7);  // its own deadline comes first
    EXPECT_EQ(pc::timebase::sinceStartMicros(), t0 + 12'345 + 7'000);
    EXPECT_EQ(alarm.timer.at(), t0 + 900'000) << "still armed for later";
}

TEST_F(SleepTest, ADeadlineThatHasPassedEndsTheSleepAtOnce) {
    Alarm alarm;
    const int64_t t0 = pc::timebase::sinceStartMicros();
    pc::timebase::advanceMicros(2'000);
    alarm.timer.arm(t0 + 1'000);
    alarm.pumps = 0;
    pc::idleWait();
    EXPECT_EQ(pc::timebase::sinceStartMicros(), t0 + 2'000) << "no time passes";
    EXPECT_GE(alarm.pumps, 1);
    EXPECT_FALSE(alarm.timer.armed()) << "its owner took it";
}

// What only counts while the program runs (the caller's output, the sysop's screen, which go
// out before every sleep) does not end a sleep: with nothing else armed the virtual clock
// moves to the BIOS clock's next tick.
TEST_F(SleepTest, ADeadlineWhileRunningEndsNoSleep) {
    Alarm alarm(TimerKind::WhileRunning);
    const int64_t t0 = pc::timebase::sinceStartMicros();
    alarm.timer.arm(t0 + 1'000);
    const int64_t tick = pc::nextBiosTick();
    ASSERT_GT(tick, t0 + 1'000);
    pc::idleWait();
    EXPECT_EQ(pc::timebase::sinceStartMicros(), tick);
    EXPECT_TRUE(alarm.rangAt.has_value()) << "due at the pump after the sleep all the same";
}

// On the real clock the host wait is given the time to the earliest deadline, a little more.
TEST_F(SleepTest, TheRealClocksWaitLastsUntilTheEarliestDeadline) {
    pc::timebase::useReal();
    Alarm alarm;
    const auto& wait = pc::machine().idle.lastHostWait;
    alarm.timer.arm(pc::timebase::sinceStartMicros() + 30'000);
    pc::idleWait(5'000);
    EXPECT_LE(wait.timeoutMicros, 30'500);
    EXPECT_GE(wait.timeoutMicros, 25'000);
    EXPECT_TRUE(alarm.rangAt.has_value());
}

// A side that does not tell when it has news is looked at on the marks of its step while the
// program sleeps, wherever the sleep starts; one that tells is not.
class Untold : public pc::HostPollable {
public:
    Untold() { pc::addPollable(this); }
    ~Untold() override { pc::removePollable(this); }
    void pollDescriptors(std::vector<int>&) const override {}
    void pump() override {}
    bool canAnswer() const override { return true; }
};

TEST_F(SleepTest, ASideThatDoesNotTellIsLookedAtOnTheMarksOfItsStep) {
    pc::timebase::advanceMicros(1'234);
    {
        Untold untold;
        pc::idleWait();
        EXPECT_EQ(pc::timebase::sinceStartMicros(), pc::kUntoldStepMicros);
        pc::idleWait();
        EXPECT_EQ(pc::timebase::sinceStartMicros(), 2 * pc::kUntoldStepMicros);
    }
    const int64_t tick = pc::nextBiosTick();
    ASSERT_GT(tick - pc::timebase::sinceStartMicros(), pc::kUntoldStepMicros) << "the test needs a later tick";
    pc::idleWait();
    EXPECT_EQ(pc::timebase::sinceStartMicros(), tick) << "gone: the sleep waits for the clock's tick";
}

}  // namespace
