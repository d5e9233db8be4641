/*
 * Runs the same checks on a machine booted under each kind of multitasker, and under none. A test
 * makes the calls a program would use to detect its host or give up its time slice, then compares
 * the registers with what that kind answers. Elapsed machine time shows whether a release was
 * taken as an idle wait.
 */
#include "machine_fixture.h"
#include "pc/cpu.h"
#include "pc/interrupts.h"
#include "pc/multitasker.h"

namespace {

using pc::Multitasker;

class MultitaskerTest : public ::testing::TestWithParam<Multitasker> {
protected:
    void SetUp() override {
        pc::MachineConfig c = pctest::testConfig();
        c.multitasker = GetParam();
        pc::boot(c);
    }
    void TearDown() override { pc::shutdownHost(); }
    static int64_t elapsed() { return pc::timebase::sinceStartMicros(); }
};

pc::REGS call(int intno, uint16_t ax) {
    pc::REGS r;
    r.ax = ax;
    pc::int86(intno, r);
    return r;
}

TEST_P(MultitaskerTest, WindowsInstallationCheck) {
    // The other kinds may answer 0, 1, 2, 80h or FFh, but not the 3 that a program reads as
    // Windows 3.x.
    uint8_t al = call(0x2F, 0x1600).al();
    if (GetParam() == Multitasker::Windows)
        EXPECT_EQ(al, 0x03);
    else
        EXPECT_TRUE(al == 0x00 || al == 0x80 || al == 0x01 || al == 0xFF || al < 3) << int(al);
}

TEST_P(MultitaskerTest, ReleasingTheSliceThroughInt2FIsAnIdleWait) {
    int64_t before = elapsed();
    pc::REGS r = call(0x2F, 0x1680);
    bool answers = GetParam() == Multitasker::Windows || GetParam() == Multitasker::OS2_20 ||
                   GetParam() == Multitasker::OS2_21;
    // 80h is the AL of the request itself, left as it was because nobody took the call.
    EXPECT_EQ(r.al(), answers ? 0x00 : 0x80);
    EXPECT_EQ(elapsed() > before, answers);
}

TEST_P(MultitaskerTest, DesqviewReleasesTheSliceThroughInt15) {
    int64_t before = elapsed();
    pc::REGS r1 = call(0x15, 0x101A);
    pc::REGS r2 = call(0x15, 0x1000);
    pc::REGS r3 = call(0x15, 0x1025);
    bool dv = GetParam() == Multitasker::DESQview;
    // Time is measured over the three calls together; this does not tell which of them waited.
    EXPECT_EQ(elapsed() > before, dv);
    EXPECT_EQ(r2.carry(), !dv);  // the BIOS has no function 10h
    EXPECT_EQ(r1.carry(), !dv);
    EXPECT_EQ(r3.carry(), !dv);
}

TEST_P(MultitaskerTest, DosSideProbes) {
    // AL is the major version and AH the minor: 0A14h splits into 14h = 20 and 0Ah = 10.
    uint16_t ax = pc::multitasking::dosVersionAx();
    switch (GetParam()) {
    case Multitasker::OS2_20: EXPECT_EQ(ax, 0x0014); break;  // 20.00
    case Multitasker::OS2_21: EXPECT_EQ(ax, 0x0A14); break;  // 20.10
    default: EXPECT_EQ(ax, 0x0005); break;                   // 5.00
    }
    pc::REGS r;
    r.ax = 0x2B01;
    // CX and DX spell DESQ. As a date for function 2Bh that is invalid, which plain DOS reports
    // with AL = FFh, so another AL gives DESQview away.
    r.cx = 0x4445;
    r.dx = 0x5351;
    bool answered = pc::multitasking::answerDesqviewProbe(r);
    EXPECT_EQ(answered, GetParam() == Multitasker::DESQview);
    if (answered) {
        EXPECT_NE(r.al(), 0xFF);
    }
}

TEST_P(MultitaskerTest, HltWithTheIdleSignatureReleasesUnderOs2Only) {
    pc::REGS r;
    r.ax = 1;
    r.dx = 0;
    int64_t before = elapsed();
    pc::cpu::hltIdle(r);
    EXPECT_GT(elapsed(), before);  // HLT waits for the next interrupt anyway
    EXPECT_EQ(r.dx, 0);
    // Only OS2_21 passes over the XOR; the rest, OS2_20 included, end with 1 ^ CA35h = CA34h.
    if (GetParam() == Multitasker::OS2_21)
        EXPECT_EQ(r.ax, 1);
    else
        EXPECT_EQ(r.ax, 1 ^ 0xCA35);  // the XOR after the HLT was executed
}

INSTANTIATE_TEST_SUITE_P(Kinds, MultitaskerTest,
                         ::testing::Values(Multitasker::None, Multitasker::DESQview, Multitasker::Windows,
                                           Multitasker::OS2_20, Multitasker::OS2_21));

}  // namespace
