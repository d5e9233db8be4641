#pragma once
// Sysop chat and the shell under test: a script of the sysop's keys, the caller's bytes and
// looks at the screen, played one step at a time whenever the door has taken what came
// before and waits again, on a local or a remote call.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "door/serial.h"
#include "door/tdoor/chat_internal.h"
#include "door/ttasm.h"
#include "door_io_fixture.h"
#include "host/line.h"
#include "pc/service.h"

namespace doortest {

// Plays its steps as the people at both ends would: each once the door has taken the one
// before and has then waited quietly for 20 ms of virtual time (no key or byte waiting,
// nothing new on the local screen or on the line; sending to the caller moves virtual time
// on, through the machine's status polls). When the steps run out and the door has been
// quiet for three seconds, the sysop's keyboard ends and the caller hangs up, so that a chat
// that does not end as it should ends the program instead of hanging the test.
class ChatScript : public pc::HostPollable {
public:
    explicit ChatScript(host::ScriptedLine* line = nullptr) : line_(line) { pc::addPollable(this); }
    ~ChatScript() override { pc::removePollable(this); }
    ChatScript(const ChatScript&) = delete;
    ChatScript& operator=(const ChatScript&) = delete;

    ChatScript& key(uint16_t word) {
        steps_.push_back([word] { pc::keyboard::push(word); });
        return *this;
    }
    ChatScript& scan(uint8_t scanCode) { return key(pc::keyWord(scanCode, 0)); }
    // The sysop types `text`, one key per step.
    ChatScript& type(const std::string& text) {
        for (unsigned char c : text) key(pc::keyboard::forChar(c));
        return *this;
    }
    ChatScript& esc() { return key(pc::keyWord(pc::scan::Esc, 27)); }
    // The caller's bytes, all in one step.
    ChatScript& caller(const std::string& bytes) {
        steps_.push_back([this, bytes] { line_->feed(bytes); });
        return *this;
    }
    // Runs `look` while the door waits at this point.
    ChatScript& look(std::function<void()> look) {
        steps_.push_back(std::move(look));
        return *this;
    }

    void pollDescriptors(std::vector<int>&) const override {}
    bool canAnswer() const override { return !ended_; }
    void pump() override {
        if (busy_ || ended_) return;
        const int64_t now = pc::timebase::nowMicros();
        const size_t state = DoorState();
        if (state != lastState_ || pc::keyboard::hasKey() || (line_ && line_->available() > 0)) {
            lastState_ = state;
            quietSince_ = now;
            return;
        }
        if (now - quietSince_ < (steps_.empty() ? kGiveUpMicros : kWaitMicros)) return;
        quietSince_ = now;
        if (steps_.empty()) {
            ended_ = true;
            pc::scriptEndInput();
            if (line_) line_->setCarrier(false);
            return;
        }
        busy_ = true;
        std::function<void()> next = std::move(steps_.front());
        steps_.pop_front();
        next();
        busy_ = false;
    }

private:
    static constexpr int64_t kWaitMicros = 20'000;
    static constexpr int64_t kGiveUpMicros = 3'000'000;

    // What the door has shown and sent so far, in one number.
    size_t DoorState() const {
        const auto* cells = reinterpret_cast<const char*>(pc::MK_FP(pc::video::textSegment(), 0));
        size_t h = std::hash<std::string_view>{}(std::string_view(cells, chatscreen::kScreenBytes));
        h = h * 31 + size_t(pc::video::cursorRow() * 80 + pc::video::cursorColumn());
        if (line_) h = h * 31 + line_->sent().size();
        return h;
    }

    host::ScriptedLine* line_;
    std::deque<std::function<void()>> steps_;
    int64_t quietSince_ = 0;
    size_t lastState_ = 0;
    bool busy_ = false, ended_ = false;
};

class ChatTest : public DoorIOTest {
protected:
    void TearDown() override {
        ResetCommState();
        pc::shutdownHost();  // the lines and UARTs go while the machine they joined is there
        DoorIOTest::TearDown();
    }

