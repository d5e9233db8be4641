#pragma once
// Child programs: the machine's built-in programs and the host's, as DOS's exec (int 21h,
// 4Bh) and the run time's spawn calls start them.
#include <string>
#include <vector>

namespace pc::programs {

// Runs `name` with `args` (args[0] is the program's own name, which is not passed on as an
// argument) and waits for it. Built-in programs first ("COMMAND.COM", "PKUNZIP.EXE", any
// letter case), then an executable of that name in the current directory and along the
// PATH. Returns the exit status, or -1 with errno set (ENOENT: not found).
int run(const std::string& name, const std::vector<std::string>& args);

// After a hang-up, at the program's end: ends whatever the sysop's shell started that is
// still there (a job left running when the sysop returned to the door).
void endDescendantsAfterHangup();

}  // namespace pc::programs
