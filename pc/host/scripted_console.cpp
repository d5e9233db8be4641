// The scripted console of tests: text streams in memory, keys pushed by the test, the screen
// read from video memory.
#include <deque>

#include "pc/host/console.h"

namespace pc::host {
namespace {

struct Script {
    std::string output;
    std::deque<uint8_t> input;
    bool ended = false;
};
Script g_script;

class ScriptedConsole : public Console {
public:
    void pollDescriptors(std::vector<int>&) const override {}
    void pump() override {}
    bool canAnswer() const override { return !g_script.ended; }
    void start() override {}
    void refresh() override {}
    void stop() override {}
    void suspend() override {}
    void resume() override {}
    bool shown() const override { return true; }
    bool inputEnded() const override { return g_script.ended; }
    int terminalFd() const override { return -1; }
    void writeText(const char* text, size_t length, bool) override { g_script.output.append(text, length); }
    int readByte() override {
        if (g_script.input.empty()) return -1;
        uint8_t b = g_script.input.front();
        g_script.input.pop_front();
        return b;
    }
};

}  // namespace

std::unique_ptr<Console> makeScriptedConsole() {
    g_script = Script{};
    return std::make_unique<ScriptedConsole>();
}

std::string& scriptedOutput() { return g_script.output; }

void scriptInput(const std::string& bytes) { g_script.input.insert(g_script.input.end(), bytes.begin(), bytes.end()); }

void scriptEndInput() { g_script.ended = true; }

}  // namespace pc::host
