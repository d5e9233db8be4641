// The UART model's registers as a driver sees them.
#include <gtest/gtest.h>

#include <string>

#include "pc/clock.h"
#include "pc/core.h"
#include "pc/interrupts.h"
#include "serial_fixture.h"

namespace {

using namespace pc::uartreg;
using pctest::SerialMachine;

// Bits of the modem control register; kLoop connects the part's outputs to its own inputs.
constexpr uint8_t kDtr = 0x01, kRts = 0x02, kOut2 = 0x08, kLoop = 0x10;

class UartTest : public SerialMachine {
protected:
    // A driver's usual opening: DTR and RTS (the caller's bytes flow from now on).
    void Open(uint8_t fcr = 0xC1) {
        Out(kMcr, kDtr | kRts);
        Out(kIir, fcr);
    }
    // Takes everything the receiver holds.
    std::string Drain() {
        std::string got;
        while (In(kLsr) & 0x01) got += char(In(kData));
        return got;
    }
    // At 9600 bit/s (1,041 microseconds a character), FIFO on with trigger level 14 and no
    // interrupt, the host delivers `total` bytes at once: the first 256 come at once and are
    // taken; the rest follow at the line's rate.
    void TakeTheFirstBurst(size_t total, char c) {
        Out(kLcr, 0x80);
        Out(kData, 12);
        Out(kLcr, 0x03);
        Open(0xC1);
        line->feed(std::string(total, c));
        std::string got;
        for (int i = 0; i < 400 && got.size() < 256; ++i) {
            Pump();
            got += Drain();
        }
        ASSERT_EQ(got, std::string(256, c));
    }
};

TEST_F(UartTest, ResetValuesAreThoseOfAFreshPart) {
    // An identification of 0x01 means no interrupt is pending, and a line status of 0x60 means the
    // transmitter is wholly empty.
    EXPECT_EQ(In(kIer), 0x00);
    EXPECT_EQ(In(kIir), 0x01);
    EXPECT_EQ(In(kLcr), 0x00);
    EXPECT_EQ(In(kMcr), 0x00);
    EXPECT_EQ(In(kLsr), 0x60);
    EXPECT_EQ(In(kMsr), 0xB0) << "CTS, DSR and carrier from the connected line, no deltas";
}

TEST_F(UartTest, TheDivisorLatchIsBehindDlabAndSetsTheLinesRate) {
    // While DLAB is set, the first two addresses hold the divisor: 0x0C low and 0x00 high are 12,
    // and 115200 / 12 = 9600 bit/s.
    Out(kLcr, 0x80);
    Out(kData, 0x0C);
    Out(kIer, 0x00);
    EXPECT_EQ(In(kData), 0x0C);
    EXPECT_EQ(In(kIer), 0x00);
    Out(kLcr, 0x1A);  // 7 data bits, even parity, 1 stop bit; DLAB off
    EXPECT_EQ(pc::uart(1)->divisor(), 12);
    EXPECT_EQ(In(kIer), 0x00) << "with DLAB off +1 is the interrupt enable register again";
    EXPECT_EQ(line->baud(), 9600);
    EXPECT_EQ(line->dataBits(), 7);
    EXPECT_EQ(line->parity(), 1);
    EXPECT_EQ(line->stopBits(), 1);

    // A value unlike the divisor's high byte shows which of the two registers the address reaches,
    // and that switching DLAB does not disturb it.
    Out(kIer, 0x0F);
    Out(kLcr, 0x80);
    EXPECT_EQ(In(kIer), 0x00) << "the divisor's high byte, not IER";
    Out(kLcr, 0x03);
    EXPECT_EQ(In(kIer), 0x0F);
}

TEST_F(UartTest, ScratchRegisterKeepsItsByte) {
    Out(kScratch, 0x5A);
    EXPECT_EQ(In(kScratch), 0x5A);
}

// Every cause at once, in loopback: each read shows the highest that is left, and the act
// that clears it as the real part does uncovers the next.
TEST_F(UartTest, IdentificationGivesTheCausesInPriorityOrder) {
    Out(kMcr, kLoop);
    Out(kIer, 0x0F);
    // The kLoop bit is written again, as a write replaces the whole register and RTS alone would
    // leave loopback.
    Out(kMcr, kLoop | kRts);  // CTS follows RTS: a modem-status change
    Out(kData, 'A');
    Out(kData, 'B');  // the holding register is full: overrun
    EXPECT_EQ(In(kIir), 0x06) << "line status";
    EXPECT_EQ(In(kIir), 0x06) << "reading IIR does not clear it";
    EXPECT_EQ(In(kLsr) & 0x03, 0x03);
    EXPECT_EQ(In(kIir), 0x04) << "received data";
    EXPECT_EQ(In(kData), 'A');
    EXPECT_EQ(In(kIir), 0x02) << "transmitter holding register empty";
    EXPECT_EQ(In(kIir), 0x00) << "the THRE cause went with the read that reported it";
    // 0x10 is the CTS level and 0x01 its delta; this read clears the delta and with it the last
    // cause.
    EXPECT_EQ(In(kMsr) & 0x11, 0x11) << "CTS with its delta";
    EXPECT_EQ(In(kIir), 0x01) << "nothing left";
}

TEST_F(UartTest, WritingTheHoldingRegisterClearsTheThreCause) {
    Out(kIer, 0x02);
    EXPECT_EQ(In(kIir), 0x02) << "enabling the interrupt with the transmitter empty raises it";
    // Switching the enable off and on raises the cause again, so the write of 'x' below has one to
    // clear.
    Out(kIer, 0x00);
    Out(kIer, 0x02);
    Out(kData, 'x');  // leaves for the line at once: empty again
    EXPECT_EQ(In(kIir), 0x02);
    EXPECT_EQ(line->sent(), "x");
}

TEST_F(UartTest, ReceivedDataIsReportedAtTheTriggerLevel) {
    struct Case {
        uint8_t fcr;
        int trigger;
    };
    // The top two bits of the control byte choose the level: 0x01, 0x41, 0x81 and 0xC1 give 1, 4,
    // 8 and 14.
    for (Case c : {Case{0x01, 1}, Case{0x41, 4}, Case{0x81, 8}, Case{0xC1, 14}}) {
        SCOPED_TRACE(c.trigger);
        // A new machine for each level, so no bytes or settings of the last round remain.
        Boot(Config());
        Open(c.fcr);
        Out(kIer, 0x01);
        line->feed(std::string(size_t(c.trigger - 1), 'a'));
        Pump();
        // At level 1 nothing was fed yet, so there is no state below the trigger to check.
        if (c.trigger > 1) {
            EXPECT_EQ(In(kIir), 0xC1) << "below the trigger: nothing yet";
        }
        line->feed("b");
        Pump();
        // 0xC0 says the FIFOs are on and 0x04 is received data; with no cause left the same
        // register reads 0xC1.
        EXPECT_EQ(In(kIir), 0xC4);
        EXPECT_EQ(Drain(), std::string(size_t(c.trigger - 1), 'a') + "b");
        EXPECT_EQ(In(kIir), 0xC1);
    }
}

TEST_F(UartTest, WithoutFifosOneByteIsReceivedData) {
    Open(0x00);
    Out(kIer, 0x01);
    line->feed("xy");
    Pump();
    EXPECT_EQ(In(kIir), 0x04) << "no FIFO bits, no time-out in 8250 mode";
    EXPECT_EQ(pc::uart(1)->receiveCount(), 1) << "a holding register of one byte";
    EXPECT_EQ(In(kData), 'x');
    EXPECT_EQ(pc::uart(1)->receiveCount(), 1) << "the next byte came in as the first was read";
    EXPECT_EQ(Drain(), "y");
}

TEST_F(UartTest, BytesBelowTheTriggerTimeOutOnceTheBurstHasEnded) {
    Open(0xC1);
    Out(kIer, 0x01);
    line->feed("abc");
    Pump();
    EXPECT_EQ(In(kIir), 0xC1) << "the burst has just come";
    // The first pump brought the bytes in; this one finds nothing new, which ends the burst. 0xCC
    // is the 0xC0 of the FIFOs with the time-out cause 0x0C.
    Pump();
    EXPECT_EQ(In(kIir), 0xCC) << "character time-out";
    EXPECT_EQ(In(kData), 'a');
    EXPECT_EQ(In(kIir), 0xC1) << "reading restarts the character timer";
    Pump();
    EXPECT_EQ(In(kIir), 0xCC) << "the rest still waits";
    EXPECT_EQ(Drain(), "bc");
    Pump();
    EXPECT_EQ(In(kIir), 0xC1);
}

// Bytes that no line brings (loopback) have no burst to end: their time-out is four
// character times after the last of them came, a deadline that ends the program's sleep.
TEST_F(UartTest, TheCharacterTimeOutEndsASleepFourCharacterTimesOn) {
    Out(kLcr, 0x80);
    Out(kData, 12);  // 9600 bit/s, 8N1: 1041 us a character
    Out(kLcr, 0x03);
    Out(kIir, 0xC1);
    Out(kMcr, kLoop);
    Out(kIer, 0x01);
    Out(kData, 'a');
    Out(kData, 'b');
    const int64_t sent = pc::timebase::sinceStartMicros();
    EXPECT_EQ(pc::machine().timers.earliestOf("a UART's character time-out"), sent + 4 * 1041);
    Pump();
    EXPECT_EQ(In(kIir), 0xC1) << "not yet";
    pc::idleWait();
    EXPECT_EQ(pc::timebase::sinceStartMicros(), sent + 4 * 1041) << "the sleep ends at the time-out";
    EXPECT_EQ(In(kIir), 0xCC);
    EXPECT_EQ(pc::machine().timers.earliestOf("a UART's character time-out"), pc::kNever)
        << "pending: nothing more to wait for";
    EXPECT_EQ(Drain(), "ab");
}

TEST_F(UartTest, TheTimeOutNeedsTheReceiveInterruptEnabled) {
    Open(0xC1);
    line->feed("abc");
    Pump();
    Pump();
    EXPECT_EQ(In(kIir), 0xC1);
    // The bytes have waited through two pumps by now, yet it takes one more after the enable
    // before the time-out shows.
    Out(kIer, 0x01);
    Pump();
    EXPECT_EQ(In(kIir), 0xCC);
}

TEST_F(UartTest, FifoResetBitsEmptyTheReceiver) {
    Open(0xC1);
    line->feed("abc");
    Pump();
    ASSERT_EQ(pc::uart(1)->receiveCount(), 3);
    // 0xC3 is the setting already in force, 0xC1, with the receiver's reset bit 0x02 added.
    Out(kIir, 0xC3);
    EXPECT_EQ(pc::uart(1)->receiveCount(), 0);
    EXPECT_EQ(In(kLsr) & 0x01, 0);
}

// A slow reader: the FIFO takes sixteen bytes, the line keeps the rest, nothing is lost.
TEST_F(UartTest, AFullReceiverLeavesTheRestWithTheLine) {
    std::string sent;
    // Runs from '0' to 'z' and then starts over, so a lost or swapped byte shows in the
    // comparison.
    for (int i = 0; i < 100; ++i) sent += char('0' + i % 75);
    Open(0xC1);
    line->feed(sent);
    Pump();
    EXPECT_EQ(pc::uart(1)->receiveCount(), 16);
    EXPECT_EQ(line->available(), 84u);
    EXPECT_EQ(In(kLsr) & 0x02, 0) << "no overrun: the host waited";
    std::string got;
    // Up to 16 bytes come per round, so seven rounds are enough for 100; the limit of 20 only
    // stops a broken model from looping.
    for (int i = 0; i < 20 && got.size() < sent.size(); ++i) {
        got += Drain();
        Pump();
    }
    EXPECT_EQ(got, sent);
}

// What the host read in one go comes down the wire at the line's rate once the first 256
// bytes are in: a program that reads the receiver as fast as it likes still gets each later
// byte a character time after the one before, counted in machine time, and nothing is lost.
TEST_F(UartTest, ABurstFromTheHostComesAtTheLinesRateAfterItsFirstBytes) {
    Out(kLcr, 0x80);
    Out(kData, 12);  // 9600 bit/s: a character (8N1, ten bits) takes 1,041 microseconds
    Out(kIer, 0);
    Out(kLcr, 0x03);
    Open(0xC1);
    std::string sent;
    for (int i = 0; i < 300; ++i) sent += char('A' + i % 26);
    line->feed(sent);
    std::string got;
    for (int i = 0; i < 400 && got.size() < 256; ++i) {
        Pump();
        got += Drain();
    }
    EXPECT_EQ(got, sent.substr(0, 256)) << "the first 256 at once: no machine time has passed";
    Pump();
    EXPECT_EQ(Drain(), "") << "the next one is not due yet";
    EXPECT_EQ(line->available(), 44u);
    const int64_t start = pc::timebase::sinceStartMicros();
    EXPECT_EQ(pc::machine().timers.earliestOf("a UART's next byte from the line"), start + 1041)
        << "the machine's sleep ends when the next byte is due";
    pc::timebase::advanceMicros(1041);
    Pump();
    got += Drain();
    EXPECT_EQ(got.size(), 257u);
    pc::timebase::advanceMicros(10 * 1041);
    Pump();
    got += Drain();
    EXPECT_EQ(got.size(), 267u) << "ten more character times, ten more bytes";
    pc::timebase::advanceMicros(1'000'000);
    for (int i = 0; i < 10; ++i) {
        Pump();
        got += Drain();
    }
    EXPECT_EQ(got, sent);
}

// With the receive interrupt on, the paced bytes come a trigger level's worth at a time: the
// program could not see them sooner, and the machine wakes once for them, not once a byte.
TEST_F(UartTest, PacedBytesForTheReceiveInterruptComeATriggerLevelAtATime) {
    TakeTheFirstBurst(256 + 20, 'f');  // FIFO trigger level 14
    Out(kIer, 0x01);
    const int64_t start = pc::timebase::sinceStartMicros();
    const auto nextByte = [] { return pc::machine().timers.earliestOf("a UART's next byte from the line"); };
    EXPECT_EQ(nextByte(), start + 14 * 1041) << "when the fourteenth is due";
    pc::timebase::advanceMicros(14 * 1041);
    Pump();
    EXPECT_EQ(In(kIir), 0xC4) << "received data at the trigger level";
    EXPECT_EQ(Drain(), std::string(14, 'f'));
    const int64_t now = pc::timebase::sinceStartMicros();
    EXPECT_EQ(nextByte(), now + 6 * 1041) << "the six left, then their time-out";
}

// A sleep that ends because the line's rate lets the next byte through pumps twice, as one
// that input ended does: the byte comes in and its character time-out is due at once, or a
// caller's key would wait four character times more for its echo.
TEST_F(UartTest, AByteTheLinesRateLetsThroughIsReportedWhenTheSleepEnds) {
    TakeTheFirstBurst(257, 'k');
    Out(kIer, 0x01);
    const int64_t start = pc::timebase::sinceStartMicros();
    pc::idleWait();
    EXPECT_LT(pc::timebase::sinceStartMicros() - start, 2 * 1041) << "woke for the byte";
    EXPECT_EQ(In(kIir), 0xCC) << "the byte is in, and the burst it ended is over";
    EXPECT_EQ(Drain(), "k");
}

TEST_F(UartTest, NoBytesAreTakenFromTheLineWhileDtrIsLow) {
    Out(kIir, 0xC1);
    line->feed("early");
    Pump();
    EXPECT_EQ(In(kLsr) & 0x01, 0);
    // The bytes stayed with the line, so raising DTR delivers them late but whole.
    Out(kMcr, kDtr);
    Pump();
    EXPECT_EQ(Drain(), "early");
}

TEST_F(UartTest, ThreMeansTheWholeTransmitFifoIsEmpty) {
    Open(0xC1);
    line->stopReading(true);
    // Fill the line's bounded buffer; the transmitter then holds what it cannot hand on.
    int written = 0;
    while ((In(kLsr) & 0x20) && written < 200000) {
        Out(kData, uint8_t('a' + written % 26));
        ++written;
    }
    ASSERT_LT(written, 200000) << "the line's buffer is bounded";
    EXPECT_GE(written, int(host::Line::kOutputLimit));
    for (int i = 0; i < 3; ++i, ++written) Out(kData, uint8_t('a' + written % 26));
    EXPECT_EQ(In(kLsr) & 0x60, 0x00) << "THRE and TEMT stay off while any byte waits";

    line->stopReading(false);
    Pump();
    Pump();
    EXPECT_EQ(In(kLsr) & 0x60, 0x60);
    std::string out = line->takeSent();
    ASSERT_EQ(out.size(), size_t(written));
    for (int i = 0; i < written; ++i)
        if (out[size_t(i)] != char('a' + i % 26)) FAIL() << "byte " << i << " out of order";
}

TEST_F(UartTest, ModemStatusDeltasAreClearedByReading) {
    Open();
    line->setCts(false);
    Pump();
    // From 0xB0 the CTS bit 0x10 goes and its delta 0x01 comes: 0xA1. The read clears only the
    // delta, so the next one gives 0xA0.
    EXPECT_EQ(In(kMsr), 0xA1) << "CTS low, its delta set; DSR and carrier stay";
    EXPECT_EQ(In(kMsr), 0xA0);
    line->setRing(true);
    Pump();
    EXPECT_EQ(In(kMsr), 0xE0) << "a rising ring has no delta";
    line->setRing(false);
    Pump();
    // 0x04 is the delta for the end of a ring: the level 0x40 is gone, and 0xA0 + 0x04 = 0xA4.
    EXPECT_EQ(In(kMsr), 0xA4) << "trailing edge of the ring";
    line->setCarrier(false);
    Pump();
    EXPECT_EQ(In(kMsr) & 0x88, 0x08) << "carrier gone, with its delta";
    EXPECT_EQ(In(kMsr) & 0x88, 0x00);
}

TEST_F(UartTest, LoweringDtrHangsUpTheLine) {
    Open();
    EXPECT_EQ(line->dtrRaises(), 1);
    EXPECT_TRUE(line->carrier());
    // A write replaces all the outputs, so RTS alone means that DTR falls.
    Out(kMcr, kRts);
    EXPECT_EQ(line->hangups(), 1);
    EXPECT_FALSE(line->carrier());
    EXPECT_EQ(In(kMsr) & 0x80, 0);
}

TEST_F(UartTest, LoopbackTurnsTheOutputsIntoTheInputs) {
    Out(kMcr, kLoop | 0x0F);
    EXPECT_EQ(In(kMsr) & 0xF0, 0xF0);
    // In loopback RTS appears as CTS, which is 0x10; the other three inputs fall with their
    // outputs.
    Out(kMcr, kLoop | kRts);
    EXPECT_EQ(In(kMsr) & 0xF0, 0x10);
    Out(kData, 'Q');
    EXPECT_EQ(In(kLsr) & 0x01, 0x01);
    EXPECT_EQ(In(kData), 'Q');
    EXPECT_EQ(line->sent(), "") << "nothing reaches the caller";
    EXPECT_EQ(line->dtrRaises(), 0) << "the modem lines stay where they were";
}

// The 8259 latches rising edges: a line that stays high brings one interrupt, and OUT2
// decides whether the UART's line reaches it at all.
int g_interrupts = 0;
void countingHandler() {
    ++g_interrupts;
    // Without it the controller would hold the interrupt as still in service, and no later edge
    // could be counted.
    pc::outportb(0x20, 0x20);  // EOI, without draining the receiver
}

TEST_F(UartTest, Out2GatesTheLineIntoTheEdgeTriggeredController) {
    g_interrupts = 0;
    pc::setvect(pc::irqVector(4), countingHandler);
    // A set bit masks an interrupt, so clearing 0x10 lets IRQ 4 through and leaves the others as
    // they were.
    pc::outportb(0x21, uint8_t(pc::inportb(0x21) & ~0x10));
    Open(0x00);
    Out(kIer, 0x01);
    line->feed("a");
    Pump();
    pc::enable();
    EXPECT_EQ(g_interrupts, 0) << "OUT2 is off";
    EXPECT_FALSE(pc::uart(1)->interruptLine());

    Out(kMcr, kDtr | kRts | kOut2);
    pc::enable();
    EXPECT_EQ(g_interrupts, 1);
    // A port access that changes nothing about the interrupt, giving a repeated one the chance to
    // show up.
    Out(kScratch, 0);
    pc::enable();
    EXPECT_EQ(g_interrupts, 1) << "the line stays high: no second interrupt";

    Out(kMcr, kDtr | kRts);
    Out(kMcr, kDtr | kRts | kOut2);
    pc::enable();
    EXPECT_EQ(g_interrupts, 2) << "low and high again is a new edge";

    // Taking the byte lets the line fall, so the next byte makes a new rising edge.
    In(kData);
    EXPECT_FALSE(pc::uart(1)->interruptLine());
    line->feed("b");
    Pump();
    pc::enable();
    EXPECT_EQ(g_interrupts, 3);
}

TEST_F(UartTest, PacedOutputLeavesAtTheProgrammedRate) {
    pc::MachineConfig c = Config();
    c.com[0].pace = true;
    Boot(c);
    Open(0xC1);
    Out(kLcr, 0x80);
    Out(kData, 12);  // 9600 bit/s: 10 bits a character, 1041 microseconds
    Out(kIer, 0);
    Out(kLcr, 0x03);
    for (char ch : std::string("0123456789")) Out(kData, uint8_t(ch));
    // The first character leaves at once; the other nine wait in the FIFO, which keeps THRE off.
    EXPECT_EQ(line->sent(), "0");
    EXPECT_EQ(In(kLsr) & 0x20, 0);
    pc::timebase::advanceMicros(5000);
    Pump();
    // The next characters are due at about 1041, 2083, 3125 and 4167 microseconds, so four more
    // have gone by 5000.
    EXPECT_EQ(line->sent(), "01234");
    pc::timebase::advanceMicros(10000);
    Pump();
    // The tenth is due after 9 character times, about 9375 microseconds, well within the 15000
    // passed by now.
    EXPECT_EQ(line->sent(), "0123456789");
    EXPECT_EQ(In(kLsr) & 0x60, 0x60);
}

}  // namespace
