#pragma once
// The ground for the serial tests: a booted machine on the virtual clock with a fresh comm
// state, UARTs with scripted lines, taps that record the program's port accesses, events at
// set moments of machine time, and a FOSSIL driver whose answers the test sets.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "door/serial.h"
#include "door_session_fixture.h"
#include "pc/clock.h"
#include "crt/dos.h"
#include "host/line.h"
#include "pc/interrupts.h"
#include "pc/ports.h"
#include "pc/service.h"
#include "pc/uart.h"

namespace doortest {

// Machine time in milliseconds since the machine started.
inline double NowMs() { return double(pc::timebase::sinceStartMicros()) / 1000.0; }

// Records every access to a range of ports and passes it on to the device that had them.
class PortTap : public pc::PortDevice {
public:
    struct Access {
        char kind;  // 'R' or 'W'
        uint16_t port;
        uint8_t value;
        bool cli;   // made with interrupts disabled
        double ms;  // machine time
        long seq;   // order among the accesses of every tap
    };

    PortTap(uint16_t first, uint16_t last, pc::PortDevice* behind)
        : first_(first), last_(last), behind_(behind) {
        pc::claimPorts(first, last, this);
    }
    ~PortTap() override {
        pc::releasePorts(this);
        if (behind_) pc::claimPorts(first_, last_, behind_);
    }

    uint8_t portRead(uint16_t port) override {
        uint8_t v = behind_ ? behind_->portRead(port) : 0xFF;
        Note('R', port, v);
        return v;
    }
    void portWrite(uint16_t port, uint8_t value) override {
        Note('W', port, value);
        if (behind_) behind_->portWrite(port, value);
    }

    // "W 2FC 0B" for a write, "R 2FA" for a read, with " cli" when interrupts were off.
    std::vector<std::string> Trace() const {
        std::vector<std::string> out;
        for (const Access& a : log) {
            char text[32];
            if (a.kind == 'W')
                std::snprintf(text, sizeof text, "W %03X %02X%s", a.port, a.value, a.cli ? " cli" : "");
            else
                std::snprintf(text, sizeof text, "R %03X%s", a.port, a.cli ? " cli" : "");
            out.push_back(text);
        }
        return out;
    }
    std::vector<Access> WritesTo(uint16_t port) const {
        std::vector<Access> out;
        for (const Access& a : log)
            if (a.kind == 'W' && a.port == port) out.push_back(a);
        return out;
    }
    void Clear() { log.clear(); }

    std::vector<Access> log;

private:
    void Note(char kind, uint16_t port, uint8_t value) {
        static long next = 0;
        log.push_back({kind, port, value, !pc::interruptsEnabled(), NowMs(), next++});
    }
    uint16_t first_, last_;
    pc::PortDevice* behind_;
};

// Runs an action once, at the first host pump at or after a moment of machine time.
class Scheduled : public pc::HostPollable {
public:
    Scheduled(double atMs, std::function<void()> action) : at_(atMs), action_(std::move(action)) {
        pc::addPollable(this);
    }
    ~Scheduled() override { pc::removePollable(this); }
    void pollDescriptors(std::vector<int>&) const override {}
    void pump() override {
        if (!done_ && NowMs() >= at_) {
            done_ = true;
            action_();
        }
    }
    bool canAnswer() const override { return false; }
    bool done() const { return done_; }

private:
    double at_;
    std::function<void()> action_;
    bool done_ = false;
};

// A resident FOSSIL driver of the test's own: the signature 1954h 6 bytes past its entry,
// every call noted, status and receive answers as the test sets them.
class FakeFossil {
public:
    struct Call {
        uint8_t ah, al;
        uint16_t bx, dx;
        double ms;
    };

    void Install() {
        static constexpr uint8_t kCode[] = {0xEB, 0x06, 0x90, 0x90, 0x90, 0x90, 0x54, 0x19, 0xCF};
        pc::FarPtr entry = pc::installResident([this](pc::REGS& r) { Serve(r); }, kCode);
        pc::setvect(0x14, entry);
    }

    std::vector<Call> calls;
    uint16_t statusAx = 0x0080;   // function 03h: carrier, nothing waiting
    uint16_t receiveAx = 0x0000;  // function 02h
    std::function<void(const Call&)> onCall;

