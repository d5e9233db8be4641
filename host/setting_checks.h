#pragma once
// What the host says about the things a setting names, checked before the machine boots so
// that a wrong setting stops the program with a clear message instead of failing later.
#include <string>

namespace host::check {

// Whether `address` is a numeric IPv4 or IPv6 address.
bool numericAddress(const std::string& address);
// Whether a directory stands at `path` (through a symbolic link too).
bool isDirectory(const std::string& path);
// Whether descriptor `fd` is open.
bool descriptorOpen(int fd);

// What stands at the path of a serial device. A character device is told to be a terminal
// (a serial port, a USB serial adapter, a pseudo-terminal) from the host's device classes
// without opening it, as opening a modem's port could drop a call the board has handed over.
enum class Device { Missing, Terminal, NotTerminal };
Device serialDevice(const std::string& path);

// Whether the log at `path` can be written (or made in its directory); the problem in the
// words of a message ("is a directory, not a file", "cannot be written (Permission denied)",
// "cannot be made: there is no directory \"/x\""), empty when there is none. `shown` is the
// name the message uses for the file.
std::string logProblem(const std::string& path, const std::string& shown);

}  // namespace host::check
