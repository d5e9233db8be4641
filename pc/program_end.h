#pragma once
// The end of the program as the run time keeps it: the at-exit list and the exit code.
#include <optional>
#include <vector>

namespace pc {

class ProgramEnd {
public:
    std::vector<void (*)()> steps;  // the at-exit list, run last-added first
    std::optional<int> code;        // the first exit's code
    bool exiting = false;           // the steps run now
};

}  // namespace pc