    static pc::MachineConfig Config() {
        pc::MachineConfig c;
        c.console = pc::ConsoleKind::Scripted;
        c.virtualClock = true;
        c.clockStart = pc::DateTime{1995, 3, 18, 14, 0, 0, 0};
        return c;
    }
    // Boots the machine afresh as the fixture's set-up does, with another configuration.
    void Boot(const pc::MachineConfig& c) {
        pc::boot(c);
        crt::resetRuntime();
        TDResetSession();
        TDResetDoorIO();
        UIResetVideoState();
        UIResetCursorState();
        reset_multitasker();
        ResetCommState();
        TDAnsiColor = 1;
        UIInitialize();
        UIFill(1, 1, 25, 80, ' ', 7);
        UICursorMove(1, 1);
        StartCallNow();
    }
    // A remote call on COM1 at 2400 bit/s through the kit's UART driver, the caller being
    // the test's scripted line.
    void GoRemote(pc::MachineConfig c = Config()) {
        c.com[0].kind = pc::LineConfig::Kind::Scripted;
        Boot(c);
        TDSerialPort = 1;
        TDBaudRate = 2400;
        TDCommOpen(1);
        TDCommSetPort(2400, 8, 0, 1);
        line_ = host::scriptedLine(1);
        ASSERT_NE(line_, nullptr);
        line_->takeSent();
    }

    // Runs `body` to its end; the exit code if the program ended instead.
    static int Run(const std::function<void()>& body) { return crt::runUntilExit(body); }

    // A door screen to come back to: text in a few colours over rows 1 to 23, the last
    // columns of row 23 included, the cursor and colour where the game left them.
    static void PaintDoorScreen() {
        UIFill(1, 1, 23, 80, ' ', 0x07);
        Paint(1, 1, "Zarquin trivia", 0x0E);
        Paint(5, 10, "Category board", 0x1F);
        Paint(12, 17, "Your choice?", 0x0B);
        Paint(23, 76, "edge!", 0x07);
        UICursorMove(12, 30);
        SetLocalColor(3, 0);
    }
    static void Paint(int row, int col, const std::string& text, int attr) {
        for (char ch : text) UIFillOne(row, col++, uint8_t(ch), attr);
    }

    // The screen of the repaint tests: attribute 0 everywhere but two words, the cursor at
    // row 3, column 10.
    static void PaintSparseScreen() {
        UIFill(1, 1, 25, 80, ' ', 0);
        Paint(2, 5, "Hi", 0x1E);
        Paint(23, 78, "xyz", 0x07);
        UICursorMove(3, 10);
    }
    // What the caller gets when that screen is sent again, with or without colours.
    static std::string SparseRepaint(bool colours) {
        std::string s = std::string(80, ' ') + std::string(4, ' ');
        s += colours ? "\x1b[0;1;33;44mHi\x1b[0;30;40m" : "Hi";
        s += std::string(74, ' ');
        for (int r = 3; r <= 22; ++r) s += std::string(80, ' ');
        s += std::string(77, ' ');
        s += colours ? "\x1b[0;37;40mx" : "x";
        return s;
    }

    // The whole local screen, cell by cell.
    static std::vector<uint8_t> Screen() {
        std::vector<uint8_t> cells(chatscreen::kScreenBytes);
        UISave(1, 1, 25, 80, cells.data());
        return cells;
    }
    static std::string RowOf(const std::vector<uint8_t>& screen, int row) {
        std::string s;
        for (int c = 0; c < 80; ++c) s += char(screen[size_t(((row - 1) * 80 + c) * 2)]);
        s.erase(s.find_last_not_of(' ') + 1);
        return s;
    }
    static uint8_t AttrOf(const std::vector<uint8_t>& screen, int row, int col) {
        return screen[size_t(((row - 1) * 80 + col - 1) * 2 + 1)];
    }

    host::ScriptedLine* line_ = nullptr;
};

}  // namespace doortest
