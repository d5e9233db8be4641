#pragma once
// What the process's descriptors are: the ones open now, and whether one leads to a caller.
#include <vector>

namespace host {

// The descriptors open now, in ascending order (from /proc, or by probing the first 1,024).
std::vector<int> openDescriptors();
// A socket of any kind.
bool isSocket(int fd);
// An open stream socket with a peer at its other end, or a terminal.
bool leadsToCaller(int fd);
// A terminal.
bool isTerminal(int fd);

}  // namespace host
