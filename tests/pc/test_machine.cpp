// The machine as one object: a reboot builds a new one, so that nothing of a run reaches the
// next; devices that share an interrupt line share it at the controller.
#include "machine_fixture.h"
#include "pc/bios.h"
#include "pc/core.h"
#include "crt/dos.h"
#include "pc/interrupts.h"
#include "pc/memory.h"
#include "pc/pic.h"
#include "pc/ports.h"
#include "crt/runtime.h"

namespace {

int g_ran = 0;
void countingHandler() {
    ++g_ran;
    pc::outportb(0x20, 0x20);
}
void step() {}

TEST(MachineTest, ARebootBuildsAFreshMachine) {
    pc::boot(pctest::testConfig());
    const pc::FarPtr biosIret = pc::getvect(0x60);
    pc::setvect(0x60, countingHandler);
    pc::pokeb(0x9000, 0x10, 0xAB);
    ASSERT_TRUE(pc::keyboard::push(pc::keyboard::forChar('y')));
    pc::outportb(0x21, 0x00);  // every master line open
    crt::atexit(step);
    pc::timebase::advanceMs(5000);

    pc::boot(pctest::testConfig());
    EXPECT_EQ(pc::getvect(0x60), biosIret);
    EXPECT_EQ(pc::peekb(0x9000, 0x10), 0);
    EXPECT_FALSE(pc::keyboard::hasKey());
    EXPECT_EQ(pc::pic().mask(0), 0xB8);
    EXPECT_EQ(pc::timebase::sinceStartMicros(), 0);
    EXPECT_EQ(crt::runUntilExit([] { crt::exit(2); }), 2);  // the old at-exit list went too
    EXPECT_TRUE(pc::machine().end.steps.empty());
    pc::shutdownHost();
}

TEST(MachineTest, DevicesOnOneLineShareItAtTheController) {
    pc::boot(pctest::testConfig());
    g_ran = 0;
    pc::setvect(pc::irqVector(4), countingHandler);
    pc::outportb(0x21, uint8_t(pc::inportb(0x21) & ~0x10));
    {
        pc::InterruptLine first(pc::machine().pic, 4), second(pc::machine().pic, 4);
        first.set(true);
        pc::servicePoint();
        EXPECT_EQ(g_ran, 1);
        second.set(true);  // the line is high already: no edge
        first.set(false);  // still high: the second drives it
        pc::servicePoint();
        EXPECT_EQ(g_ran, 1);
        second.set(false);
        second.set(true);  // low, then high again: an edge
        pc::servicePoint();
        EXPECT_EQ(g_ran, 2);
    }  // a line that goes away lets go of the wire
    EXPECT_EQ(pc::pic().requests(0) & 0x10, 0);
    pc::InterruptLine third(pc::machine().pic, 4);
    third.set(true);
    pc::servicePoint();
    EXPECT_EQ(g_ran, 3);
    third.set(false);
    pc::shutdownHost();
}

}  // namespace
