// The scripted console of tests: text streams in memory, keys pushed by the test, the screen
// read from video memory.
#include <deque>

#include "pc/host/console.h"
#include "pc/host/console_slot.h"

namespace pc::host {
namespace {

// Keeps both text streams in the console slot's script, not in the console object, so the free
// functions below reach them without a pointer to it. Pushed bytes queue up until readByte takes
// them from the front; written text piles up in the output. Making a console empties the script,
// so input has to be pushed afterwards.
ConsoleSlot::Script& script() { return consoleSlot().script; }

class ScriptedConsole : public Console {
public:
    void pollDescriptors(std::vector<int>&) const override {}
    int64_t nextEventMicros() const override { return kNever; }
    void pump() override {}
    bool canAnswer() const override { return !script().ended; }
    void start() override {}
    void refresh() override {}
    void stop() override {}
    void suspend() override {}
    void resume() override {}
    bool shown() const override { return true; }
    // As a terminal's end of file, after the bytes that came before it.
    bool inputEnded() const override { return script().ended && script().input.empty(); }
    int terminalFd() const override { return -1; }
    void writeText(const char* text, size_t length, bool) override { script().output.append(text, length); }
    int readByte() override {
        if (script().input.empty()) return -1;
        uint8_t b = script().input.front();
        script().input.pop_front();
        return b;
    }
};

}  // namespace

std::unique_ptr<Console> makeScriptedConsole() {
    script() = ConsoleSlot::Script{};
    return std::make_unique<ScriptedConsole>();
}

std::string& scriptedOutput() { return script().output; }

void scriptInput(const std::string& bytes) { script().input.insert(script().input.end(), bytes.begin(), bytes.end()); }

// Bytes still queued stay readable after this.
void scriptEndInput() { script().ended = true; }

}  // namespace pc::host
