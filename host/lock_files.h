#pragma once
// A lock file of the program (the game's in-use flag): a file whose presence keeps other
// starts out, and which this run holds locked (an advisory lock on the open file) for as long
// as it runs. A file that stands but that nobody holds any more (its run was killed, crashed
// or went with a reboot) can be told from one a live run holds, and taken over.
#include <functional>
#include <string>

#include "host/held_files.h"

namespace host::fs {

struct LockFile {
    enum class State {
        Made,       // there was none: this run's file stands now, held
        TakenOver,  // one stood that nobody held, and the caller's rule let this run take it
        Held,       // a live run holds the one that stands
        Unheld,     // one stands that nobody holds, and the caller's rule keeps it
        Unknown,    // one stands whose lock cannot be known (no locks there, unreadable, odd)
        Failed,     // none stands, and none could be made (see error)
    } state = State::Failed;
    int handle = -1;    // Made, TakenOver: the held file (held_files.h: appendHeldFile, removeHeldFile)
    std::string found;  // the first kilobyte of the file that stood (not for Made and Failed)
    int error = 0;      // Failed: why (errno)
};

// Makes host path `path` holding `bytes`, exclusively and held (flock) from its first moment
// under that name, so that no other start ever sees it unheld while this run lives. One that stands
// already is looked at: held by a live run, or not held, when `takeOver` (given what it says)
// decides whether this run replaces it. The file is made with the umask's permissions and is
// never inherited by child programs.
LockFile takeLockFile(HeldFiles& files, const std::string& path, const std::string& bytes,
                      const std::function<bool(const std::string& found)>& takeOver);

// Whether a lock file is held now, without taking its lock or changing anything (the host's
// table of locks); Unknown where that cannot be told. For a sysop's check of the directory.
enum class LockState { None, Held, Unheld, Unknown };
LockState lockFileState(const std::string& path, std::string& found);

}  // namespace host::fs
