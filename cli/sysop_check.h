#pragma once
// What the host says about the game's directory as the door would use it, for the sysop's
// check (zqn21 --check): who the program runs as, what that user may read and write, and
// where the installed game's files are. Nothing here changes anything.
#include <string>

namespace cli::check {

struct Facts {
    bool exists = false;
    bool regular = false;
    bool directory = false;
    bool link = false;       // a symbolic link (not followed)
    bool readable = false;   // by this process's user and groups
    bool writable = false;
    std::string owner;       // "games:games"
    unsigned mode = 0;       // permission bits
};
// The file at host path `path` as this process may use it.
Facts facts(const std::string& path);
// Whether this process may make and replace files in directory `path`.
bool canMakeFilesIn(const std::string& path);
// Whether this process may read and write the device or file at `path`.
bool canReadAndWrite(const std::string& path);

// "games (groups games, dialout)": the user this runs as and its groups.
std::string user();
// The groups that may read and write `path` but that this user is not in ("dialout"), or "".
std::string groupOf(const std::string& path);
// The process's umask.
unsigned umask();
// The game's files as the installation ships them (share/zqn21 beside the program's bin/), or
// empty when there is none.
std::string shippedFiles();
// Whether this process may listen on a TCP port below 1024.
bool mayListenBelow1024();

}  // namespace cli::check
