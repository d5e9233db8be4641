#pragma once
// zqn21 --check: the current directory as the door would use it, touching nothing.

namespace zqn {

// Prints one line per finding, each with its fix; 0 when a caller could play, else 1.
int RunCheck();

}  // namespace zqn
