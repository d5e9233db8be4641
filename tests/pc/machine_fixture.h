#pragma once
// A freshly booted machine on the virtual clock with the scripted console.
#include <gtest/gtest.h>

#include "pc/clock.h"
#include "pc/machine.h"

namespace pctest {

inline pc::MachineConfig testConfig() {
    pc::MachineConfig c;
    c.console = pc::ConsoleKind::Scripted;
    c.virtualClock = true;
    c.clockStart = pc::DateTime{2026, 3, 14, 12, 0, 0, 0};
    c.unansweredLimitMs = 0;
    return c;
}

class Machine : public ::testing::Test {
protected:
    void SetUp() override { pc::boot(testConfig()); }
    void TearDown() override { pc::shutdownHost(); }
};

}  // namespace pctest
