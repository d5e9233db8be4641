#pragma once
// The processes that the program's children started: the sysop's shell and every job it ran,
// in process groups of their own or not. The program adopts its orphaned descendants (a child
// subreaper), so that a job whose parent has gone is still the program's to end: none of
// them outlives a door that a board has hung up.
#include <sys/types.h>

#include <vector>

namespace host::descendants {

// From now on every orphan among the program's descendants becomes its child, not init's.
void adopt();
bool adopted();

// The descendants now: children, their children, and so on (from the process table).
std::vector<pid_t> list();

// Ends every descendant: SIGHUP (and SIGCONT for a stopped one) to each, up to `graceMs` of
// real time for them to end, then SIGKILL until none is left.
// What ends is reaped; `watched` (the shell), if it ends, leaves its wait status there.
void end(int graceMs, pid_t watched = -1, int* status = nullptr);

// Reaps the adopted descendants that have ended meanwhile, without waiting.
void reapEnded();

}  // namespace host::descendants
