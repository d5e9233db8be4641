#pragma once
// The end of the program as the machine keeps it: the shutdown list and the exit code, and
// the way out of the program from anywhere (DOS's function 4Ch).
#include <optional>
#include <string>
#include <vector>

namespace pc {

class ProgramEnd {
public:
    std::vector<void (*)()> steps;         // the program's at-exit list, run last-added first
    std::vector<void (*)()> closingSteps;  // the libraries' closing steps, run after all of them
    std::optional<int> code;               // the first exit's code
    bool exiting = false;                  // the steps run now
    std::string internalError;             // what a fault of the program's own said, if one came
};

// What endProgram throws on its way to the run loop. Not derived from std::exception: the
// program's own handlers must not take it for an error.
struct ProgramExit {
    int code;
};

// Ends the program with `code` (the first exit's code stands): unwinds to the run loop, which
// runs the at-exit steps. A handler left this way sends no end of interrupt.
[[noreturn]] void endProgram(int code);

}  // namespace pc
