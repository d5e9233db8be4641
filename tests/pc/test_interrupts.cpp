/*
 * Raises interrupts through a device whose line follows writes to its port, and checks when the
 * handlers run, through which vector and with what interrupt flag. A typical test installs a
 * handler with setvect, triggers it by a port write or int86, and then reads the shared
 * handlerLog. Handlers take no arguments, so the log and g_device are their only link to the test.
 * To get a second interrupt from a line that is already up, a test writes 0 before it writes 1
 * again.
 */
#include "line_device.h"
#include "machine_fixture.h"
#include "crt/runtime.h"

namespace {

using pctest::handlerLog;
using pctest::LineDevice;

// Borrowed from the fixture's device_, and null whenever no such device exists.
LineDevice* g_device = nullptr;

void recordingHandler() {
    auto& log = handlerLog();
    log.order.push_back(1);
    // Kept once true, so a later run cannot hide an earlier one that ran inside an access;
    // flagSetInside holds the last run only.
    log.ranInsideAccess = log.ranInsideAccess || (g_device && g_device->inside);
    log.flagSetInside = pc::interruptsEnabled();
    // The end-of-interrupt command to the master controller; without it this line stays in service
    // and blocks itself and those of lower priority.
    pc::outportb(0x20, 0x20);
}
// Serves only as a second, different routine for comparing entries.
void otherHandler() {}

class InterruptTest : public pctest::Machine {
protected:
    void SetUp() override {
        Machine::SetUp();
        // The log outlives each test, so it has to be emptied here.
        handlerLog() = {};
        device_ = std::make_unique<LineDevice>(0x300, 5);
        g_device = device_.get();
        // Clears bit 5 alone, which unmasks IRQ 5 and leaves the other lines' masks as they were.
        pc::outportb(0x21, uint8_t(pc::inportb(0x21) & ~0x20));
    }
    void TearDown() override {
        // Cleared before the device is destroyed, so a late handler cannot follow a dangling
        // pointer.
        g_device = nullptr;
        device_.reset();
        Machine::TearDown();
    }
    std::unique_ptr<LineDevice> device_;
};

TEST_F(InterruptTest, VectorsLiveInTheTableAtZero) {
    pc::setvect(0x60, pc::FarPtr{0x1234, 0x5678});
    // Entries take four bytes, offset first: 60h * 4 = 180h holds the offset and 182h the segment.
    EXPECT_EQ(pc::peek(0, 0x60 * 4), 0x5678);
    EXPECT_EQ(pc::peek(0, 0x60 * 4 + 2), 0x1234);
    EXPECT_EQ(pc::getvect(0x60), (pc::FarPtr{0x1234, 0x5678}));
}

TEST_F(InterruptTest, AProgramsHandlerGetsOneEntryThatCanBePutBack) {
    pc::FarPtr old = pc::getvect(0x0D);
    pc::setvect(0x0D, recordingHandler);
    pc::FarPtr mine = pc::getvect(0x0D);
    EXPECT_NE(mine, old);
    pc::setvect(0x0C, recordingHandler);
    EXPECT_EQ(pc::getvect(0x0C), mine);  // same routine, same entry
    pc::setvect(0x0B, otherHandler);
    EXPECT_NE(pc::getvect(0x0B), mine);

    pc::setvect(0x0D, old);
    pc::setvect(0x0E, mine);  // the saved far pointer still reaches the routine
    pc::REGS r;
    pc::int86(0x0E, r);
    EXPECT_EQ(handlerLog().order, std::vector<int>{1});
}

TEST_F(InterruptTest, Int86RunsTheResidentRoutineWhoseBytesAreInMemory) {
    const uint8_t code[] = {0xEB, 0x06, 0x00, 0x00, 0x00, 0x00, 0x54, 0x19};
    // What runs is the lambda; the bytes are there for programs that inspect the memory behind a
    // vector.
    pc::FarPtr entry = pc::installResident(
        [](pc::REGS& r) {
            r.ax = 0x1954;
            r.setCarry(true);
        },
        code);
    pc::setvect(0x14, entry);
    pc::FarPtr v = pc::getvect(0x14);
    EXPECT_EQ(pc::peek(v.seg, uint16_t(v.off + 6)), 0x1954);
    EXPECT_EQ(pc::peekb(v.seg, v.off), 0xEB);
    pc::REGS r;
    r.ax = 0x0400;
    pc::int86(0x14, r);
    EXPECT_EQ(r.ax, 0x1954);
    EXPECT_TRUE(r.carry());
}

TEST_F(InterruptTest, AVectorWithoutRoutineActsAsIret) {
    pc::setvect(0x61, pc::FarPtr{0x3000, 0x0000});
    pc::REGS r;
    r.ax = 0x1234;
    r.bx = 0x5678;
    // A flag is set beforehand so that clearing the flags would show up as a change.
    r.flags = pc::REGS::kZero;
    pc::REGS before = r;
    pc::int86(0x61, r);
    EXPECT_EQ(r.ax, before.ax);
    EXPECT_EQ(r.bx, before.bx);
    EXPECT_EQ(r.flags, before.flags);
}

TEST_F(InterruptTest, DefaultHardwareVectorsEndTheInterrupt) {
    pc::outportb(0x300, 1);  // vector 0Dh still the BIOS's
    // Zero in service means the default routine acknowledged the interrupt, so the next one can
    // get through.
    EXPECT_EQ(pc::pic().inService(0), 0);
    pc::setvect(0x0D, recordingHandler);
    pc::outportb(0x300, 0);
    pc::outportb(0x300, 1);
    EXPECT_EQ(handlerLog().order, std::vector<int>{1});
}

TEST_F(InterruptTest, DeliveryComesAfterTheAccessWithTheFlagClear) {
    pc::setvect(0x0D, recordingHandler);
    pc::outportb(0x300, 1);
    EXPECT_EQ(handlerLog().order, std::vector<int>{1});  // by the time the write returned
    EXPECT_FALSE(handlerLog().ranInsideAccess);
    EXPECT_FALSE(handlerLog().flagSetInside);
    EXPECT_TRUE(pc::interruptsEnabled());
}

TEST_F(InterruptTest, NothingIsDeliveredWhileTheFlagIsClearEnableDelivers) {
    pc::setvect(0x0D, recordingHandler);
    pc::disable();
    // The request is held while the flag is clear, and the read after it gives delivery another
    // chance that must not be taken.
    pc::outportb(0x300, 1);
    (void)pc::inportb(0x300);
    EXPECT_TRUE(handlerLog().order.empty());
    pc::enable();
    EXPECT_EQ(handlerLog().order, std::vector<int>{1});
}

// Neither acknowledges the interrupt nor returns, so the exit itself has to restore the flag and
// the controller.
void exitingHandler() { crt::exit(3); }
void noteStep() { handlerLog().flagSetInside = pc::interruptsEnabled(); }

TEST_F(InterruptTest, AnExitThroughAHandlerLeavesTheMachineUsable) {
    pc::setvect(0x0D, exitingHandler);
    crt::atexit(noteStep);
    int code = crt::runUntilExit([] { pc::outportb(0x300, 1); });
    EXPECT_EQ(code, 3);
    EXPECT_TRUE(handlerLog().flagSetInside);  // the exit step ran with interrupts on
    EXPECT_TRUE(pc::interruptsEnabled());
    EXPECT_EQ(pc::pic().inService(0), 0);
    pc::setvect(0x0D, recordingHandler);  // and the next interrupt still comes
    pc::outportb(0x300, 0);
    pc::outportb(0x300, 1);
    EXPECT_EQ(handlerLog().order, std::vector<int>{1});
}

TEST_F(InterruptTest, Irq2ArrivesAtItsOwnVectorThroughTheSlave) {
    LineDevice d(0x302, 2);
    // On the AT the IRQ 2 line is wired to IRQ 9, which is bit 1 of the slave's mask.
    pc::outportb(0xA1, uint8_t(pc::inportb(0xA1) & ~0x02));
    pc::setvect(pc::irqVector(2), recordingHandler);
    pc::outportb(0x302, 1);
    EXPECT_EQ(handlerLog().order, std::vector<int>{1});
    EXPECT_EQ(pc::pic().inService(0), 0);
    // The handler acknowledges only the master, at port 20h, so the slave's bit has to be cleared
    // outside it.
    EXPECT_EQ(pc::pic().inService(1), 0);
}

}  // namespace
