#pragma once
// Files of this run beside the program's own, by host path: the file that is to replace a
// target (written beside it, locked for as long as its writer lives), and the files this run
// has made and removes at its end (a lock file), kept by their identity so that a name made
// since by another program is never removed.
#include <signal.h>

#include <string>
#include <vector>

namespace host::fs {

// The files a run holds, and the umask's file mode once known. Fixed storage: a fatal signal's
// handler reads it.
struct HeldFiles {
    static constexpr int kHeld = 4;
    struct HeldFile {
        int directory = -1;  // O_PATH descriptors: they keep the file's identity, open nothing
        int file = -1;
        char name[256] = {};
        volatile sig_atomic_t used = 0;
    };
    HeldFile held[kHeld];
    int newFileMode = -1;  // 0666 less the umask, once known
};

// The directory part of a host path ("." for a bare name), and its last component.
std::string directoryOf(const std::string& path);
std::string baseOf(const std::string& path);
// Flushes a directory's entries to disk (after a rename into it).
void syncDirectory(const std::string& directory);

// The permissions a new file of the program gets: 0666 less the process's umask, so that the
// game's files are as shareable as the sysop's umask makes them (a group of per-node users
// can all write them under a umask of 002). Read without changing the umask.
unsigned newFileMode(HeldFiles& files);

// Creates the file that is to replace host path `target`: "." and the target's name, a dot
// and six letters or digits, in the target's directory, readable and writable, and locked
// (flock) for as long as it is open, so that a later start tells a live writer's file from
// one a killed program left. Returns its descriptor and path, or -1 with errno set.
int createReplacement(const std::string& target, std::string& path);

// Removes what replacing `target` left beside it when a program was killed meanwhile: the
// files named as createReplacement names them (the name in any letter case) that no live
// writer holds. Nothing else is touched. Returns how many were removed. `names`, when
// given, are the names of the target's directory as the lookup of `target` just found them;
// without, the directory is read.
int removeStaleReplacements(const std::string& target, const std::vector<std::string>* names = nullptr);

// A file this run has made at host path `path` and removes at its end, such as a lock file.
// The handle keeps the file's identity: removeHeldFile removes the name only while it still
// names that same file, never one made since by another program. -1 when the file cannot be
// held.
int holdFile(HeldFiles& files, const std::string& path);
// The same for a file this run has open at host path `path`: the descriptor is the held
// file's from now on (a lock on it lasts until the file is let go of). -1, and the descriptor
// closed, when no place is left.
int holdOpenFile(HeldFiles& files, int fd, const std::string& path);
// Appends `bytes` to a held file opened for writing; false when they could not all be written.
bool appendHeldFile(HeldFiles& files, int handle, const std::string& bytes);
// Writes all of `bytes` to host descriptor `fd` (a file's: it takes them in as many writes as
// it needs); false when it could not.
bool writeWhole(int fd, const std::string& bytes);
bool removeHeldFile(HeldFiles& files, int handle);
// Removes every held file that is still the same, from a fatal signal's handler: uses only
// async-signal-safe calls.
void removeHeldFilesNow(const HeldFiles* files);
// Lets go of every held file without removing it (a fresh run time).
void forgetHeldFiles(HeldFiles& files);

}  // namespace host::fs
