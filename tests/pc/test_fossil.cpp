// The FOSSIL driver's int 14h functions and their register results.
#include <gtest/gtest.h>

#include "pc/clock.h"
#include "crt/dos.h"
#include "pc/fossil.h"
#include "pc/interrupts.h"
#include "pc/memory.h"
#include "serial_fixture.h"

namespace {

using pctest::AtTime;
using pctest::SerialMachine;

// Exercises the FOSSIL driver as a door program would, by raising int 14h with values in registers
// and checking both the registers that come back and what the simulated line saw. The fixture
// boots a machine with the driver installed, and Call() packs one request and returns the
// resulting registers. Tests that move data first initialise with function 04h, then play the
// caller through `line`: feed() followed by Pump() brings input, and sent() shows output. Waiting
// is measured on the machine's own timebase, with AtTime scheduling an event that happens while a
// call is still blocked.
class FossilTest : public SerialMachine {
protected:
    void SetUp() override {
        // The flag has to be in the configuration before Boot(), because the driver is installed
        // as part of booting.
        pc::MachineConfig c = Config();
        c.fossil = true;
        Boot(c);
    }
    static pc::REGS Call(uint8_t function, uint8_t al = 0, uint16_t dx = 0) {
        pc::REGS r;
        // The function number goes in AH and its argument in AL, so Call(0x01, 'Z') raises the
        // interrupt with AX = 0x015A. DX selects the port, 0 unless given.
        r.ax = uint16_t((function << 8) | al);
        r.dx = dx;
        pc::int86(0x14, r);
        return r;
    }
};

TEST_F(FossilTest, TheSignatureStandsSixBytesPastTheEntry) {
    pc::FarPtr entry = pc::getvect(0x14);
    // peek reads a little-endian word, so memory holds 0x54 and then 0x19, with 0x1B as the third
    // byte.
    EXPECT_EQ(pc::peek(entry.seg, uint16_t(entry.off + 6)), 0x1954);
    EXPECT_EQ(pc::peekb(entry.seg, uint16_t(entry.off + 8)), 0x1B);
}

TEST(FossilAbsentTest, WithoutTheDriverInt14hHasNoSignature) {
    // This test has no fixture, so it boots a machine itself and must shut it down again.
    pc::boot(pctest::testConfig());
    pc::FarPtr entry = pc::getvect(0x14);
    EXPECT_NE(pc::peek(entry.seg, uint16_t(entry.off + 6)), 0x1954);
    pc::shutdownHost();
}

TEST_F(FossilTest, InitialiseAnswersWithTheSignatureAndRaisesDtr) {
    pc::REGS r = Call(0x04);
    EXPECT_EQ(r.ax, 0x1954);
    EXPECT_EQ(r.bl(), 0x1B);
    EXPECT_EQ(r.bh(), pc::fossil::kRevision);
    EXPECT_TRUE(line->dtr());
    Call(0x05);
    EXPECT_TRUE(line->dtr()) << "de-initialising leaves DTR";
}

TEST_F(FossilTest, APortWithoutALineIsNotAnswered) {
    pc::REGS r = Call(0x04, 0, 1);
    EXPECT_NE(r.ax, 0x1954);
}

TEST_F(FossilTest, StatusGivesLineStatusInAhAndCarrierInAl) {
    Call(0x04);
    pc::REGS r = Call(0x03);
    // The whole of AH is compared: 0x60 is 0x40 plus 0x20, so bit 0, data waiting, must be clear
    // as well.
    EXPECT_EQ(r.ah(), 0x60) << "nothing received, room to send, all sent";
    EXPECT_EQ(r.al(), 0x88) << "carrier, and bit 3 always";
    line->feed("k");
    Pump();
    r = Call(0x03);
    EXPECT_EQ(r.ah() & 0x01, 0x01);
    line->setCarrier(false);
    r = Call(0x03);
    EXPECT_EQ(r.al(), 0x08);
}

TEST_F(FossilTest, RateCodesSetTheLine) {
    struct Case {
        uint8_t code;
        long baud;
    };
    Call(0x04);
    // The top three bits choose the rate and the low five, 00011 in each code here, mean 8 data
    // bits, no parity and 1 stop bit. 0xE3 is 111 00011, hence 9600; 000 and 001 stand for 19200
    // and 38400.
    for (Case c : {Case{0x43, 300}, Case{0x83, 1200}, Case{0xA3, 2400}, Case{0xC3, 4800}, Case{0xE3, 9600},
                   Case{0x03, 19200}, Case{0x23, 38400}}) {
        pc::REGS r = Call(0x00, c.code);
        EXPECT_EQ(line->baud(), c.baud) << std::hex << int(c.code);
        EXPECT_EQ(line->dataBits(), 8);
        EXPECT_EQ(line->parity(), 0);
        EXPECT_EQ(line->stopBits(), 1);
        EXPECT_EQ(r.al() & 0x88, 0x88) << "the status comes back";
    }
}

TEST_F(FossilTest, TransmitAndReceive) {
    Call(0x04);
    pc::REGS r = Call(0x01, 'Z');
    EXPECT_EQ(r.ah() & 0x80, 0);
    EXPECT_EQ(line->sent(), "Z");
    line->feed("y");
    Pump();
    r = Call(0x02);
    // Comparing all of AX also proves that AH is zero, so no time-out was reported.
    EXPECT_EQ(r.ax, 'y');
}

// The driver takes the caller's bytes from the line at every call, as many as its buffer has
// room for; the rest wait on the line, and nothing is lost.
TEST_F(FossilTest, ItsBufferTakesWhatItHasRoomForAndTheLineKeepsTheRest) {
    Call(0x04);
    std::string sent;
    // The repeating alphabet makes a dropped or reordered byte show up in the final comparison.
    for (int i = 0; i < pc::fossil::kReceiveBuffer + 1000; ++i) sent += char('a' + i % 26);
    line->feed(sent);
    Pump();
    Call(0x03);
    EXPECT_EQ(line->available(), 1000u);
    std::string got;
    while (got.size() < sent.size()) got += char(Call(0x02).ax & 0xFF);
    EXPECT_EQ(got, sent);
    EXPECT_EQ(Call(0x03).ah() & 0x01, 0) << "nothing left";
}

TEST_F(FossilTest, ReceiveWaitsForAByteThatComesLater) {
    Call(0x04);
    int64_t start = pc::timebase::nowMicros();
    // The receive call blocks this thread of the test, so the byte has to be scheduled beforehand.
    AtTime caller(start + 2'000'000, [this] { line->feed("L"); });
    pc::REGS r = Call(0x02);
    EXPECT_EQ(r.ax, 'L');
    EXPECT_GE(pc::timebase::nowMicros() - start, 2'000'000);
}

TEST_F(FossilTest, ReceiveEndsWhenTheCarrierGoes) {
    Call(0x04);
    AtTime hangup(pc::timebase::nowMicros() + 1'000'000, [this] { line->setCarrier(false); });
    pc::REGS r = Call(0x02);
    EXPECT_EQ(r.ah() & 0x80, 0x80);
    // No event is pending now, so nothing would arrive to end a wait.
    r = Call(0x02);
    EXPECT_EQ(r.ah() & 0x80, 0x80) << "without a carrier it does not wait at all";
}

TEST_F(FossilTest, TransmitGivesUpOnCarrierLossAndOnACallerWhoTakesNothing) {
    Call(0x04);
    line->stopReading(true);
    pc::REGS r;
    int sent = 0;
    // `sent` counts accepted bytes only, since a time-out in bit 7 of AH ends the loop before the
    // increment. The 200000 cap keeps a driver that never gives up from looping forever.
    do {
        r = Call(0x01, 'a');
    } while (!(r.ah() & 0x80) && ++sent < 200000);
    EXPECT_GE(sent, int(host::Line::kOutputLimit));
    EXPECT_LT(sent, 200000);
    line->setCarrier(false);
    r = Call(0x01, 'a');
    EXPECT_EQ(r.ah() & 0x80, 0x80);
}

TEST_F(FossilTest, ATransmitTimeOutIsWaitedOnceUntilTheLineHasSentAll) {
    Call(0x04);
    line->stopReading(true);
    // Fills the line until a transmit times out, so the next call starts with that time-out
    // already behind it.
    while (!(Call(0x01, 'a').ah() & 0x80)) {
    }
    int64_t start = pc::timebase::nowMicros();
    pc::REGS r = Call(0x01, 'b');
    EXPECT_EQ(r.ah() & 0x80, 0x80);
    EXPECT_LT(pc::timebase::nowMicros() - start, 100'000) << "a line that took nothing is not waited for again";
    line->stopReading(false);
    line->takeSent();
    Call(0x03);  // the line has sent all it held
    // The line is filled again through 0Bh, which does not wait, so no new time-out occurs before
    // the measured call.
    line->stopReading(true);
    while (line->outputRoom() > 0) Call(0x0B, 'c');
    start = pc::timebase::nowMicros();
    AtTime reader(start + 2'000'000, [this] { line->stopReading(false); });
    r = Call(0x01, 'd');
    EXPECT_EQ(r.ah() & 0x80, 0) << "waited for room again";
    EXPECT_GE(pc::timebase::nowMicros() - start, 2'000'000);
}

// With XON/XOFF on transmit (the kit turns it on), the caller's XOFF holds what the program
// sends until XON; the two are not received as data. Without it they are data.
TEST_F(FossilTest, XoffHoldsTheOutputWhenFlowControlIsOn) {
    struct Case {
        const char* name;
        uint8_t flowControl;  // -1 for none set
        bool set;
        const char* received;
    };
    const Case cases[] = {
        {"flow control on", 0x03, true, "xy"},
        {"flow control set without XON/XOFF", 0x02, true, "x\x13y\x11"},
        {"flow control never set", 0, false, "x\x13y\x11"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case boots afresh, so flow control, a held XOFF and earlier output cannot leak into
        // the next.
        Boot([] {
            pc::MachineConfig m = Config();
            m.fossil = true;
            return m;
        }());
        Call(0x04);
        if (c.set) Call(0x0F, c.flowControl);
        // Bit 0 is the XON/XOFF transmit bit: 0x03 has it, while 0x02 sets flow control without
        // it.
        const bool held = c.flowControl & 0x01;
        line->feed("x\x13");
        Pump();
        Call(0x01, 'A');
        Call(0x01, 'B');
        EXPECT_EQ(line->sent(), held ? "" : "AB");
        crt::delay(1000);
        EXPECT_EQ(line->sent(), held ? "" : "AB") << "still held a second later";
        line->feed("y\x11");
        Pump();
        Call(0x03);
        EXPECT_EQ(line->sent(), "AB");
        std::string received;
        while (Call(0x03).ah() & 0x01) received += char(Call(0x02).al());
        EXPECT_EQ(received, c.received);
    }
}

TEST_F(FossilTest, AnXoffHoldsForItsLimitAtMost) {
    Call(0x04);
    Call(0x0F, 0x03);
    line->feed("\x13");
    Pump();
    Call(0x01, 'H');
    // The two delays bracket the limit: the first check comes one second before it, the second one
    // second after.
    crt::delay(pc::fossil::kHoldLimitMs - 1000);
    Call(0x03);
    EXPECT_EQ(line->sent(), "");
    crt::delay(2000);
    Call(0x03);
    EXPECT_EQ(line->sent(), "H") << "an XON that never came is taken as lost";
}

TEST_F(FossilTest, LoweringDtrHangsUp) {
    Call(0x04);
    Call(0x06, 0);
    EXPECT_FALSE(line->dtr());
    EXPECT_EQ(line->hangups(), 1);
    EXPECT_EQ(Call(0x03).al() & 0x80, 0);
}

TEST_F(FossilTest, PeekPurgeAndTransmitWithoutWait) {
    Call(0x04);
    EXPECT_EQ(Call(0x0C).ax, 0xFFFF);
    line->feed("pq");
    Pump();
    EXPECT_EQ(Call(0x0C).ax, 'p');
    // Both bytes are still waiting here; the purge must drop 'q' too, or the next peek would find
    // it.
    Call(0x0A);
    EXPECT_EQ(Call(0x0C).ax, 0xFFFF);
    EXPECT_EQ(Call(0x0B, 'n').ax, 1);
    EXPECT_EQ(line->sent(), "n");
    Call(0x0F, 0x03);  // flow control: accepted
}

}  // namespace
