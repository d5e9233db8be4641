#pragma once
// What the host can tell the program about its process and others: for the in-use flag, which
// says which process holds the game.
#include <string>

namespace crt {

long processId();
// The host's name (at most 255 characters), or empty.
std::string hostName();

enum class ProcessState {
    Running,  // the process exists and runs this same program
    Gone,     // no such process (or it has ended, or another program has its number now)
    Unknown,  // it exists, but the host does not say what it runs
};
// Whether process `pid` of this host is a running copy of this program. This process itself
// counts as gone: it is not the one that made a flag it finds.
ProcessState processState(long pid);

}  // namespace crt