    // The characters sent with function 01h.
    std::string Sent() const {
        std::string s;
        for (const Call& c : calls)
            if (c.ah == 0x01) s += char(c.al);
        return s;
    }

private:
    void Serve(pc::REGS& r) {
        Call c{r.ah(), r.al(), r.bx, r.dx, NowMs()};
        calls.push_back(c);
        if (c.ah == 0x02) r.ax = receiveAx;
        if (c.ah == 0x03) r.ax = statusAx;
        if (onCall) onCall(c);
    }
};

class SerialTest : public DoorSessionTest {
protected:
    void SetUp() override {
        DoorSessionTest::SetUp();
        Boot(SerialConfig());
        ResetCommState();
    }
    void TearDown() override {
        DropTestDevices();
        ResetCommState();
        pc::shutdownHost();  // the lines and UARTs go while the machine they joined is there
        DoorSessionTest::TearDown();
    }

    // A fresh machine and comm state within a test (the test's own devices go first).
    void Reboot(const pc::MachineConfig& c = SerialConfig()) {
        DropTestDevices();
        Boot(c);
        ResetCommState();
    }

    // COM1 and COM2 have scripted lines; nobody-can-answer never ends a test's long waits.
    static pc::MachineConfig SerialConfig() {
        pc::MachineConfig c = Config();
        c.com[0].kind = pc::LineConfig::Kind::Scripted;
        c.com[1].kind = pc::LineConfig::Kind::Scripted;
        c.unansweredLimitMs = 0;
        return c;
    }

    struct Port {
        pc::Uart* uart;
        host::ScriptedLine* line;
    };
    // The machine's UART and scripted line of COM `com`.
    static Port Com(int com) {
        Port p{pc::uart(com), host::scriptedLine(com)};
        EXPECT_NE(p.uart, nullptr);
        EXPECT_NE(p.line, nullptr);
        return p;
    }
    // A UART of the test's own at `base`, wired to interrupt line `irqLine` (it takes the
    // ports over from the machine's), with the given line behind it.
    template <typename LineType = host::ScriptedLine>
    Port OwnPort(uint16_t base, int irqLine) {
        pc::LineConfig lc;
        lc.kind = pc::LineConfig::Kind::Scripted;
        auto line = std::make_unique<LineType>(lc, pc::lineHost());
        host::ScriptedLine* raw = line.get();
        pc::addPollable(raw);
        ownLines_.push_back(std::move(line));
        ownUarts_.push_back(std::make_unique<pc::Uart>(base, irqLine, raw));
        return Port{ownUarts_.back().get(), raw};
    }

    // Records the accesses to the UART at `base` (8 registers).
    PortTap& TapUart(uint16_t base) {
        pc::Uart* behind = nullptr;
        for (int com = 1; com <= 4; ++com)
            if (pc::uart(com) && pc::uart(com)->base() == base) behind = pc::uart(com);
        for (auto& own : ownUarts_)
            if (own->base() == base) behind = own.get();
        taps_.push_back(std::make_unique<PortTap>(base, uint16_t(base + 7), behind));
        return *taps_.back();
    }
    // Records the accesses to one interrupt controller's two ports (20h or A0h).
    PortTap& TapPic(uint16_t address) {
        auto* behind = dynamic_cast<pc::PortDevice*>(&pc::pic());
        taps_.push_back(std::make_unique<PortTap>(address, uint16_t(address + 1), behind));
        return *taps_.back();
    }

    void At(double ms, std::function<void()> action) {
        events_.push_back(std::make_unique<Scheduled>(ms, std::move(action)));
    }

    // Lets the machine move what the caller sent into the UART and the ring.
    static void Settle(const Port& p) {
        for (int i = 0; i < 5000; ++i) {
            pc::idleWait(1);
            if (p.line->available() == 0 && p.uart->receiveCount() == 0 && i > 20) return;
        }
    }

    // Everything waiting in the ring.
    static std::string Drain() {
        std::string out;
        for (int c; (c = TDCommGetch8250()) != -1;) out += char(c);
        return out;
    }

    // Opens COM `com` on the UART branch for a remote call at `baud`.
    static void OpenRemote(int com, int32_t baud) {
        TDBaudRate = baud;
        TDSerialPort = int16_t(com);
        TDCommOpen(com);
        TDCommSetPort(baud, 8, 0, 1);
    }

private:
    void DropTestDevices() {
        events_.clear();
        taps_.clear();  // before the devices they stand in front of
        ownUarts_.clear();
        for (auto& line : ownLines_) pc::removePollable(line.get());
        ownLines_.clear();
    }

    std::vector<std::unique_ptr<Scheduled>> events_;
    std::vector<std::unique_ptr<PortTap>> taps_;
    std::vector<std::unique_ptr<pc::Uart>> ownUarts_;
    std::vector<std::unique_ptr<host::ScriptedLine>> ownLines_;
};

}  // namespace doortest
