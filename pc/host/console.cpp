// The machine's console back-end, chosen by the configuration.
#include "pc/host/console.h"

#include "pc/boot_parts.h"
#include "pc/console_io.h"

namespace pc::host {
namespace {
std::unique_ptr<Console> g_console;
bool g_polled = false;

Console& fallback() {
    static std::unique_ptr<Console> none = makeNullConsole("");
    return *none;
}
}  // namespace

Console& console() { return g_console ? *g_console : fallback(); }

}  // namespace pc::host

namespace pc::parts {

void installConsole(const MachineConfig& config) {
    using namespace pc::host;
    shutdownConsole();
    g_console.reset();
    con::resetState();
    switch (config.console) {
    case ConsoleKind::Tty: {
        bool callerOnStdio = false;
        for (const LineConfig& line : config.com)
            callerOnStdio = callerOnStdio || line.kind == LineConfig::Kind::Stdio;
        g_console = makeTtyConsole(callerOnStdio);
        break;
    }
    case ConsoleKind::Scripted: g_console = makeScriptedConsole(); break;
    case ConsoleKind::None: break;
    }
    // Without a terminal to open, the door runs as with no console at all.
    if (!g_console) g_console = makeNullConsole(config.logFile);
    addPollable(g_console.get());
    g_polled = true;
}

// The console object stays (stopped) so that late messages still find their way.
void shutdownConsole() {
    using namespace pc::host;
    if (!g_console || !g_polled) return;
    g_polled = false;
    removePollable(g_console.get());
    g_console->stop();
}

}  // namespace pc::parts
