#pragma once
// The end of the program as the run time keeps it: the shutdown list and the exit code.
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

}  // namespace pc
