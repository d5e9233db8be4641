// The UART driver: register traces of the port operations, the receive ring and its
// interrupt service, and flow control on transmit.
#include <algorithm>
#include <string>
#include <vector>

#include "serial_fixture.h"

namespace doortest {
namespace {

using Trace = std::vector<std::string>;

std::string Hex(uint8_t v) {
    char text[4];
    std::snprintf(text, sizeof text, "%02X", v);
    return text;
}

// Bytes the caller sends in tests of the ring: printable, never XON or XOFF, and not
// repeating within short stretches, so that lost or reordered bytes show.
std::string Pattern(size_t n) {
    // The values stay between 0x20 and 0x7E. As 7 and 95 share no factor, 95 bytes pass before one
    // repeats: index 0 gives 0x20, index 1 gives 0x27, and index 14 gives 98 % 95 = 3, so 0x23.
    std::string s;
    for (size_t i = 0; i < n; ++i) s += char(0x20 + (i * 7) % 95);
    return s;
}

TEST_F(SerialTest, OpenOfCom2OnItsStandardLine) {
    Port com2 = Com(2);
    ASSERT_NE(com2.uart, nullptr);
    pc::outportb(0x2FC, 0x04);  // OUT1 set beforehand: opening keeps it
    pc::FarPtr before = pc::getvect(0x0B);
    uint8_t maskBefore = pc::pic().mask(0);
    // The taps go on after the OUT1 write above, so the traces hold the accesses of the open
    // alone.
    PortTap& uart = TapUart(0x2F8);
    PortTap& master = TapPic(0x20);

    TDCommOpen(2);

    EXPECT_EQ(base, 0x2F8);
    EXPECT_EQ(irq, 0x0B);
    EXPECT_EQ(pic_mask, 0x08);
    EXPECT_EQ(pic_address, 0x20);
    EXPECT_EQ(ATIRQ, 0);
    EXPECT_EQ(port_open, 1);
    // In a trace, "cli" marks an access made with interrupts off. The modem control register was
    // read as 04, and adding DTR, RTS and OUT2 (0B) gives 0F, so OUT1 survives. The receive
    // interrupt is enabled after that, and the FIFO is set up last.
    EXPECT_EQ(uart.Trace(), (Trace{"R 2F8", "R 2FA", "R 2FC cli", "W 2FC 0F cli", "W 2F9 01 cli",
                                   "W 2FA C1"}));
    EXPECT_EQ(master.Trace(),
              (Trace{"R 021 cli", "W 021 " + Hex(uint8_t(maskBefore & ~0x08)) + " cli"}));
    EXPECT_EQ(oldvect, before);
    // The handler is stored in a spare vector and read back, so that two far pointers of the same
    // form are compared.
    pc::setvect(0x60, handler);  // one entry point per routine: the handler's
    EXPECT_EQ(pc::getvect(0x0B), pc::getvect(0x60));
}

TEST_F(SerialTest, CloseLeavesDtrRaisedAndPutsTheOldVectorBack) {
    Com(2);
    pc::outportb(0x2FC, 0x04);
    pc::FarPtr before = pc::getvect(0x0B);
    uint8_t maskBefore = pc::pic().mask(0);
    TDCommOpen(2);
    PortTap& uart = TapUart(0x2F8);
    PortTap& master = TapPic(0x20);

    TDCommClose();

    EXPECT_EQ(port_open, 0);
    // The modem control register goes down in two steps: 0F to 07 drops OUT2, which cuts the UART
    // off from the interrupt line, then 07 to 05 drops RTS. Bit 0, DTR, stays set, so the modem
    // does not see a hangup.
    EXPECT_EQ(uart.Trace(), (Trace{"W 2FA 00", "W 2F9 00 cli", "R 2FC cli", "W 2FC 07 cli", "R 2FC",
                                   "W 2FC 05"}));
    EXPECT_EQ(master.Trace(), (Trace{"R 021 cli", "W 021 " + Hex(maskBefore) + " cli"}));
    EXPECT_EQ(pc::inportb(0x2FC), 0x05);  // DTR still raised, RTS and OUT2 off
    EXPECT_EQ(pc::getvect(0x0B), before);
    EXPECT_EQ(pc::pic().mask(0), maskBefore);

    uart.Clear();
    // A repeated close must not write to the registers or put the saved vector back a second time.
    TDCommClose();  // already closed
    EXPECT_TRUE(uart.log.empty());
}

// Which vector, controller and mask bit serve each port and interrupt line.
TEST_F(SerialTest, PortAndInterruptLineTable) {
    struct Case {
        int port, line;
        uint16_t base, vector, mask, pic;
        int16_t atirq;
    };
    const Case cases[] = {
        {2, 0, 0x2F8, 0x0B, 0x08, 0x20, 0}, {1, 5, 0x3F8, 0x0D, 0x20, 0x20, 0},
        {2, 10, 0x2F8, 0x72, 0x04, 0xA0, 1}, {1, 0, 0x3F8, 0x0C, 0x10, 0x20, 0},
        {3, 0, 0x3E8, 0x0C, 0x10, 0x20, 0}, {4, 0, 0x2E8, 0x0B, 0x08, 0x20, 0},
        {4, 7, 0x2E8, 0x0F, 0x80, 0x20, 0}, {3, 8, 0x3E8, 0x70, 0x01, 0xA0, 1},
        {1, 15, 0x3F8, 0x77, 0x80, 0xA0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "port " << c.port << " line " << c.line);
        // A fresh machine for each row keeps the masks and vectors of the previous port out of the
        // comparison.
        Reboot();
        TDNonStandardIRQ = int16_t(c.line);
        int controller = c.pic == 0xA0 ? 1 : 0;
        uint8_t maskBefore = pc::pic().mask(controller);
        uint8_t otherBefore = pc::pic().mask(1 - controller);
        pc::FarPtr before = pc::getvect(c.vector);

        TDCommOpen(c.port);
        EXPECT_EQ(base, c.base);
        EXPECT_EQ(irq, c.vector);
        EXPECT_EQ(pic_mask, c.mask);
        EXPECT_EQ(pic_address, c.pic);
        EXPECT_EQ(ATIRQ, c.atirq);
        EXPECT_EQ(pc::pic().mask(controller), uint8_t(maskBefore & ~c.mask));
        // Opening on a line of the second controller leaves the first one's mask alone, and the
        // other way round.
        EXPECT_EQ(pc::pic().mask(1 - controller), otherBefore);
        EXPECT_NE(pc::getvect(c.vector), before);

        TDCommClose();
        // Closing sets the line's mask bit whatever it was before the open, and leaves the other
        // seven bits as they were.
        EXPECT_EQ(pc::pic().mask(controller), uint8_t(maskBefore | c.mask));
        EXPECT_EQ(pc::getvect(c.vector), before);
    }
}

TEST_F(SerialTest, SecondOpenAndPortsOutsideOneToFourChangeNothing) {
    std::vector<PortTap*> taps;
    // All four UARTs and both controllers are tapped, so a stray access to a port other than the
    // one named would show too.
    for (uint16_t b : {0x3F8, 0x2F8, 0x3E8, 0x2E8}) taps.push_back(&TapUart(b));
    taps.push_back(&TapPic(0x20));
    taps.push_back(&TapPic(0xA0));
    auto untouched = [&] {
        return std::all_of(taps.begin(), taps.end(), [](PortTap* t) { return t->log.empty(); });
    };
    pc::FarPtr com1Vector = pc::getvect(0x0C);

    for (int port : {0, 5, -1, 65}) TDCommOpen(port);
    EXPECT_TRUE(untouched());
    EXPECT_EQ(port_open, 0);
    EXPECT_EQ(base, 0);

    TDCommOpen(2);
    // The first open filled the logs; from here on neither the same port nor a different one may
    // be touched while COM2 is open.
    for (PortTap* t : taps) t->Clear();
    TDCommOpen(2);
    TDCommOpen(1);
    EXPECT_TRUE(untouched());
    EXPECT_EQ(base, 0x2F8);
    EXPECT_EQ(pc::getvect(0x0C), com1Vector);
}

TEST_F(SerialTest, DivisorsOfTheRates) {
    Port com1 = Com(1);
    ASSERT_NE(com1.uart, nullptr);
    OpenRemote(1, 2400);
    // The divisor is 115200 / rate, rounded down: 110 gives 1047. The register holds 16 bits, so
    // rate 1 leaves 115200 - 65536 = 49664.
    const std::pair<int32_t, int> cases[] = {{300, 384},  {1200, 96},  {2400, 48}, {9600, 12},
                                             {19200, 6},  {38400, 3},  {57600, 2}, {115200, 1},
                                             {14400, 8},  {110, 1047}, {1, 49664}};
    for (const auto& [rate, divisor] : cases) {
        SCOPED_TRACE(rate);
        TDCommSetBaudRate(rate);
        EXPECT_EQ(com1.uart->divisor(), divisor);
        EXPECT_EQ(pc::inportb(0x3FB), 0x03);  // the line format is back, DLAB clear
    }
}

TEST_F(SerialTest, RateSettingRunsTheDivisorLatchSequenceWithInterruptsOff) {
    Com(1);
    OpenRemote(1, 2400);
    PortTap& uart = TapUart(0x3F8);
    TDCommSetBaudRate(9600);
    // Setting bit 7 of the line control register (03 becomes 83) turns the first two ports into
    // the divisor latch. Divisor 12 goes in as 0C, then 00, and 03 brings the data and interrupt
    // registers back. Interrupts stay off throughout, because a receive service in between would
    // read the latch instead of the received byte.
    EXPECT_EQ(uart.Trace(),
              (Trace{"R 3FB cli", "W 3FB 83 cli", "W 3F8 0C cli", "W 3F9 00 cli", "W 3FB 03 cli"}));
    EXPECT_TRUE(pc::interruptsEnabled());

    // No rate, and rates beyond the UART's clock, program nothing.
    uart.Clear();
    // Rate 0 has no quotient, and 115201 and above would round down to divisor 0.
    for (int32_t rate : {0, 115201, 230400, 1000000}) TDCommSetBaudRate(rate);
    EXPECT_TRUE(uart.log.empty());
    // This is still the divisor of the 9600 set above.
    EXPECT_EQ(Com(1).uart->divisor(), 12);
}

TEST_F(SerialTest, DataFormatLineControlBytes) {
    Com(2);
    TDCommOpen(2);
    PortTap& uart = TapUart(0x2F8);
    struct Case {
        int databits, parity, stopbits;
        int lcr;  // -1: nothing written
    };
    // Bits 0 and 1 hold the data bits less 5, bit 2 a second stop bit, bit 3 parity on, bit 4 even
    // parity. So parity 1 is even and 2 is odd: 7,1,1 gives 02 + 08 + 10 = 1A, and 7,2,2 gives 02
    // + 04 + 08 = 0E. A value out of range in one argument rejects the whole call.
    const Case cases[] = {{8, 0, 1, 0x03}, {7, 1, 1, 0x1A}, {7, 2, 2, 0x0E}, {5, 0, 1, 0x00},
                          {6, 1, 2, 0x1D}, {9, 0, 1, -1},   {4, 0, 1, -1},   {8, 3, 1, -1},
                          {8, -1, 1, -1},  {8, 0, 0, -1},   {8, 0, 3, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.databits << "," << c.parity << "," << c.stopbits);
        uart.Clear();
        TDCommSetDataFormat(c.databits, c.parity, c.stopbits);
        Trace expected;
        if (c.lcr >= 0) expected.push_back("W 2FB " + Hex(uint8_t(c.lcr)) + " cli");
        EXPECT_EQ(uart.Trace(), expected);
    }
}

TEST_F(SerialTest, FifoControlBytes) {
    Com(2);
    TDCommOpen(2);
    PortTap& uart = TapUart(0x2F8);
    // Bit 0 turns the FIFOs on and bits 6 and 7 choose the trigger level. The four levels the chip
    // knows get a byte with bit 0 set; another number writes 00, which turns the FIFOs off.
    const std::pair<int, uint8_t> cases[] = {{1, 0x01}, {4, 0x41}, {8, 0x81}, {14, 0xC1},
                                             {2, 0x00}, {0, 0x00}, {16, 0x00}, {-14, 0x00}};
    for (const auto& [trigger, fcr] : cases) {
        SCOPED_TRACE(trigger);
        uart.Clear();
        TDCommSetFIFO(trigger);
        EXPECT_EQ(uart.Trace(), Trace{"W 2FA " + Hex(fcr)});
    }
}

TEST_F(SerialTest, RingReturnsEverythingUpToItsSizeInOrder) {
    Port com2 = Com(2);
    OpenRemote(2, 9600);
    EXPECT_EQ(TDCommGetch8250(), -1);
    EXPECT_EQ(TDCommKeyPressed(), 0);

    // The ring has 1024 slots and holds 1023 bytes: one slot stays free, since equal indices mean
    // an empty ring.
    std::string full = Pattern(1023);
    com2.line->feed(full);
    Settle(com2);
    EXPECT_EQ(TDCommKeyPressed(), 1);
    EXPECT_EQ(Drain(), full);
    EXPECT_EQ(TDCommGetch8250(), -1);

    // Now with the indices part-way round the ring.
    com2.line->feed(full);
    // Two rounds make 2 * 1023 = 2046 steps, more than the 1024 slots, so the indices have to wrap
    // on the way.
    Settle(com2);
    EXPECT_EQ(Drain(), full);
    EXPECT_LT(sibuff, 1024);
    EXPECT_EQ(sibuff, eibuff);
}

TEST_F(SerialTest, ByteArrivingAtAFullRingIsDropped) {
    Port com2 = Com(2);
    OpenRemote(2, 9600);
    // That is 7 bytes more than fit. The oldest 1023 are kept and the last 7 are lost, so unread
    // data is not overwritten.
    std::string bytes = Pattern(1030);
    com2.line->feed(bytes);
    Settle(com2);
    EXPECT_EQ(Drain(), bytes.substr(0, 1023));
    EXPECT_LT(eibuff, 1024);

    // The ring goes on working after the overflow.
    com2.line->feed("after");
    Settle(com2);
    EXPECT_EQ(Drain(), "after");
}

TEST_F(SerialTest, FlowControlBytesNeverReachTheRing) {
    struct Case {
        const char* received;
        const char* ring;
        int16_t held;
    };
    // An ordinary byte after an XOFF releases the transmitter just as an XON does, so "\x13" "x"
    // ends with nothing held. The literals are split because a hex escape would otherwise swallow
    // a following b or c as another digit.
    const Case cases[] = {{"a\x13" "b\x11" "c", "abc", 0},
                          {"a\x13", "a", 1},
                          {"\x13" "x", "x", 0},
                          {"\x11\x11\x13\x13", "", 1}};
    Port com2 = Com(2);
    OpenRemote(2, 9600);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.received);
        // A case may end with the transmitter held, so the flag is cleared before the next one.
        tx_xonoff = 0;
        com2.line->feed(c.received);
        Settle(com2);
        EXPECT_EQ(Drain(), c.ring);
        EXPECT_EQ(tx_xonoff, c.held);
    }
}

