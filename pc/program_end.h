#pragma once
// The end of the program as the run time keeps it: the shutdown list and the exit code.
#include <optional>
#include <vector>

namespace pc {

class ProgramEnd {
public:
    std::vector<void (*)()> steps;         // the program's at-exit list, run last-added first
    std::vector<void (*)()> closingSteps;  // the libraries' closing steps, run after all of them
    std::optional<int> code;               // the first exit's code
    bool exiting = false;                  // the steps run now
};

}  // namespace pc
