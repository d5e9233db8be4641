#include <unistd.h>

#include <pthread.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "machine_fixture.h"
#include "pc/clock.h"
#include "pc/core.h"
#include "pc/ports.h"
#include "crt/runtime.h"
#include "pc/service.h"

namespace {

class FakeHost : public pc::HostPollable {
public:
    void pollDescriptors(std::vector<int>& fds) const override {
        if (fd >= 0) fds.push_back(fd);
    }
    bool tellsWhen() const override { return true; }  // only its descriptor tells
    bool inputWaiting() const override { return waiting > 0; }
    void pump() override {
        ++pumps;
        if (waiting > 0) --waiting;  // one pump moves one load of what waits
    }
    bool canAnswer() const override { return answers; }

    int fd = -1;
    int pumps = 0;
    int waiting = 0;  // loads of input on the host side that the device has room for
    bool answers = true;
};

class ServiceTest : public pctest::Machine {
protected:
    void SetUp() override {
        Machine::SetUp();
        pc::addPollable(&host_);
    }
    void TearDown() override {
        // The machine was given the address of a member, so it is taken back while the fixture
        // still exists.
        pc::removePollable(&host_);
        Machine::TearDown();
    }
    FakeHost host_;
};

TEST_F(ServiceTest, PortAccessesDoNotPumpTheHostEachTime) {
    // Takes whatever pump was already due, so that the count starts just after one.
    pc::pumpHost();
    host_.pumps = 0;
    for (int i = 0; i < 10000; ++i) (void)pc::inportb(0x3FD);
    EXPECT_LT(host_.pumps, 100);  // at most about once a millisecond of real time
}

TEST_F(ServiceTest, AnIdleWaitPumpsTheHost) {
    host_.pumps = 0;
    pc::idleWait(3);
    EXPECT_EQ(host_.pumps, 1);
    // A direct call is not held back like the port reads above: it counts although a pump has just
    // happened.
    pc::pumpHost();
    EXPECT_EQ(host_.pumps, 2);
}

// Input that waits on the host side with room for it in the machine is there for the
// program's next look: a wait does not sleep (no machine time passes) until it is in.
TEST_F(ServiceTest, InputWaitingOnTheHostSideIsTakenWithoutASleep) {
    host_.waiting = 3;
    const int64_t t0 = pc::timebase::sinceStartMicros();
    while (host_.waiting > 0) pc::idleWait();
    EXPECT_EQ(pc::timebase::sinceStartMicros(), t0);
    pc::idleWait();
    EXPECT_GT(pc::timebase::sinceStartMicros(), t0) << "nothing waits: the wait sleeps";
}

TEST_F(ServiceTest, ALookTheInputWatchAskedForIsTakenWithoutASleep) {
    pc::requestLook();
    host_.pumps = 0;
    const int64_t t0 = pc::timebase::sinceStartMicros();
    pc::idleWait();
    EXPECT_EQ(pc::timebase::sinceStartMicros(), t0);
    EXPECT_GE(host_.pumps, 1);
    pc::idleWait();
    EXPECT_GT(pc::timebase::sinceStartMicros(), t0) << "the look is taken once";
}

// On the real clock a wait sleeps on the host's descriptors for as long as it was asked (a
// little more, so that what it waited for is there when it wakes) and no longer, and input on
// a descriptor ends it. What is checked is the deadline the sleep was given and why it woke,
// not the wall time, which a loaded machine stretches.
TEST_F(ServiceTest, ARealIdleWaitSleepsOnTheDescriptorsAndWakesForInput) {
    pc::timebase::useReal();
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    host_.fd = pipeFds[0];
    const auto& wait = pc::machine().idle.lastHostWait;
    pc::idleWait(20);
    EXPECT_GE(wait.timeoutMicros, 19'000);
    EXPECT_LE(wait.timeoutMicros, 20'500);
    EXPECT_EQ(wait.ready, 0) << "the time ran out";
    ASSERT_EQ(write(pipeFds[1], "k", 1), 1);
    pc::idleWait(200);
    EXPECT_EQ(wait.ready, 1) << "the key ended the wait";
    close(pipeFds[0]);
    close(pipeFds[1]);
}

// A program that only looks at the BIOS clock sleeps until its next tick, and no longer.
TEST_F(ServiceTest, ARealSleepOnTheClocksLooksEndsAtItsNextTick) {
    pc::timebase::useReal();
    const auto& wait = pc::machine().idle.lastHostWait;
    for (int i = 0; i < 2; ++i) {
        const int64_t before = pc::timebase::sinceStartMicros();
        const int64_t tick = pc::nextBiosTick();
        for (int look = 0; look < 100 && wait.timeoutMicros == pc::kNever; ++look) pc::idlePoll(pc::ClockLook::BiosTick);
        ASSERT_NE(wait.timeoutMicros, pc::kNever) << "the looks put the program to sleep";
        EXPECT_LE(wait.timeoutMicros, tick - before + 1'000) << "no later than the tick";
        EXPECT_GE(wait.timeoutMicros, tick - pc::timebase::sinceStartMicros() - 1'000) << "not before it";
        pc::machine().idle.lastHostWait = {};
    }
}

TEST_F(ServiceTest, APacedVirtualWaitTakesAFractionOfItsLengthInRealTime) {
    pc::MachineConfig c = pctest::testConfig();
    // At 20, the 200 ms of virtual time should cost about 200 / 20 = 10 ms of real time; the
    // bounds of 9 and 100 ms leave room for rounding and a busy machine.
    c.virtualPacing = 20;
    pc::boot(c);
    pc::addPollable(&host_);
    auto t0 = std::chrono::steady_clock::now();
    pc::idleWait(200);
    auto real = std::chrono::steady_clock::now() - t0;
    EXPECT_EQ(pc::timebase::sinceStartMicros(), 200'000);
    EXPECT_GE(real, std::chrono::milliseconds(9));
    EXPECT_LT(real, std::chrono::milliseconds(100));
}

class UnansweredTest : public ServiceTest {
protected:
    // Replaces the parent's SetUp instead of extending it, so the machine boots once, with this
    // configuration; the inherited TearDown still removes the host.
    void SetUp() override {
        pc::MachineConfig c = pctest::testConfig();
        c.console = pc::ConsoleKind::None;  // no sysop terminal: only the fake host can answer
        c.logFile = "/dev/null";
        c.unansweredLimitMs = 2000;
        pc::boot(c);
        pc::addPollable(&host_);
    }
};

TEST_F(UnansweredTest, AWaitNobodyCanAnswerEndsTheProgramAsAHangUp) {
    host_.answers = false;
    int64_t start = pc::timebase::sinceStartMicros();
    int code = crt::runUntilExit([] {
        for (int i = 0; i < 10'000'000; ++i) pc::idlePoll();  // a key loop nobody answers
    });
    EXPECT_EQ(code, 0);
    int64_t waited = pc::timebase::sinceStartMicros() - start;
    EXPECT_GE(waited, 2'000'000);
    EXPECT_LT(waited, 2'100'000);
}

TEST_F(UnansweredTest, SomeoneWhoCanAnswerKeepsTheWaitGoing) {
    int code = crt::runUntilExit([] {
        for (int i = 0; i < 10000; ++i) pc::idleWait(5);  // fifty seconds
    });
    EXPECT_EQ(code, crt::kReturnedNormally);
}

// A status register that finds nothing new: it says so from inside its read.
class QuietStatus : public pc::PortDevice {
public:
    QuietStatus() { pc::claimPorts(0x3FE, 0x3FE, this); }
    ~QuietStatus() override { pc::releasePorts(this); }
    uint8_t portRead(uint16_t) override {
        pc::idlePoll();
        ++completed;  // the read finishes whatever the idle poll leads to
        return 0;
    }
    void portWrite(uint16_t, uint8_t) override {}
    // The test's loop counts reads before the access and the device counts completed inside it;
    // they are equal only if no read was abandoned halfway.
    int reads = 0, completed = 0;
};

TEST_F(UnansweredTest, IdlePollsFromARegisterReadTakeEffectAfterTheRead) {
    host_.answers = false;
    QuietStatus status;
    int code = crt::runUntilExit([&] {
        for (int i = 0; i < 10'000'000; ++i) {
            ++status.reads;
            (void)pc::inportb(0x3FE);
        }
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(status.completed, status.reads);
    EXPECT_GE(pc::timebase::sinceStartMicros(), 2'000'000);
}

TEST_F(UnansweredTest, AfterAHangUpSignalEvenASessionWithASysopEnds) {
    raise(SIGTERM);
    int code = crt::runUntilExit([] {
        for (int i = 0; i < 10'000'000; ++i) pc::idlePoll();
    });
    EXPECT_EQ(code, 0);
}

void waitInExitStep() {
    for (int i = 0; i < 100'000; ++i) pc::idleWait(5);
}
bool g_secondStepRan = false;
void secondStep() { g_secondStepRan = true; }

TEST_F(UnansweredTest, EachExitStepGetsItsOwnStretch) {
    host_.answers = false;
    g_secondStepRan = false;
    crt::atexit(secondStep);
    crt::atexit(waitInExitStep);
    int64_t start = pc::timebase::sinceStartMicros();
    int code = crt::runUntilExit([] { waitInExitStep(); });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(g_secondStepRan);
    EXPECT_GE(pc::timebase::sinceStartMicros() - start, 4'000'000);
}

TEST(Hangup, SignalsSetTheHangupFlag) {
    pc::boot(pctest::testConfig());
    EXPECT_FALSE(pc::hangupRequested());
    raise(SIGHUP);
    EXPECT_TRUE(pc::hangupRequested());
    // Starts again with the flag down; otherwise the check after SIGTERM would pass on what SIGHUP
    // left.
    pc::boot(pctest::testConfig());
    raise(SIGTERM);
    EXPECT_TRUE(pc::hangupRequested());
    raise(SIGPIPE);  // ignored: the process goes on
    pc::shutdownHost();
}

// On the real clock a hang-up signal ends an idle sleep that has nothing else to end it:
// one that came just before the sleep, and one that comes while it sleeps. Broken, each wait
// below lasts its whole 20 s.
TEST(Hangup, ASignalEndsTheRealClocksSleepWhenEverItComes) {
    pc::MachineConfig config = pctest::testConfig();
    config.virtualClock = false;
    pc::boot(config);
    using Clock = std::chrono::steady_clock;

    raise(SIGHUP);  // before the sleep
    Clock::time_point start = Clock::now();
    pc::idleWait(20'000);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));

    pc::boot(config);
    const pthread_t program = pthread_self();
    std::thread board([program] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // Aimed at the sleeping thread: a signal sent to the whole process could be delivered to
        // this one instead.
        pthread_kill(program, SIGTERM);  // while it sleeps
    });
    start = Clock::now();
    pc::idleWait(20'000);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
    board.join();
    pc::shutdownHost();
}

}  // namespace