TEST_F(SerialTest, ReceptionGoesOnAfterAnXoffInTheSameBurst) {
    // The XOFF comes first of a burst that fills the receive FIFO past its trigger level: the
    // service must take the rest too, or the UART's line would stay high and the edge-
    // triggered controller would never interrupt again.
    Port com2 = Com(2);
    OpenRemote(2, 9600);
    std::string rest = Pattern(40);
    com2.line->feed("\x13" + rest);
    Settle(com2);
    EXPECT_EQ(Drain(), rest);
    EXPECT_EQ(tx_xonoff, 0);  // the bytes after it released the transmitter again
    com2.line->feed("more");
    Settle(com2);
    EXPECT_EQ(Drain(), "more");
}

TEST_F(SerialTest, XoffHoldsTheTransmitterUntilReleased) {
    struct Case {
        const char* name;
        std::function<void(host::ScriptedLine*)> release;
        const char* ring;
        const char* wire;  // a byte sent without carrier is lost by the modem
    };
    const Case cases[] = {
        {"XON", [](host::ScriptedLine* l) { l->feed("\x11"); }, "", "A"},
        {"another byte", [](host::ScriptedLine* l) { l->feed("z"); }, "z", "A"},
        {"carrier loss", [](host::ScriptedLine* l) { l->setCarrier(false); }, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reboot();
        Port com2 = Com(2);
        OpenRemote(2, 9600);
        com2.line->feed("\x13");
        Settle(com2);
        ASSERT_EQ(tx_xonoff, 1);
        // Takes away what went out during the opening, so that the wire comparison below sees the
        // test character alone.
        com2.line->takeSent();
        PortTap& uart = TapUart(0x2F8);
        double start = NowMs();
        // The release is scheduled beforehand because the call below does not return until the
        // wait is over.
        At(start + 5000, [&] { c.release(com2.line); });

        TDCommPutch8250('A');

        // The port write is checked apart from the wire: after carrier loss the driver still
        // writes the character once, but nothing arrives.
        std::vector<PortTap::Access> sent = uart.WritesTo(0x2F8);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].value, 'A');
        EXPECT_GE(sent[0].ms - start, 5000);
        EXPECT_LT(sent[0].ms - start, 5200);
        EXPECT_EQ(com2.line->sent(), c.wire);
        Settle(com2);
        EXPECT_EQ(Drain(), c.ring);
    }
}

