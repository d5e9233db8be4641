// No sysop terminal: no screen, no keys. Console text goes to the machine's log, never to the
// standard streams (which may be the caller's line).
#include "host/console.h"
#include "host/cp437.h"
#include "host/log_file.h"

namespace host {
namespace {

class NullConsole : public Console {
public:
    // An empty name: text goes nowhere (the console of a machine not yet booted).
    explicit NullConsole(const std::string& logFile) : silent_(logFile.empty()) {}

    void pollDescriptors(std::vector<int>&) const override {}
    bool tellsWhen() const override { return true; }
    void pump() override {}
    bool canAnswer() const override { return false; }
    void start() override {}
    void refresh() override {}
    void stop() override {}
    void suspend() override {}
    void resume() override {}
    bool shown() const override { return false; }
    bool inputEnded() const override { return true; }
    int readByte() override { return -1; }
    int terminalFd() const override { return -1; }
    bool writesToLog() const override { return true; }

    void writeText(const char* text, size_t length, bool) override {
        if (silent_ || length == 0) return;
        logfile::writeText(cp437::toUtf8(std::string_view(text, length), cp437::Controls::Pass));
    }

private:
    bool silent_;
};

}  // namespace

std::unique_ptr<Console> makeNullConsole(const std::string& logFile) {
    return std::make_unique<NullConsole>(logFile);
}

}  // namespace host
