// The serial interface: FOSSIL detection, the FOSSIL branch of every operation, the local
// session's answers, setting the port, and paced modem strings.
#include <string>
#include <vector>

#include "serial_fixture.h"

namespace doortest {
namespace {

// The driver has to be installed before detection, which sets the flag that selects the FOSSIL
// branch. Port 2 shows up as DX = 1 in the recorded calls, since the driver counts ports from 0. A
// rate other than 0 makes the session a remote one.
class FossilTest : public SerialTest {
protected:
    void SetUp() override {
        SerialTest::SetUp();
        fossil.Install();
        ASSERT_EQ(TDDetectFOSSIL(), 1);
        TDSerialPort = 2;
        TDBaudRate = 9600;
    }
    // The calls made since the last look, as "AH AL BX DX".
    std::vector<std::string> Taken() {
        std::vector<std::string> out;
        for (const FakeFossil::Call& c : fossil.calls) {
            char text[32];
            std::snprintf(text, sizeof text, "%02X %02X %04X %04X", c.ah, c.al, c.bx, c.dx);
            out.push_back(text);
        }
        // Forgetting the calls lets the next look see only what was done after this one.
        fossil.calls.clear();
        return out;
    }
    // No UART register was touched by the FOSSIL branch.
    void TapAllUarts() {
        // The base addresses of COM1 to COM4, so access to a wrong port is noticed too.
        for (uint16_t b : {0x3F8, 0x2F8, 0x3E8, 0x2E8}) uartTaps_.push_back(&TapUart(b));
    }
    bool UartsUntouched() const {
        for (PortTap* t : uartTaps_)
            if (!t->log.empty()) return false;
        return true;
    }

