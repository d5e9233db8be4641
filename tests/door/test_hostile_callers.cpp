// Callers who hold the node: an XOFF that no XON follows, a caller who never reads, keys
// that never stop. Whatever they do, the call ends by the caller's time limit and a little,
// and the sysop's F9 ends it at once; the door's last words do not hold it either. Through
// the UART driver and through the FOSSIL driver, on the virtual clock.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "door_io_fixture.h"
#include "pc/service.h"

namespace {

using doortest::DoorIOTest;

enum class Driver { Uart, Fossil };
enum class Caller { HoldsXoff, KeepsSendingXoff, NeverReads, FloodsKeys };
struct Setup {
    Driver driver;
    Caller caller;
};

std::string SetupName(const ::testing::TestParamInfo<Setup>& info) {
    static const char* const kCallers[] = {"HoldsXoff", "KeepsSendingXoff", "NeverReads", "FloodsKeys"};
    return std::string(info.param.driver == Driver::Uart ? "Uart" : "Fossil") + kCallers[int(info.param.caller)];
}

double Seconds() { return double(pc::timebase::sinceStartMicros()) / 1e6; }

// The hostile caller, acting at every pump of the host. Keys that never stop come as fast
// as the door takes them, and time passes while it does (5 ms for each 256 of them).
class Hostile : public pc::HostPollable {
public:
    Hostile(host::ScriptedLine* line, Caller kind) : line_(line), kind_(kind) { pc::addPollable(this); }
    ~Hostile() override { pc::removePollable(this); }
    void pollDescriptors(std::vector<int>&) const override {}
    bool canAnswer() const override { return true; }
    void pump() override {
        // A door that would hold on for ever is ended by a hang-up, and the test fails on time.
        if (Seconds() > 300) line_->setCarrier(false);
        switch (kind_) {
        case Caller::HoldsXoff:
            if (!started_) line_->feed("\x13");
            break;
        case Caller::KeepsSendingXoff:
            if (Seconds() >= next_) {
                line_->feed("\x13");
                next_ = Seconds() + 1;
            }
            break;
        case Caller::NeverReads:
            line_->stopReading(true);
            break;
        case Caller::FloodsKeys:
            if (line_->available() < 256) {
                line_->feed(std::string(256, 'a'));
                pc::timebase::advanceMs(5);
            }
            break;
        }
        started_ = true;
    }

private:
    host::ScriptedLine* line_;
    Caller kind_;
    bool started_ = false;
    double next_ = 0;
};

// Does `action` once, at the first pump at or after `at` seconds of machine time.
class At : public pc::HostPollable {
public:
    At(double at, std::function<void()> action) : at_(at), action_(std::move(action)) { pc::addPollable(this); }
    ~At() override { pc::removePollable(this); }
    void pollDescriptors(std::vector<int>&) const override {}
    bool canAnswer() const override { return true; }
    void pump() override {
        if (action_ && Seconds() >= at_) std::exchange(action_, nullptr)();
    }

private:
    double at_;
    std::function<void()> action_;
};

// A screen's worth of text, as the game sends between two prompts.
const std::string& Screenful() {
    static const std::string text = [] {
        std::string s;
        for (int i = 0; i < 40; ++i) s += "The reels spin and the categories light up, one by one. ";
        return s;
    }();
    return text;
}

// The game as the door runs it: a screen, then an answer; and, at the end, a last screen
// (the top ten) and a wait for Enter in an exit step.
void Play() {
    for (;;) {
        TDPuts(Screenful().c_str());
        char answer[40];
        TDGets(answer, sizeof answer);
    }
}
int g_lastWordsAt = 0;
double g_lastWordsFrom = 0;
bool g_timeUpShown = false;
void LastWords() {
    g_lastWordsFrom = Seconds();
    std::string screen;  // the door's area of the local screen
    for (int cell = 0; cell < 23 * 80; ++cell) screen += char(pc::peekb(0xB800, uint16_t(cell * 2)));
    g_timeUpShown = screen.find("Sorry, your time has expired!") != std::string::npos;
    TDPuts(Screenful().c_str());
    g_lastWordsAt = int(Seconds());
    while (TDGetch() != 13) {
    }
}

class HostileCallerTest : public DoorIOTest, public ::testing::WithParamInterface<Setup> {
protected:
    void Configure(pc::MachineConfig& c) override {
        c.com[0].kind = pc::LineConfig::Kind::Scripted;
        c.fossil = GetParam().driver == Driver::Fossil;
        c.unansweredLimitMs = 0;
    }
    void SetUp() override {
        DoorIOTest::SetUp();
        if (GetParam().driver == Driver::Fossil) {
            ASSERT_EQ(TDDetectFOSSIL(), 1);
        }
        TDSerialPort = 1;
        TDBaudRate = 38400;
        TDCommOpen(1);
        TDCommSetPort(38400, 8, 0, 1);
        caller_ = host::scriptedLine(1);
        ASSERT_NE(caller_, nullptr);
        g_lastWordsAt = -1;
        g_timeUpShown = false;
    }
    void TearDown() override {
        TDCommClose();
        ResetCommState();
        pc::shutdownHost();
        DoorIOTest::TearDown();
    }

