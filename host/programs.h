#pragma once
// The host's programs and its shell, as the machine starts them for a DOS program's exec.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace host::programs {

// An executable named `name` (any letter case, the exact one preferred): in the current
// directory, then in each directory of the PATH (an empty entry is the current directory).
// A name with a directory part is a DOS name, taken as it stands. Empty when none is found.
std::string findProgram(const std::string& name);

// Runs the host program at `path` with `args` (args[0] its name) and waits for it: standard
// input from /dev/null, its output and errors to `output` as they come. It inherits no other
// descriptor (the caller's line among them). The exit status (128 + the signal's number for
// one that a signal ended), or -1 with errno set when it cannot be started.
using Output = std::function<void(const char* bytes, size_t length)>;
int runProgram(const std::string& path, std::vector<std::string> args, const Output& output);

// The host's shell ($SHELL, or /bin/sh) on terminal `fd`, in a process group of its own in the
// terminal's foreground, waited for. `terminalGiven(true)` before the shell takes the
// terminal, `(false)` once it is back. When `hungUp()` turns true (a hang-up signal: the
// board is ending the session) the shell and everything it started are ended as a terminal's
// hang-up would end them: SIGHUP, then SIGKILL for what is still there after `graceMs`.
// The shell's exit status, or -1 with errno set (ENOENT: no terminal).
int runShell(int fd, const std::function<bool()>& hungUp, int graceMs,
             const std::function<void(bool given)>& terminalGiven);

}  // namespace host::programs
