// The machine's console back-end, chosen by the configuration, and what the sysop's terminal
// needs of the machine.
#include "pc/console.h"

#include <string>

#include "pc/bios.h"
#include "pc/boot_parts.h"
#include "pc/console_slot.h"
#include "pc/core.h"
#include "pc/log.h"
#include "pc/memory.h"
#include "pc/service.h"
#include "pc/terminal_keys.h"

namespace pc {

ConsoleSlot& consoleSlot() {
    Machine& m = machine();
    if (!m.console) m.console = std::make_unique<ConsoleSlot>();
    return *m.console;
}

host::Console& console() {
    ConsoleSlot& slot = consoleSlot();
    return slot.console ? *slot.console : *slot.none;
}

std::string& scriptedOutput() { return consoleSlot().script.output; }

void scriptInput(const std::string& bytes) {
    auto& input = consoleSlot().script.input;
    input.insert(input.end(), bytes.begin(), bytes.end());
}

void scriptEndInput() { consoleSlot().script.ended = true; }

host::TextScreen MachineConsoleHost::screen() const {
    host::TextScreen s;
    s.cells = MK_FP(video::textSegment(), video::pageOffset());
    s.cursorRow = video::cursorRow();
    s.cursorColumn = video::cursorColumn();
    s.cursorShape = video::cursorShape();
    s.cursorHidden = video::cursorHidden();
    s.monochrome = video::mode() == 7;
    s.pictureOn = video::pictureOn();
    s.textMode = video::textMode();
    return s;
}

std::vector<uint16_t> MachineConsoleHost::keyWords(std::span<const host::TermInput> batch) const {
    return decodeTerminalInput(batch);
}

bool MachineConsoleHost::pushKey(uint16_t keyWord) { return keyboard::push(keyWord); }

bool MachineConsoleHost::keyboardHasRoom() const { return keyboard::hasRoom(); }

std::unique_ptr<host::Deadline> MachineConsoleHost::deadline(const char* what, host::DeadlineKind kind) {
    return hostDeadline(machine().timers, what, kind);
}

void MachineConsoleHost::pumpOthers() { pumpHost(); }

void MachineConsoleHost::log(std::string_view text) { log::line(text); }

}  // namespace pc

namespace pc::parts {

void installConsole(const MachineConfig& config) {
    using namespace host;
    shutdownConsole();
    ConsoleSlot& slot = consoleSlot();
    std::unique_ptr<Console>& console = slot.console;
    console.reset();
    switch (config.console) {
    case ConsoleKind::Tty: {
        bool callerOnStdio = false;
        for (const LineConfig& line : config.com)
            callerOnStdio = callerOnStdio || line.kind == LineConfig::Kind::Stdio;
        if (!callerOnControllingTerminal(config.com)) console = makeTtyConsole(slot.host, callerOnStdio);
        break;
    }
    case ConsoleKind::Scripted:
        slot.script = host::ConsoleScript{};
        console = makeScriptedConsole(slot.script);
        break;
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
    using namespace host;
    ConsoleSlot& slot = consoleSlot();
    std::unique_ptr<Console>& console = slot.console;
    if (!console || !slot.polled || console->terminalFd() < 0 || !callerOnControllingTerminal(config.com))
        return;
    removePollable(console.get());
    console.reset();  // its screen ends; the terminal gets its modes back
    console = makeNullConsole(config.logFile);
    addPollable(console.get());
    keyboard::clear();
}

// The console object stays (stopped) so that late messages still find their way.
void shutdownConsole() {
    using namespace host;
    ConsoleSlot& slot = consoleSlot();
    std::unique_ptr<Console>& console = slot.console;
    if (!console || !slot.polled) return;
    slot.polled = false;
    removePollable(console.get());
    console->stop();
}

}  // namespace pc::parts
