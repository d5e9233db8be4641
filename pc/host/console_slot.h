#pragma once
// The machine's console: the back-end the configuration chose, and what the scripted console
// of tests reads and writes.
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "pc/host/console.h"

namespace pc {

class ConsoleSlot {
public:
    // The scripted console's text streams.
    struct Script {
        std::string output;
        std::deque<uint8_t> input;
        bool ended = false;
    };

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
