// The UART's registers answered inline at the port bus and by its full register handler must
// be one device: every access the door kit's driver makes, in every state it can meet, gives
// the same values, the same interrupt line, the same bytes on the wire and the same sleeps.
// Each state is played twice from a fresh machine, once with the inline answers and once with
// the UART's ports claimed again without them, and the two traces are compared.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "pc/clock.h"
#include "pc/core.h"
#include "pc/uart.h"
#include "serial_fixture.h"

namespace {

using namespace pc::uartreg;
constexpr uint16_t kBase = 0x3F8;
constexpr uint8_t kDtr = 0x01, kRts = 0x02, kOut2 = 0x08, kLoop = 0x10;
constexpr uint8_t kRaised = kDtr | kRts | kOut2;

struct State {
    const char* name;
    bool pace = false;
    std::function<void(host::ScriptedLine&)> prepare;  // after the driver's opening
};

// What the program and the wire saw. The host is pumped after every access, so that a pump
// the real clock brings in between (once a millisecond) falls alike in both runs.
class Trace {
public:
    uint8_t in(int reg) {
        const uint8_t v = pc::inportb(uint16_t(kBase + reg));
        note("in " + std::to_string(reg) + "=" + std::to_string(v));
        return v;
    }
    void out(int reg, uint8_t value) {
        pc::outportb(uint16_t(kBase + reg), value);
        note("out " + std::to_string(reg) + "," + std::to_string(value));
    }
    void pump() {
        pc::pumpHost();
        note("pump");
    }
    std::string text() const { return text_.str(); }

private:
    void note(const std::string& what) {
        pc::pumpHost();
        text_ << what << " irq=" << pc::uart(1)->interruptLine() << " rx=" << pc::uart(1)->receiveCount()
              << " t=" << pc::timebase::sinceStartMicros() << "\n";
    }
    std::ostringstream text_;
};

// The kit's driver at work: its opening (divisor behind DLAB, line control, FIFO control,
// modem control, interrupt enable), then status polls, bytes sent with DTR, RTS and OUT2
// raised again before each, received bytes read, and the registers read with DLAB on.
std::string Play(const State& state, bool inline_answers, uint8_t fcr) {
    pc::MachineConfig c = pctest::testConfig();
    c.com[0].kind = pc::LineConfig::Kind::Scripted;
    c.com[0].pace = state.pace;
    pc::boot(c);
    pc::Uart* uart = pc::uart(1);
    if (!inline_answers) pc::machine().ports.claim(kBase, kBase + 7, uart, nullptr);
    host::ScriptedLine& line = *host::scriptedLine(1);
    Trace t;
    t.out(kLcr, 0x80);
    t.out(kData, 0x03);  // 38,400 bit/s
    t.out(kIer, 0x00);
    for (int r = 0; r < 8; ++r) t.in(r);  // with DLAB on
    t.out(kLcr, 0x03);
    t.out(kIir, fcr);
    t.out(kMcr, kRaised);
    t.out(kIer, 0x01);
    if (state.prepare) state.prepare(line);
    for (int round = 0; round < 3; ++round) {
        for (int r = 0; r < 8; ++r) t.in(r);
        for (int i = 0; i < 40; ++i) {
            t.out(kMcr, uint8_t(t.in(kMcr) | kRaised));
            t.in(kMsr);
            t.in(kLsr);
            t.out(kData, uint8_t('a' + i % 26));
        }
        t.out(kMcr, kRaised);  // the same value again
        t.out(kMcr, kDtr | kOut2);
        t.out(kMcr, kRaised);
        while (t.in(kLsr) & 0x01) t.in(kData);
        for (int i = 0; i < 60; ++i) t.in(i % 2 ? kLsr : kMsr);  // polls enough to idle
        t.pump();
    }
    t.out(kLcr, 0x83);  // DLAB on again: the data register is the divisor
    t.out(kData, 0x0C);
    t.in(kData);
    t.in(kLsr);
    t.out(kLcr, 0x03);
    line.setCarrier(true);
    return t.text() + "wire=" + line.sent() + "\n";
}

std::vector<State> States() {
    using Line = host::ScriptedLine;
    return {
        {"idle line"},
        {"bytes from the caller", false, [](Line& l) { l.feed("hello, door"); }},
        {"a long burst", false, [](Line& l) { l.feed(std::string(600, 'x')); }},
        {"a caller who does not read", false,
         [](Line& l) {
             l.stopReading(true);
             std::string lots(70'000, 'y');
             l.send(reinterpret_cast<const uint8_t*>(lots.data()), lots.size());
         }},
        {"carrier gone", false, [](Line& l) { l.setCarrier(false); }},
        {"CTS moving", false, [](Line& l) { l.setCts(false); }},
        {"the ring indicator", false, [](Line& l) { l.setRing(true); }},
        {"paced output", true},
        {"loopback with an overrun",
         false,
         [](Line&) {
             pc::outportb(kBase + kMcr, kLoop | kRaised);
             pc::outportb(kBase + kData, 'A');
             pc::outportb(kBase + kData, 'B');
             pc::outportb(kBase + kData, 'C');
         }},
    };
}

TEST(UartPaths, InlineAnswersAndTheFullHandlerAgreeOnEveryAccessOfTheDriver) {
    for (uint8_t fcr : {uint8_t(0x00), uint8_t(0x07), uint8_t(0xC1)}) {
        for (const State& s : States()) {
            SCOPED_TRACE(std::string(s.name) + ", FCR " + std::to_string(fcr));
            const std::string full = Play(s, false, fcr);
            const std::string quick = Play(s, true, fcr);
            EXPECT_EQ(quick, full);
        }
    }
    pc::shutdownHost();
}

}  // namespace