    FakeFossil fossil;

private:
    std::vector<PortTap*> uartTaps_;
};

using Calls = std::vector<std::string>;

// The word is looked for at a fixed place: 0x54 must be byte 6 and 0x19 byte 7 of the handler's
// code. The same pair two bytes earlier or in swapped order does not count.
TEST_F(SerialTest, FossilDetectionLooksSixBytesPastTheEntry) {
    struct Case {
        const char* name;
        std::vector<uint8_t> code;  // empty: the machine's own int 14h
        int16_t found;
    };
    const Case cases[] = {
        {"signature at +6", {0xEB, 0x06, 0, 0, 0, 0, 0x54, 0x19, 0xCF}, 1},
        {"signature at +4", {0xEB, 0x06, 0, 0, 0x54, 0x19, 0, 0, 0xCF}, 0},
        {"another word", {0xEB, 0x06, 0, 0, 0, 0, 0x55, 0x19, 0xCF}, 0},
        {"bytes swapped", {0xEB, 0x06, 0, 0, 0, 0, 0x19, 0x54, 0xCF}, 0},
        {"no driver resident", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reboot();
        // The flag starts with the wrong answer, so a detection that returned the result without
        // storing it would fail.
        TDFOSSIL = 1 - c.found;
        if (!c.code.empty()) pc::setvect(0x14, pc::installResident(nullptr, c.code));
        EXPECT_EQ(TDDetectFOSSIL(), c.found);
        EXPECT_EQ(TDFOSSIL, c.found);
    }
}

TEST_F(SerialTest, TheMachinesFossilDriverIsFound) {
    pc::MachineConfig c = SerialConfig();
    c.fossil = true;
    Reboot(c);
    EXPECT_EQ(TDDetectFOSSIL(), 1);
}

// Ports outside 1 to 4 cause no call and leave the port closed. While a port is open, further
// opens are ignored, even for another number. Opening port 3 gives DX = 2, but closing gives DX =
// 1, because it goes by TDSerialPort, which is 2.
TEST_F(FossilTest, OpenInitialisesTheDriverAndSetsFlowControlOnce) {
    TapAllUarts();
    for (int port : {0, 5}) TDCommOpen(port);
    EXPECT_EQ(Taken(), Calls{});
    EXPECT_EQ(port_open, 0);

    TDCommOpen(3);
    EXPECT_EQ(Taken(), (Calls{"04 00 0000 0002", "0F 03 0000 0002"}));
    EXPECT_EQ(port_open, 1);
    TDCommOpen(3);
    TDCommOpen(1);
    EXPECT_EQ(Taken(), Calls{});

    TDCommClose();  // addresses the session's port
    EXPECT_EQ(Taken(), Calls{"05 00 0000 0001"});
    EXPECT_EQ(port_open, 0);
    TDCommClose();
    EXPECT_EQ(Taken(), Calls{});
    EXPECT_TRUE(UartsUntouched());
}

TEST_F(FossilTest, RateCodes) {
    // The low five bits are 0x03 in every code and the top three select the rate: 0xA3 is 101
    // 00011. A code of -1 marks rates for which the driver must not be called at all.
    const std::pair<int32_t, int> cases[] = {
        {300, 0x43},   {1200, 0x83}, {2400, 0xA3},  {4800, 0xC3},   {9600, 0xE3}, {19200, 0x03},
        {38400, 0x23}, {57600, -1},  {115200, -1},  {14400, -1},    {0, -1},      {-300, -1}};
    for (const auto& [rate, code] : cases) {
        SCOPED_TRACE(rate);
        TDCommSetBaudRate(rate);
        Calls expected;
        if (code >= 0) {
            char text[32];
            std::snprintf(text, sizeof text, "00 %02X 0000 0001", code);
            expected.push_back(text);
        }
        EXPECT_EQ(Taken(), expected);
    }
}

TEST_F(FossilTest, LineFormatAndFifoHaveNoEffect) {
    TDCommOpen(2);
    Taken();
    TapAllUarts();
    TDCommSetDataFormat(7, 1, 1);
    TDCommSetFIFO(14);
    TDCommSetFIFO(0);
    EXPECT_EQ(Taken(), Calls{});
    EXPECT_TRUE(UartsUntouched());

    // Setting the port asks for the rate only.
    TDCommSetPort(2400, 7, 1, 1);
    // The code is the one for 2400 in the rate table; the 7, 1, 1 leave no trace in it.
    EXPECT_EQ(Taken(), Calls{"00 A3 0000 0001"});
}

TEST_F(FossilTest, ReceiveErrorReadsAsNul) {
    // Only bit 15 of AX marks an error: 0x7F5A still yields its low byte 0x5A, while 0xFF0D yields
    // 0. The byte 0xFF comes back as 255 and not as a negative number.
    const std::pair<uint16_t, int> cases[] = {
        {0x0041, 0x41}, {0x00FF, 0xFF}, {0x8041, 0}, {0x8000, 0}, {0x7F5A, 0x5A}, {0xFF0D, 0}};
    for (const auto& [ax, result] : cases) {
        SCOPED_TRACE(ax);
        fossil.receiveAx = ax;
        EXPECT_EQ(TDCommGetch(), result);
        EXPECT_EQ(Taken(), Calls{"02 00 0000 0001"});
    }
}

TEST_F(FossilTest, StatusBits) {
    struct Case {
        uint16_t ax;
        int waiting, carrier;
    };
    // Bit 8 means a byte is waiting and bit 7 means carrier. 0xFE7F has every bit set but these
    // two and gives 0 for both. Each question asks the driver anew, hence two calls per case.
    const Case cases[] = {{0x0180, 1, 1}, {0x0000, 0, 0}, {0x6180, 1, 1}, {0xFE7F, 0, 0},
                          {0x0100, 1, 0}, {0x0080, 0, 1}, {0x60C8, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ax);
        fossil.statusAx = c.ax;
        EXPECT_EQ(TDCommKeyPressed(), c.waiting);
        EXPECT_EQ(TDCommIsCarrier(), c.carrier);
        EXPECT_EQ(Taken(), (Calls{"03 00 0000 0001", "03 00 0000 0001"}));
    }
}

TEST_F(FossilTest, TransmitAndDtr) {
    TDCommPutch(0x1B);
    TDCommPutch(0x1FF);  // the byte of the value
    TDCommSetDTR(0);
    TDCommSetDTR(1);
    // A value other than 0 raises DTR, and the driver still gets exactly 1.
    TDCommSetDTR(-3);
    EXPECT_EQ(Taken(), (Calls{"01 1B 0000 0001", "01 FF 0000 0001", "06 00 0000 0001",
                              "06 01 0000 0001", "06 01 0000 0001"}));
}

TEST_F(FossilTest, LocalSessionCallsTheDriverOnlyToOpenCloseAndSetThePort) {
    TDBaudRate = 0;
    // The driver is set to report the opposite of what a local session answers, so an answer taken
    // from it would show.
    fossil.statusAx = 0x0100;  // a byte waiting, no carrier: the local session does not ask
    fossil.receiveAx = 0x0041;
    TDCommOpen(2);
    TDCommSetPort(1200, 8, 0, 1);
    EXPECT_EQ(Taken(), (Calls{"04 00 0000 0001", "0F 03 0000 0001", "00 83 0000 0001"}));

    EXPECT_EQ(TDCommGetch(), 0);
    EXPECT_EQ(TDCommKeyPressed(), 0);
    EXPECT_EQ(TDCommIsCarrier(), 1);
    TDCommPutch('a');
    TDCommSetDTR(0);
    TDCommPuts("hello");
    double start = NowMs();
    TDCommModemString("~~~+++~~~ATH0^M");
    EXPECT_EQ(NowMs(), start);
    EXPECT_EQ(Taken(), Calls{});

    TDCommClose();
    EXPECT_EQ(Taken(), Calls{"05 00 0000 0001"});
}

TEST_F(SerialTest, LocalSessionOnTheUart) {
    Port com2 = Com(2);
    TDBaudRate = 0;
    TDSerialPort = 2;
    TDCommOpen(2);
    TDCommSetPort(19200, 8, 0, 1);
    // Bits 0, 1 and 3 of the modem control register: DTR, RTS and OUT2. The divisor below is
    // 115200 / 19200 = 6.
    EXPECT_EQ(pc::inportb(0x2FC) & 0x0B, 0x0B);  // opened all the same
    EXPECT_EQ(com2.uart->divisor(), 6);

    com2.line->feed("abc");
    Settle(com2);
    com2.line->setCarrier(false);
    EXPECT_EQ(TDCommKeyPressed(), 0);
    EXPECT_EQ(TDCommGetch(), 0);
    EXPECT_EQ(TDCommIsCarrier(), 1);
    // The tap is put on after the reads above, so the log covers only the sending calls.
    PortTap& uart = TapUart(0x2F8);
    TDCommPutch('x');
    TDCommSetDTR(0);
    TDCommModemString("ATZ^M");
    EXPECT_TRUE(uart.log.empty());
    EXPECT_EQ(com2.line->sent(), "");
    TDCommClose();
    // The mask leaves out bit 0, so nothing is required of DTR after closing.
    EXPECT_EQ(pc::inportb(0x2FC) & 0x0A, 0);
}

TEST_F(SerialTest, SetPortBeforeOpenDoesNothing) {
    std::vector<PortTap*> taps;
    for (uint16_t b : {0x3F8, 0x2F8, 0x3E8, 0x2E8}) taps.push_back(&TapUart(b));
    TDSerialPort = 1;
    TDBaudRate = 2400;
    TDCommSetPort(2400, 8, 0, 1);
    for (PortTap* t : taps) EXPECT_TRUE(t->log.empty());

    FakeFossil fossil;
    fossil.Install();
    // Detection switches to the driver, so the second half checks the same rule in the FOSSIL
    // branch.
    TDDetectFOSSIL();
    TDCommSetPort(2400, 8, 0, 1);
    EXPECT_TRUE(fossil.calls.empty());
}

TEST_F(SerialTest, SetPortProgramsTheRateAndThenTheFormat) {
    Com(2);
    TDCommOpen(2);
    PortTap& uart = TapUart(0x2F8);
    TDCommSetPort(2400, 7, 1, 1);
    // Bit 7 of the line control register turns 2F8 and 2F9 into the divisor latch. Interrupts stay
    // off meanwhile, because a handler using the data register would reach the divisor instead.
    // The divisor is 115200 / 2400 = 48 = 0x30. The format 0x1A is 7 data bits, even parity and
    // one stop bit.
    EXPECT_EQ(uart.Trace(), (std::vector<std::string>{"R 2FB cli", "W 2FB 80 cli", "W 2F8 30 cli",
                                                      "W 2F9 00 cli", "W 2FB 00 cli",
                                                      "W 2FB 1A cli"}));
}

TEST_F(SerialTest, ModemStringsArePaced) {
    struct Case {
        const char* string;
        std::string wire;
        std::vector<double> sentAtMs;
        double tookMs;
    };
    // A "~" waits 500 ms and each character is followed by 50 ms. In the first case "+++" goes out
    // from 1500 to 1600, three more waits after 1650 lead to 3150, and the last pause ends at
    // 3400. A "^" takes 0x40 off the next character without changing its case, so "^M" is 0x0D but
    // "^a" is 0x21.
    const Case cases[] = {
        {"~~~+++~~~ATH0^M", "+++ATH0\r", {1500, 1550, 1600, 3150, 3200, 3250, 3300, 3350}, 3400},
        {"AT^", "AT", {0, 50}, 150},  // the last "^" sends nothing, but still pauses
        {"^[x^a", std::string("\x1b" "x\x21"), {0, 50, 100}, 150},
        {"~", "", {}, 500},
        {"", "", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.string);
        Reboot();
        Port com1 = Com(1);
        OpenRemote(1, 19200);
        PortTap& uart = TapUart(0x3F8);
        double start = NowMs();

        TDCommModemString(c.string);

        EXPECT_NEAR(NowMs() - start, c.tookMs, 10);
        EXPECT_EQ(com1.line->sent(), c.wire);
        std::vector<PortTap::Access> sent = uart.WritesTo(0x3F8);
        ASSERT_EQ(sent.size(), c.sentAtMs.size());
        for (size_t i = 0; i < sent.size(); ++i) EXPECT_NEAR(sent[i].ms - start, c.sentAtMs[i], 10) << i;
    }
}

TEST_F(FossilTest, ModemStringGoesThroughTheDriver) {
    double start = NowMs();
    TDCommModemString("~~~+++~~~ATH0^M");
    EXPECT_NEAR(NowMs() - start, 3400, 10);
    EXPECT_EQ(fossil.Sent(), "+++ATH0\r");
    // The first call comes only when the first "+" is due, so the driver is left alone during the
    // opening waits.
    EXPECT_NEAR(fossil.calls.front().ms - start, 1500, 10);
}

TEST_F(SerialTest, PutsSendsEveryCharacterInOrder) {
    Port com1 = Com(1);
    OpenRemote(1, 38400);
    TDCommPuts("\x1b[2J\xfe done\r\n");
    EXPECT_EQ(com1.line->sent(), "\x1b[2J\xfe done\r\n");
}

}  // namespace
}  // namespace doortest
