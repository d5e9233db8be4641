/*
 * Drives the pair of interrupt controllers through their ports and checks which handlers run, in
 * what order, and what stays in service. A LineDevice raises its interrupt line when 1 is written
 * to its port and lowers it on 0; the handlers installed by the fixture record themselves in
 * handlerLog and end the interrupt as g_eoi tells them. Handlers run during port writes or
 * pc::enable, so a test can check the log straight after. A line must be unmasked, and must go
 * from low to high, before its handler runs.
 */
#include "line_device.h"
#include "machine_fixture.h"

namespace {

using pctest::handlerLog;
using pctest::LineDevice;

LineDevice* g_device = nullptr;
// How the handlers end their interrupts.
enum class Eoi { Proper, MasterOnly, SlaveOnly, None } g_eoi = Eoi::Proper;

void note(int id, bool slave) {
    auto& log = handlerLog();
    log.order.push_back(id);
    if (g_device && g_device->inside) log.ranInsideAccess = true;
    log.flagSetInside = pc::interruptsEnabled();
    // Both in-service registers are read before the commands below, which would clear the bits.
    // Each handler overwrites the last one's values; only the order accumulates.
    log.masterIsr = pc::pic().inService(0);
    log.slaveIsr = pc::pic().inService(1);
    if (slave && (g_eoi == Eoi::Proper || g_eoi == Eoi::SlaveOnly)) pc::outportb(0xA0, 0x20);
    // SlaveOnly withholds the master's command from slave interrupts only: a handler on a master
    // line still sends it, and None alone stops it there.
    if (g_eoi == Eoi::Proper || g_eoi == Eoi::MasterOnly || (!slave && g_eoi != Eoi::None))
        pc::outportb(0x20, 0x20);
}
void irq3Handler() { note(3, false); }
void irq4Handler() { note(4, false); }
void irq5Handler() { note(5, false); }
void irq10Handler() { note(10, true); }

class PicTest : public pctest::Machine {
protected:
    void SetUp() override {
        // The base class goes first: a boot builds a new machine, and vectors set before it would
        // be lost.
        Machine::SetUp();
        handlerLog() = {};
        g_eoi = Eoi::Proper;
        pc::setvect(pc::irqVector(3), irq3Handler);
        pc::setvect(pc::irqVector(4), irq4Handler);
        pc::setvect(pc::irqVector(5), irq5Handler);
        pc::setvect(pc::irqVector(10), irq10Handler);
    }
    void TearDown() override {
        g_device = nullptr;
        Machine::TearDown();
    }
    // Reads the mask back and clears one bit, so the other lines keep their state. IRQ 10 is bit 2
    // at A1h; the master is not touched, so the cascade must be open already.
    static void unmask(int irq) {
        uint16_t port = irq < 8 ? 0x21 : 0xA1;
        pc::outportb(port, uint8_t(pc::inportb(port) & ~(1 << (irq & 7))));
    }
};

TEST_F(PicTest, UnclaimedPortsReadFFAndIgnoreWrites) {
    pc::outportb(0x310, 0x12);
    EXPECT_EQ(pc::inportb(0x310), 0xFF);
    LineDevice d(0x310, 5);
    EXPECT_EQ(pc::inportb(0x310), 0x42);
    pc::releasePorts(&d);
    EXPECT_EQ(pc::inportb(0x310), 0xFF);
}

TEST_F(PicTest, BiosLeavesTheSerialLinesMaskedAndTheCascadeOpen) {
    uint8_t master = pc::inportb(0x21);
    EXPECT_TRUE(master & 0x08);
    EXPECT_TRUE(master & 0x10);
    EXPECT_FALSE(master & 0x04);
    EXPECT_EQ(pc::pic().mask(0), master);
}

TEST_F(PicTest, ALineHeldHighBringsOneInterrupt) {
    LineDevice d(0x300, 5);
    unmask(5);
    pc::outportb(0x300, 1);
    // The handler has ended its interrupt each time, so a controller that went by level would
    // interrupt again on these writes.
    for (int i = 0; i < 10; ++i) pc::outportb(0x300, 1);  // stays high
    EXPECT_EQ(handlerLog().order, std::vector<int>{5});
    pc::outportb(0x300, 0);
    pc::outportb(0x300, 1);  // a new rising edge
    EXPECT_EQ(handlerLog().order, (std::vector<int>{5, 5}));
}

TEST_F(PicTest, AMaskedRequestWaitsAndComesWhenUnmasked) {
    LineDevice d(0x300, 4);
    pc::outportb(0x300, 1);
    d.touch();
    EXPECT_TRUE(handlerLog().order.empty());
    EXPECT_TRUE(pc::pic().requests(0) & 0x10);
    // The request stayed latched while masked. The write to the mask register delivers it, and the
    // handler has run by the time unmask returns.
    unmask(4);
    EXPECT_EQ(handlerLog().order, std::vector<int>{4});
    EXPECT_EQ(pc::pic().requests(0) & 0x10, 0);
}

TEST_F(PicTest, HigherPriorityFirstAndLowerWaitsForTheEndOfInterrupt) {
    LineDevice d3(0x300, 3), d4(0x301, 4);
    unmask(3);
    unmask(4);
    g_eoi = Eoi::None;
    // Interrupts stay off until both requests are pending. IRQ 4 is raised first, so running IRQ 3
    // first proves priority and not order of arrival.
    pc::disable();
    pc::outportb(0x301, 1);
    pc::outportb(0x300, 1);
    pc::enable();
    EXPECT_EQ(handlerLog().order, std::vector<int>{3});  // IRQ 3 in service holds IRQ 4
    EXPECT_EQ(pc::pic().inService(0), 0x08);
    pc::outportb(0x20, 0x20);
    EXPECT_EQ(handlerLog().order, (std::vector<int>{3, 4}));
    EXPECT_EQ(pc::pic().inService(0), 0x10);
}

TEST_F(PicTest, SlaveInterruptIsInServiceAtBothControllersUntilBothEnd) {
    LineDevice d(0x300, 10);
    unmask(10);
    pc::outportb(0x300, 1);
    ASSERT_EQ(handlerLog().order, std::vector<int>{10});
    EXPECT_EQ(handlerLog().masterIsr, 0x04);  // through the master's IR2
    // The same value for another reason: IRQ 10 is input 2 of the slave, 10 - 8 = 2, hence bit 04h
    // here as well.
    EXPECT_EQ(handlerLog().slaveIsr, 0x04);
    EXPECT_EQ(pc::pic().inService(0), 0);
    EXPECT_EQ(pc::pic().inService(1), 0);
    pc::outportb(0x300, 0);
    pc::outportb(0x300, 1);
    EXPECT_EQ(handlerLog().order, (std::vector<int>{10, 10}));
}

// What to leave out, and the in-service bits that must then remain. Either bit alone is enough to
// block: the slave's holds back IRQ 10 itself, the master's holds back its input 2, through which
// the slave reports.
struct MissingEoi {
    Eoi eoi;
    uint8_t masterIsr, slaveIsr;
};
class SlaveEoiTest : public PicTest, public ::testing::WithParamInterface<MissingEoi> {};

TEST_P(SlaveEoiTest, AMissingEndOfInterruptBlocksTheNextRequest) {
    LineDevice d(0x300, 10);
    unmask(10);
    g_eoi = GetParam().eoi;
    pc::outportb(0x300, 1);
    pc::outportb(0x300, 0);
    pc::outportb(0x300, 1);
    EXPECT_EQ(handlerLog().order, std::vector<int>{10});
    EXPECT_EQ(pc::pic().inService(0), GetParam().masterIsr);
    EXPECT_EQ(pc::pic().inService(1), GetParam().slaveIsr);
}

INSTANTIATE_TEST_SUITE_P(Controllers, SlaveEoiTest,
                         ::testing::Values(MissingEoi{Eoi::MasterOnly, 0x00, 0x04},
                                           MissingEoi{Eoi::SlaveOnly, 0x04, 0x00},
                                           MissingEoi{Eoi::None, 0x04, 0x04}));

TEST_F(PicTest, Ocw3SelectsTheRequestOrInServiceRegister) {
    LineDevice d(0x300, 5);
    unmask(5);
    // With interrupts off the request stays pending, so IRQ 5 shows as 1 << 5 = 20h in the request
    // register and nothing is in service yet.
    pc::disable();
    pc::outportb(0x300, 1);
    pc::outportb(0x20, 0x0A);
    EXPECT_EQ(pc::inportb(0x20), 0x20);
    pc::outportb(0x20, 0x0B);
    EXPECT_EQ(pc::inportb(0x20), 0x00);
    pc::enable();
}

TEST_F(PicTest, AnInitialisationSequenceMovesTheVectorBase) {
    LineDevice d(0x300, 5);
    pc::setvect(0x55, irq4Handler);
    pc::outportb(0x20, 0x11);  // ICW1: cascade, ICW4 follows
    pc::outportb(0x21, 0x50);  // ICW2: base 50h
    pc::outportb(0x21, 0x04);  // ICW3: slave on IR2
    pc::outportb(0x21, 0x01);  // ICW4: 8086 mode
    EXPECT_EQ(pc::inportb(0x21), 0x00);  // initialisation clears the mask
    pc::outportb(0x300, 1);
    EXPECT_EQ(handlerLog().order, std::vector<int>{4});
}

}  // namespace
