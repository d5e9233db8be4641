#pragma once
// Types keys at the sysop's keyboard one at a time, each once the program has taken the one
// before and has then waited a while for input (20 ms of virtual time), as a person at the
// keyboard would; a step can look at the screen and the game's state first (the reels, the
// drawn answer) to decide its key. When the steps run out the console's input
// ends: nobody can answer, and the machine ends the wait as on a hang-up, so a test never
// hangs.
#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "pc/bios.h"
#include "pc/clock.h"
#include "host/console.h"
#include "pc/console.h"
#include "pc/memory.h"
#include "pc/service.h"

class KeyFeeder : public pc::HostPollable {
public:
    using Step = std::function<uint16_t()>;

    // After the machine's boot, which starts its list of host connections afresh.
    void attach() { pc::addPollable(this); }
    ~KeyFeeder() override { pc::removePollable(this); }

    void keys(const std::string& text) {
        for (unsigned char c : text) steps_.push_back([c] { return pc::keyboard::forChar(c); });
    }
    void step(Step s) { steps_.push_back(std::move(s)); }
    void function(uint8_t scan) { steps_.push_back([scan] { return pc::keyWord(scan, 0); }); }
    bool done() const { return steps_.empty(); }

    void pollDescriptors(std::vector<int>&) const override {}
    void pump() override {
        if (busy_) return;
        if (pc::keyboard::hasKey()) {
            idleSince_ = -1;
            return;
        }
        const int64_t now = pc::timebase::nowMicros();
        if (idleSince_ < 0) idleSince_ = now;
        if (now - idleSince_ < kWaitMicros) return;
        if (steps_.empty()) {
            pc::scriptEndInput();
            return;
        }
        idleSince_ = -1;
        busy_ = true;
        Step next = std::move(steps_.front());
        steps_.pop_front();
        const uint16_t word = next();
        if (word != 0) pc::keyboard::push(word);
        busy_ = false;
    }
    bool canAnswer() const override { return !steps_.empty(); }

private:
    static constexpr int64_t kWaitMicros = 20000;
    std::deque<Step> steps_;
    int64_t idleSince_ = -1;
    bool busy_ = false;
};

// Row `row` (1-25) of the local screen's text, 80 characters.
inline std::string ScreenRow(int row) {
    const uint8_t* cells = pc::MK_FP(pc::video::textSegment(), 0);
    std::string text;
    for (int col = 0; col < 80; ++col) text += static_cast<char>(cells[((row - 1) * 80 + col) * 2]);
    return text;
}
// The attribute of the cell at (column, row), both from 1.
inline uint8_t ScreenAttr(int column, int row) {
    return pc::MK_FP(pc::video::textSegment(), 0)[((row - 1) * 80 + (column - 1)) * 2 + 1];
}
