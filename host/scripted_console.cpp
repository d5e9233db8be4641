// The scripted console of tests: text streams in memory, keys pushed by the test, the screen
// read from video memory.
#include "host/console.h"

namespace host {
namespace {

class ScriptedConsole : public Console {
public:
    explicit ScriptedConsole(ConsoleScript& script) : script_(script) {}

    void pollDescriptors(std::vector<int>&) const override {}
    bool tellsWhen() const override { return true; }
    void pump() override {}
    bool canAnswer() const override { return !script_.ended; }
    void start() override {}
    void refresh() override {}
    void stop() override {}
    void suspend() override {}
    void resume() override {}
    bool shown() const override { return true; }
    // As a terminal's end of file, after the bytes that came before it.
    bool inputEnded() const override { return script_.ended && script_.input.empty(); }
    int terminalFd() const override { return -1; }
    void writeText(const char* text, size_t length, bool) override { script_.output.append(text, length); }
    int readByte() override {
        if (script_.input.empty()) return -1;
        uint8_t b = script_.input.front();
        script_.input.pop_front();
        return b;
    }

private:
    ConsoleScript& script_;
};

}  // namespace

std::unique_ptr<Console> makeScriptedConsole(ConsoleScript& script) { return std::make_unique<ScriptedConsole>(script); }

}  // namespace host
