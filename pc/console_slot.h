#pragma once
// The machine's console: the back-end the configuration chose, and what the scripted console
// of tests reads and writes.
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "host/console.h"
#include "pc/console.h"

namespace pc {

// What the sysop's terminal needs of the machine: the text page and cursor, the keyboard
// buffer, the timer list, the service loop, the log.
class MachineConsoleHost : public host::ConsoleHost {
public:
    host::TextScreen screen() const override;
    std::vector<uint16_t> keyWords(std::span<const host::TermInput> batch) const override;
    bool pushKey(uint16_t keyWord) override;
    bool keyboardHasRoom() const override;
    std::unique_ptr<host::Deadline> deadline(const char* what, host::DeadlineKind kind) override;
    void pumpOthers() override;
    void log(std::string_view text) override;
};

class ConsoleSlot {
public:
    using Script = host::ConsoleScript;

    MachineConsoleHost host;
    std::unique_ptr<host::Console> console;  // null before the console is installed
    bool polled = false;                     // it is among the machine's host pollables
    // Where console text goes before there is a console: nowhere.
    std::unique_ptr<host::Console> none = host::makeNullConsole("");
    Script script;
    int pendingScan = -1;  // the second byte of an extended key that getch returned 0 for
};

}  // namespace pc

namespace pc {
// The current machine's console slot (made when first used).
ConsoleSlot& consoleSlot();
}  // namespace pc
