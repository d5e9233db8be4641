#pragma once
// A machine on the virtual clock with a scripted caller behind COM1, and short names for
// the UART's registers.
#include <gtest/gtest.h>

#include <functional>

#include "machine_fixture.h"
#include "host/line.h"
#include "pc/ports.h"
#include "pc/service.h"
#include "pc/uart.h"

namespace pctest {

class SerialMachine : public ::testing::Test {
protected:
    static constexpr uint16_t kBase = 0x3F8;

    void SetUp() override { Boot(Config()); }
    void TearDown() override { pc::shutdownHost(); }

    static pc::MachineConfig Config() {
        pc::MachineConfig c = testConfig();
        c.com[0].kind = pc::LineConfig::Kind::Scripted;
        return c;
    }
    void Boot(const pc::MachineConfig& c) {
        pc::boot(c);
        line = host::scriptedLine(1);
        ASSERT_NE(line, nullptr);
    }

    static uint8_t In(int reg) { return pc::inportb(uint16_t(kBase + reg)); }
    static void Out(int reg, uint8_t value) { pc::outportb(uint16_t(kBase + reg), value); }
    // The host's next service: the caller's bytes move in, output moves on.
    static void Pump() { pc::pumpHost(); }

    host::ScriptedLine* line = nullptr;
};

// Runs `action` at the pump after virtual time has reached `atMicros` (a caller or modem
// that does something while the program waits).
class AtTime : public pc::HostPollable {
public:
    AtTime(int64_t atMicros, std::function<void()> action) : at_(atMicros), action_(std::move(action)) {
        pc::addPollable(this);
    }
    ~AtTime() override { pc::removePollable(this); }
    void pollDescriptors(std::vector<int>&) const override {}
    bool canAnswer() const override { return true; }
    void pump() override {
        if (action_ && pc::timebase::nowMicros() >= at_) {
            auto run = std::move(action_);
            action_ = nullptr;
            run();
        }
    }

private:
    int64_t at_;
    std::function<void()> action_;
};

}  // namespace pctest