    host::ScriptedLine* caller_ = nullptr;
};

TEST_P(HostileCallerTest, TheCallEndsByTheTimeLimitAndTenSeconds) {
    TDMinutesLeft = 1;
    const double start = Seconds();
    Hostile hostile(caller_, GetParam().caller);
    crt::atexit(LastWords);
    EXPECT_EQ(crt::runUntilExit(Play), 0);
    EXPECT_GE(g_lastWordsAt, 0) << "the exit step ran";
    EXPECT_GE(g_lastWordsFrom - start, 60);
    EXPECT_LE(g_lastWordsFrom - start, 70) << "the time limit was seen late";
    // Keys that never stop make this model's time pass with every byte the door drops.
    if (GetParam().caller != Caller::FloodsKeys) {
        EXPECT_LE(Seconds() - start, 70) << "the last words held the node";
    }
    EXPECT_TRUE(g_timeUpShown);
}

TEST_P(HostileCallerTest, F9EndsTheCallAtOnce) {
    const double start = Seconds();
    Hostile hostile(caller_, GetParam().caller);
    At f9(start + 20, [] { pc::keyboard::push(pc::keyWord(pc::scan::F9, 0)); });
    // The top ten waits for the caller's Enter after F9 as on any call: a second F9 ends it.
    At again(start + 21, [] { pc::keyboard::push(pc::keyWord(pc::scan::F9, 0)); });
    crt::atexit(LastWords);
    EXPECT_EQ(crt::runUntilExit(Play), 0);
    EXPECT_GE(g_lastWordsAt, 0) << "the exit step ran";
    EXPECT_GE(g_lastWordsFrom - start, 20);
    EXPECT_LE(g_lastWordsFrom - start, 21) << "F9 was seen at once";
    // Keys that never stop make this model's time pass with every byte the door drops.
    if (GetParam().caller != Caller::FloodsKeys) {
        EXPECT_LE(Seconds() - start, 23) << "the last words did not hold the node";
    }
}

INSTANTIATE_TEST_SUITE_P(Callers, HostileCallerTest,
                         ::testing::Values(Setup{Driver::Uart, Caller::HoldsXoff},
                                           Setup{Driver::Uart, Caller::KeepsSendingXoff},
                                           Setup{Driver::Uart, Caller::NeverReads},
                                           Setup{Driver::Uart, Caller::FloodsKeys},
                                           Setup{Driver::Fossil, Caller::HoldsXoff},
                                           Setup{Driver::Fossil, Caller::KeepsSendingXoff},
                                           Setup{Driver::Fossil, Caller::NeverReads},
                                           Setup{Driver::Fossil, Caller::FloodsKeys}),
                         SetupName);

}  // namespace