TEST_F(SerialTest, AnXoffWithoutXonHoldsOneBudgetAndTheCharacterGoes) {
    Port com2 = Com(2);
    OpenRemote(2, 9600);
    com2.line->feed("\x13");
    Settle(com2);
    ASSERT_EQ(tx_xonoff, 1);
    com2.line->takeSent();
    double start = NowMs();
    TDCommPutch8250('A');
    // The bounds enclose the budget of 2160 timer ticks, about 118.6 seconds.
    EXPECT_GE(NowMs() - start, 118000);
    EXPECT_LE(NowMs() - start, 119300);
    EXPECT_EQ(com2.line->sent(), "A") << "sent when the budget ran out";

    // The hold is taken as lost: the characters after it do not wait.
    start = NowMs();
    TDCommPutch8250('B');
    TDCommPutch8250('C');
    EXPECT_LT(NowMs() - start, 100);
    EXPECT_EQ(com2.line->sent(), "ABC");
    // The stalled flag is what lets B and C go at once, although no XON has come; without it each
    // character would cost the full budget again.
    EXPECT_EQ(tx_stalled, 1);

    // An XON ends it; the next XOFF holds again.
    com2.line->feed("\x11");
    Settle(com2);
    TDCommPutch8250('D');
    EXPECT_EQ(tx_stalled, 0);
    com2.line->feed("\x13");
    Settle(com2);
    start = NowMs();
    // A hold that is kept for the full 3 seconds shows that the earlier stall no longer counts.
    At(start + 3000, [&] { com2.line->feed("\x11"); });
    TDCommPutch8250('E');
    EXPECT_GE(NowMs() - start, 3000);
    EXPECT_EQ(com2.line->sent(), "ABCDE");
}

