// The machine's console back-end, chosen by the configuration.
#include "pc/host/console.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <fstream>
#include <sstream>
#include <string>

#include "pc/bios.h"
#include "pc/boot_parts.h"
#include "pc/console_io.h"
#include "pc/core.h"
#include "pc/host/console_slot.h"

namespace pc {
ConsoleSlot& consoleSlot() {
    Machine& m = machine();
    if (!m.console) m.console = std::make_unique<ConsoleSlot>();
    return *m.console;
}
}  // namespace pc

namespace pc::host {

Console& console() {
    ConsoleSlot& slot = consoleSlot();
    return slot.console ? *slot.console : *slot.none;
}

}  // namespace pc::host

namespace pc::parts {
namespace {

// The device number of the process's controlling terminal, or 0 when it has none.
dev_t controllingTerminal() {
    std::ifstream in("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t name = text.rfind(')');  // the program's name may hold blanks and brackets
    if (name == std::string::npos) return 0;
    std::istringstream fields(text.substr(name + 1));
    std::string state;
    long parent = 0, group = 0, session = 0;
    unsigned long tty = 0;
    if (!(fields >> state >> parent >> group >> session >> tty) || tty == 0) return 0;
    return makedev((tty >> 8) & 0xFFF, (tty & 0xFF) | ((tty >> 12) & 0xFFF00));
}

// Whether a caller's line is the controlling terminal, whatever form the board gave it in
// (standard streams, a descriptor, a device name): the sysop's screen must not be drawn
// there, nor its keys read from it. Device names are looked at, never opened.
bool callerOnControllingTerminal(const MachineConfig& config) {
    const dev_t terminal = controllingTerminal();
    if (terminal == 0) return false;
    auto isTerminal = [terminal](const struct stat& st) {
        return S_ISCHR(st.st_mode) && (st.st_rdev == terminal || st.st_rdev == makedev(5, 0));  // or /dev/tty
    };
    struct stat st;
    for (const LineConfig& line : config.com) {
        switch (line.kind) {
        case LineConfig::Kind::Stdio:
            for (int fd : {0, 1})
                if (::fstat(fd, &st) == 0 && isTerminal(st)) return true;
            break;
        case LineConfig::Kind::Socket:
            if (line.fd >= 0 && ::fstat(line.fd, &st) == 0 && isTerminal(st)) return true;
            break;
        case LineConfig::Kind::Serial:
            if (::stat(line.device.c_str(), &st) == 0 && isTerminal(st)) return true;
            break;
        default:
            break;
        }
    }
    return false;
}

}  // namespace

void installConsole(const MachineConfig& config) {
    using namespace pc::host;
    shutdownConsole();
    ConsoleSlot& slot = consoleSlot();
    std::unique_ptr<Console>& console = slot.console;
    console.reset();
    con::resetState();
    switch (config.console) {
    case ConsoleKind::Tty: {
        bool callerOnStdio = false;
        for (const LineConfig& line : config.com)
            callerOnStdio = callerOnStdio || line.kind == LineConfig::Kind::Stdio;
        if (!callerOnControllingTerminal(config)) console = makeTtyConsole(callerOnStdio);
        break;
    }
    case ConsoleKind::Scripted: console = makeScriptedConsole(); break;
    case ConsoleKind::None: break;
    }
    // Without a terminal to open, the door runs as with no console at all.
    if (!console) console = makeNullConsole(config.logFile);
    addPollable(console.get());
    slot.polled = true;
}

// A line handed over after boot on the terminal the sysop's screen is drawn on belongs to
// the caller: the door goes on without a sysop console, as when the line is configured so at
// boot, and the keys read from that terminal so far were the caller's, never the sysop's.
void reviewConsole(const MachineConfig& config) {
    using namespace pc::host;
    ConsoleSlot& slot = consoleSlot();
    std::unique_ptr<Console>& console = slot.console;
    if (!console || !slot.polled || console->terminalFd() < 0 || !callerOnControllingTerminal(config))
        return;
    removePollable(console.get());
    console.reset();  // its screen ends; the terminal gets its modes back
    console = makeNullConsole(config.logFile);
    addPollable(console.get());
    keyboard::clear();
}

// The console object stays (stopped) so that late messages still find their way.
void shutdownConsole() {
    using namespace pc::host;
    ConsoleSlot& slot = consoleSlot();
    std::unique_ptr<Console>& console = slot.console;
    if (!console || !slot.polled) return;
    slot.polled = false;
    removePollable(console.get());
    console->stop();
}

}  // namespace pc::parts
