// Multitasker detection and time-slice release.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "door/slice.h"
#include "pc/clock.h"
#include "pc/interrupts.h"
#include "pc/machine.h"

namespace {

// The virtual clock lets the idle tests below compare elapsed time with exactly zero.
pc::MachineConfig ConfigFor(pc::Multitasker m) {
    pc::MachineConfig c;
    c.console = pc::ConsoleKind::Scripted;
    c.virtualClock = true;
    c.multitasker = m;
    return c;
}

// What a multitasker answers, with every call of the three interrupts recorded. Installed
// over the machine's own routines, so each probe's rule is tested on its own.
struct FakeEnvironment {
    // The defaults describe plain DOS 5.0 with neither DESQview nor Windows, so a test sets only
    // the answers it needs.
    bool desqview = false;
    uint8_t windowsAl = 0x00;                // int 2Fh, 1600h
    uint8_t dosMajor = 5, dosMinor = 0;      // int 21h, 30h
    struct Call {
        int intno;
        uint16_t ax, cx, dx;
    };
    std::vector<Call> calls;

    // The routines capture this object's address, so it must stay in place for as long as they can
    // be called. They read the answer fields at call time, so a test may change those after
    // installing.
    void install() {
        pc::setvect(0x21, pc::installResident([this](pc::REGS& r) {
            // The registers are recorded before the answer is written over them, so the log holds
            // what the caller asked.
            calls.push_back({0x21, r.ax, r.cx, r.dx});
            // DESQview is asked for through the DOS set-date call with a date that is not valid.
            // Plain DOS refuses it with FFh in AL, and any other value means that DESQview
            // answered.
            if (r.ax == 0x2B01)
                r.setAL(desqview ? 0x02 : 0xFF);
            else if (r.ah() == 0x30)
                r.ax = uint16_t(dosMajor | (dosMinor << 8));
        }));
        pc::setvect(0x2F, pc::installResident([this](pc::REGS& r) {
            calls.push_back({0x2F, r.ax, r.cx, r.dx});
            // Other int 2Fh functions are recorded but leave the registers alone, the time-slice
            // release among them.
            if (r.ax == 0x1600) r.setAL(windowsAl);
        }));
        // Int 15h is only recorded. It gives no answer, so the release must not depend on one.
        pc::setvect(0x15, pc::installResident([this](pc::REGS& r) {
            calls.push_back({0x15, r.ax, r.cx, r.dx});
        }));
    }
    // Keeps the order of the calls, so a test can check the sequence on one interrupt whatever the
    // others did.
    std::vector<uint16_t> axOf(int intno) const {
        std::vector<uint16_t> out;
        for (const Call& c : calls)
            if (c.intno == intno) out.push_back(c.ax);
        return out;
    }
};

class SliceTest : public ::testing::Test {
protected:
    // The fakes go in after the boot so that they lie over the machine's own routines. The reset
    // drops the result of an earlier detection, which would otherwise still steer timeslice().
    void SetUp() override {
        pc::boot(ConfigFor(pc::Multitasker::None));
        reset_multitasker();
        env.install();
    }
    FakeEnvironment env;
};

// The expected codes are 0 for none, 1 for DESQview, 2 for Windows, 3 for OS/2 2.0 and 4 for OS/2
// from 2.10 up.
struct ProbeCase {
    const char* name;
    bool desqview;
    uint8_t windowsAl, dosMajor, dosMinor;
    int expected;
};

class ProbeTest : public SliceTest, public ::testing::WithParamInterface<ProbeCase> {};

TEST_P(ProbeTest, FindsTheEnvironment) {
    const ProbeCase& c = GetParam();
    env.desqview = c.desqview;
    env.windowsAl = c.windowsAl;
    env.dosMajor = c.dosMajor;
    env.dosMinor = c.dosMinor;
    EXPECT_EQ(detect_multitasker(), c.expected);
}

// Where two environments answer, the table fixes who wins: DESQview before Windows, and Windows
// before OS/2. An AL of 00h, 01h, 02h, 80h or FFh does not count as Windows, and the search goes
// on. FFh with DOS 20.10 therefore still gives 4. For major version 20 the boundary lies between
// minor 9, which gives 3, and minor 10, which gives 4.
INSTANTIATE_TEST_SUITE_P(
    Environments, ProbeTest,
    ::testing::Values(ProbeCase{"PlainDos5", false, 0x00, 5, 0, 0},
                      ProbeCase{"PlainDos6", false, 0x00, 6, 22, 0},
                      ProbeCase{"Desqview", true, 0x00, 5, 0, 1},
                      ProbeCase{"DesqviewBeforeWindows", true, 0x03, 20, 10, 1},
                      ProbeCase{"Windows3", false, 0x03, 5, 0, 2},
                      ProbeCase{"Windows4BeforeOs2", false, 0x04, 20, 0, 2},
                      ProbeCase{"Windows386v2AtFF", false, 0xFF, 5, 0, 0},
                      ProbeCase{"Windows386v2At01", false, 0x01, 5, 0, 0},
                      ProbeCase{"NoWindows80", false, 0x80, 5, 0, 0},
                      ProbeCase{"Windows02IsTooOld", false, 0x02, 5, 0, 0},
                      ProbeCase{"Windows386v2ThenOs2", false, 0xFF, 20, 10, 4},
                      ProbeCase{"NoWindows80ThenOs2", false, 0x80, 20, 0, 3},
                      ProbeCase{"Os2v20", false, 0x00, 20, 0, 3},
                      ProbeCase{"Os2v21", false, 0x00, 20, 10, 4},
                      ProbeCase{"Os2v23", false, 0x00, 20, 30, 4},
                      ProbeCase{"Os2v24", false, 0x00, 20, 40, 4},
                      ProbeCase{"Os2Minor9", false, 0x00, 20, 9, 3},
                      ProbeCase{"Dos19", false, 0x00, 19, 10, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Windows and OS/2 are set to answer as well, so the single recorded call proves that they were
// not asked. CX and DX are part of the probe: the test holds them to these exact values.
TEST_F(SliceTest, DesqviewAnswerStopsTheSearch) {
    env.desqview = true;
    env.windowsAl = 0x03;
    env.dosMajor = 20;
    ASSERT_EQ(detect_multitasker(), 1);
    ASSERT_EQ(env.calls.size(), 1u);
    EXPECT_EQ(env.calls[0].ax, 0x2B01);
    EXPECT_EQ(env.calls[0].cx, 0x4445);
    EXPECT_EQ(env.calls[0].dx, 0x5351);
}

TEST_F(SliceTest, ProbesInOrderWhenNothingAnswers) {
    EXPECT_EQ(detect_multitasker(), 0);
    ASSERT_EQ(env.calls.size(), 4u);
    EXPECT_EQ(env.calls[0].intno, 0x21);
    EXPECT_EQ(env.calls[0].ax, 0x2B01);
    EXPECT_EQ(env.calls[1].intno, 0x2F);
    EXPECT_EQ(env.calls[1].ax, 0x1600);
    EXPECT_EQ(env.calls[2].intno, 0x21);
    // Only AH is compared, because it selects the function. The version is asked for twice before
    // the search gives up.
    EXPECT_EQ(env.calls[2].ax >> 8, 0x30);
    EXPECT_EQ(env.calls[3].intno, 0x21);
    EXPECT_EQ(env.calls[3].ax >> 8, 0x30);
}

TEST_F(SliceTest, NothingFoundReleasesNothing) {
    ASSERT_EQ(detect_multitasker(), 0);
    // The probes are dropped from the log, so whatever it holds afterwards came from timeslice().
    env.calls.clear();
    timeslice();
    EXPECT_TRUE(env.calls.empty());
}

TEST_F(SliceTest, BeforeDetectionReleasesNothing) {
    timeslice();
    EXPECT_TRUE(env.calls.empty());
}

TEST_F(SliceTest, DesqviewSwitchesStackAroundTheRelease) {
    env.desqview = true;
    ASSERT_EQ(detect_multitasker(), 1);
    env.calls.clear();
    timeslice();
    // The order matters: the release in the middle must run on DESQview's stack, so the switch to
    // it comes first and the switch back last.
    EXPECT_EQ(env.axOf(0x15), (std::vector<uint16_t>{0x101A, 0x1000, 0x1025}));
    EXPECT_EQ(env.calls.size(), 3u);
}

TEST_F(SliceTest, WindowsAndOs2v20ReleaseThroughInt2F) {
    // The environment object is shared by both rounds, so the second sets AL back to 0. With 03h
    // still there, Windows would be found before OS/2 and the code would be 2 instead of 3.
    for (auto [al, major, code] : {std::tuple{0x03, 5, 2}, std::tuple{0x00, 20, 3}}) {
        reset_multitasker();
        env.windowsAl = uint8_t(al);
        env.dosMajor = uint8_t(major);
        ASSERT_EQ(detect_multitasker(), code);
        env.calls.clear();
        timeslice();
        EXPECT_EQ(env.axOf(0x2F), (std::vector<uint16_t>{0x1680})) << code;
        // The total count shows that no other recorded interrupt was used beside the one release
        // call.
        EXPECT_EQ(env.calls.size(), 1u) << code;
    }
}

// The machine's own multitasker model, as the configuration chooses it.
class ConfiguredMultitaskerTest
    : public ::testing::TestWithParam<std::pair<pc::Multitasker, int>> {
protected:
    // No fake is installed here, so detection and release run against the routines that the boot
    // set up for the chosen multitasker.
    void SetUp() override {
        pc::boot(ConfigFor(GetParam().first));
        reset_multitasker();
    }
};

TEST_P(ConfiguredMultitaskerTest, IsDetected) { EXPECT_EQ(detect_multitasker(), GetParam().second); }

TEST_P(ConfiguredMultitaskerTest, ReleaseIdlesOnlyUnderAMultitasker) {
    detect_multitasker();
    // Interrupts are turned off first so that finding them on afterwards can only be the work of
    // the release.
    pc::disable();  // the OS/2 idle call is made with interrupts enabled
    const int64_t before = pc::timebase::nowMicros();
    timeslice();
    const int64_t idled = pc::timebase::nowMicros() - before;
    // Without a multitasker the release must take no time at all. With one, any positive time will
    // do, as the length of a slice is not fixed here.
    if (GetParam().second == 0) {
        EXPECT_EQ(idled, 0);
    } else {
        EXPECT_GT(idled, 0);
    }
    if (GetParam().second == 4) {
        EXPECT_TRUE(pc::interruptsEnabled());
    }
    // Turns interrupts back on for the kinds whose release is not required to do so.
    pc::enable();
}

// Pairs each configured kind with the code detection must return, the same codes as in the probe
// table.
INSTANTIATE_TEST_SUITE_P(Kinds, ConfiguredMultitaskerTest,
                         ::testing::Values(std::pair{pc::Multitasker::None, 0},
                                           std::pair{pc::Multitasker::DESQview, 1},
                                           std::pair{pc::Multitasker::Windows, 2},
                                           std::pair{pc::Multitasker::OS2_20, 3},
                                           std::pair{pc::Multitasker::OS2_21, 4}));

}  // namespace
