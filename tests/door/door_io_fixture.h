#pragma once
// A booted machine with the local screen set up, a local ANSI session and the virtual clock:
// the ground for the output, emulator, input, status bar and file display tests.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>

#include "door/lowlevel.h"
#include "door/serial.h"
#include "door/slice.h"
#include "door/tdoor/internal.h"
#include "door/video.h"
#include "pc/bios.h"
#include "pc/clock.h"
#include "host/console.h"
#include "pc/console.h"
#include "host/line.h"
#include "pc/machine.h"
#include "pc/memory.h"
#include "crt/runtime.h"

namespace doortest {

class DoorIOTest : public ::testing::Test {
protected:
    // What the machine has beyond the scripted console and the virtual clock.
    virtual void Configure(pc::MachineConfig&) {}
    void SetUp() override {
        pc::MachineConfig c;
        c.console = pc::ConsoleKind::Scripted;
        c.virtualClock = true;
        c.clockStart = pc::DateTime{1995, 3, 18, 14, 0, 0, 0};
        Configure(c);
        pc::boot(c);
        crt::resetRuntime();
        TDResetSession();
        TDResetDoorIO();
        ResetCommState();
        UIResetVideoState();
        UIResetCursorState();
        reset_multitasker();
        TDBaudRate = 0;
        TDAnsiColor = 1;
        UIInitialize();
        UIFill(1, 1, 25, 80, ' ', 7);
        UICursorMove(1, 1);
        StartCallNow();
    }
    void TearDown() override { crt::resetRuntime(); }

    // The call starts at the clock's present time, as TDInitialize takes it.
    static void StartCallNow() {
        pc::DateTime now = pc::timebase::now();
        timeonh = int16_t(now.hour);
        timeonm = int16_t(now.minute);
        timeons = int16_t(now.second);
    }
    static void SetClock(int hour, int minute, int second, int day = 18) {
        pc::timebase::set(pc::DateTime{1995, 3, day, hour, minute, second, 0});
    }

    static uint8_t Char(int row, int col) {
        return pc::peekb(0xB800, uint16_t((row - 1) * 160 + (col - 1) * 2));
    }
    static uint8_t Attr(int row, int col) {
        return pc::peekb(0xB800, uint16_t((row - 1) * 160 + (col - 1) * 2 + 1));
    }
    // Row `row` from column `col` on, `length` characters (to the end of the row by default).
    static std::string Text(int row, int col = 1, int length = -1) {
        if (length < 0) length = 81 - col;
        std::string s;
        for (int c = col; c < col + length; ++c) s += char(Char(row, c));
        return s;
    }
    // The row without its trailing blanks.
    static std::string Row(int row) {
        std::string s = Text(row);
        s.erase(s.find_last_not_of(' ') + 1);
        return s;
    }
    static std::pair<int, int> Cursor() { return {UICursorRow(), UICursorColumn()}; }

    static void PressKey(uint8_t scan, uint8_t ch = 0) { pc::keyboard::push(pc::keyWord(scan, ch)); }
    static void Type(const std::string& text) {
        for (char ch : text) pc::keyboard::push(pc::keyboard::forChar(uint8_t(ch)));
    }
};

// The same with a caller on COM1 through the UART driver at 2400 bit/s; the test is the
// caller (a scripted line).
class RemoteDoorIOTest : public DoorIOTest {
protected:
    void Configure(pc::MachineConfig& c) override { c.com[0].kind = pc::LineConfig::Kind::Scripted; }
    void SetUp() override {
        DoorIOTest::SetUp();
        TDSerialPort = 1;
        TDBaudRate = 2400;
        TDCommOpen(1);
        TDCommSetPort(2400, 8, 0, 1);
        caller_ = host::scriptedLine(1);
        ASSERT_NE(caller_, nullptr);
        caller_->takeSent();
    }
    void TearDown() override {
        TDCommClose();
        DoorIOTest::TearDown();
    }
    // What the caller received since the last look.
    std::string Received() { return caller_->takeSent(); }

    host::ScriptedLine* caller_ = nullptr;
};

}  // namespace doortest