// While the transmitter waits, the caller's time used up or a key of the sysop's ends the
// wait, so that TDGetch can act on it; the characters after it do not wait then.
TEST_F(SerialTest, TransmitWaitsEndWhenTheDoorHasToAct) {
    enum class Hold { Cts, Xoff, NotReading };
    enum class Why { TimeUp, SysopKey };
    struct Case {
        const char* name;
        Hold hold;
        Why why;
        // An XOFF is merely a request, so the character goes out when the wait is cut short; with
        // CTS low or a full output it is given up.
        bool sent;  // the held character itself
    };
    const Case cases[] = {
        {"CTS low, time up", Hold::Cts, Why::TimeUp, false},
        {"CTS low, F9", Hold::Cts, Why::SysopKey, false},
        {"XOFF, time up", Hold::Xoff, Why::TimeUp, true},
        {"XOFF, F9", Hold::Xoff, Why::SysopKey, true},
        {"not reading, time up", Hold::NotReading, Why::TimeUp, false},
        {"not reading, F9", Hold::NotReading, Why::SysopKey, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reboot();
        Port com2 = Com(2);
        OpenRemote(2, 9600);
        switch (c.hold) {
        case Hold::Cts:
            com2.line->setCts(false);
            break;
        case Hold::Xoff:
            com2.line->feed("\x13");
            Settle(com2);
            break;
        case Hold::NotReading:
            // Fills the line's output completely, then leaves one more byte in the UART, so that
            // the transmitter never reports itself empty.
            com2.line->stopReading(true);
            while (com2.line->outputRoom() > 0) com2.line->send(uint8_t('.'));
            TDCommPutch8250('.');  // into the UART, which cannot hand it on
            break;
        }
        com2.line->takeSent();
        const double start = NowMs();
        At(start + 5000, [&] {
            if (c.why == Why::TimeUp) TDMinutesLeft = 0;
            else pc::keyboard::push(pc::keyWord(pc::scan::F9, 0));
        });

        TDCommPutch8250('Q');
        EXPECT_GE(NowMs() - start, 5000);
        EXPECT_LT(NowMs() - start, 5300);
        // Ending a wait early sets the same flag as a budget that ran out, so R does not start a
        // wait of its own.
        EXPECT_EQ(tx_stalled, 1);
        const double next = NowMs();
        TDCommPutch8250('R');
        EXPECT_LT(NowMs() - next, 100) << "the next character does not wait";
        if (c.hold != Hold::NotReading) {
            EXPECT_EQ(com2.line->sent(), c.sent ? "QR" : "");
        }
        pc::keyboard::clear();
    }
}

TEST_F(SerialTest, TransmitWaitsForCtsWithinItsTickBudget) {
    struct Case {
        double ctsBackAfterMs;  // < 0: never
        bool sent;
        double minMs, maxMs;
    };
    // 2160 ticks of 65536/1193180 s each: about 118.6 seconds.
    const Case cases[] = {{-1, false, 118000, 119300}, {30000, true, 30000, 30200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ctsBackAfterMs);
        Reboot();
        Port com2 = Com(2);
        OpenRemote(2, 9600);
        com2.line->setCts(false);
        double start = NowMs();
        if (c.ctsBackAfterMs >= 0) At(start + c.ctsBackAfterMs, [&] { com2.line->setCts(true); });

        TDCommPutch8250('Q');

        double took = NowMs() - start;
        EXPECT_GE(took, c.minMs);
        EXPECT_LE(took, c.maxMs);
        // A character whose CTS wait runs out is dropped, unlike one held by an XOFF, which is
        // sent when the budget ends.
        EXPECT_EQ(com2.line->sent(), c.sent ? "Q" : "");
    }
}

TEST_F(SerialTest, EveryCharacterRaisesDtrRtsAndOut2Again) {
    Port com2 = Com(2);
    OpenRemote(2, 9600);
    pc::outportb(0x2FC, 0x01);  // RTS and OUT2 lowered behind the driver's back
    TDCommPutch8250('k');
    // 0x0B is DTR (01), RTS (02) and OUT2 (08). Without OUT2 the UART's interrupts would no longer
    // reach the controller.
    EXPECT_EQ(pc::inportb(0x2FC) & 0x0B, 0x0B);
    EXPECT_EQ(com2.line->sent(), "k");
}

TEST_F(SerialTest, OperationsBeforeAnyOpenTouchNoPort) {
    // Base 0 is no UART: a write there would reach the DMA controller.
    PortTap low(0x00, 0x07, nullptr);
    TDBaudRate = 2400;
    TDCommSetBaudRate(2400);
    TDCommSetDataFormat(8, 0, 1);
    TDCommSetFIFO(14);
    TDCommSetDTR(1);
    TDCommPutch('x');
    // Reads are tolerated here; a write is what would do harm at these addresses.
    bool wrote = std::any_of(low.log.begin(), low.log.end(),
                             [](const PortTap::Access& a) { return a.kind == 'W'; });
    EXPECT_FALSE(wrote);
}

// Interrupt lines other than the port's standard one, on either controller.
struct LineCase {
    int port;
    uint16_t base;
    int line;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// LineCase.
void PrintTo(const LineCase& c, std::ostream* os) {
    *os << "COM" << c.port << " on line " << c.line;
}

class NonStandardLineTest : public SerialTest, public testing::WithParamInterface<LineCase> {};

TEST_P(NonStandardLineTest, ReceptionWithTheEndOfInterruptAtTheRightControllers) {
    const LineCase c = GetParam();
    Port own = OwnPort(c.base, c.line);
    PortTap& master = TapPic(0x20);
    PortTap& slave = TapPic(0xA0);
    // The line must be set before the open, which picks the vector and mask from it, and must
    // match the line the UART was wired to above.
    TDNonStandardIRQ = int16_t(c.line);
    OpenRemote(c.port, 19200);

    for (const char* burst : {"first", "second"}) {  // a missing EOI would stop the second
        master.Clear();
        slave.Clear();
        own.line->feed(burst);
        Settle(own);
        EXPECT_EQ(Drain(), burst);
        std::vector<PortTap::Access> eois = master.WritesTo(0x20);
        for (const PortTap::Access& a : slave.WritesTo(0xA0)) eois.push_back(a);
        // The two controllers log separately, so their writes are merged by sequence number to
        // recover the order in which they happened.
        std::sort(eois.begin(), eois.end(),
                  [](const PortTap::Access& a, const PortTap::Access& b) { return a.seq < b.seq; });
        ASSERT_FALSE(eois.empty());
        for (size_t i = 0; i < eois.size(); ++i) {
            EXPECT_EQ(eois[i].value, 0x20);
            // An interrupt on a line above 7 passes through both controllers and needs two
            // end-of-interrupt writes, second controller first. Even entries are therefore A0 and
            // odd ones 20, however many interrupts the burst took; lower lines write to 20 alone.
            if (c.line > 7) EXPECT_EQ(eois[i].port, i % 2 == 0 ? 0xA0 : 0x20) << i;
            else EXPECT_EQ(eois[i].port, 0x20) << i;
        }
        // A bit left in service would block that line and those of lower priority.
        EXPECT_EQ(pc::pic().inService(0), 0);
        EXPECT_EQ(pc::pic().inService(1), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Lines, NonStandardLineTest,
                         testing::Values(LineCase{1, 0x3F8, 5}, LineCase{2, 0x2F8, 10},
                                         LineCase{4, 0x2E8, 15}, LineCase{3, 0x3E8, 7}),
                         [](const testing::TestParamInfo<LineCase>& info) {
                             // The names come from the line number alone, so two parameter sets
                             // must not share a line: GoogleTest demands unique names.
                             return "Irq" + std::to_string(info.param.line);
                         });

}  // namespace
}  // namespace doortest
