// A drop file named on the command line instead of a door configuration file: the directory
// part of the name is the drop-file directory, the file's own name says which board wrote it.
// The name is only ever opened for reading, through the machine's file-system view.
#include <cstring>
#include <string>

#include "door/tdoor/internal.h"
#include "door/tdoor/reader_support.h"
#include "crt/console.h"
#include "crt/runtime.h"

namespace {

struct DropFileName {
    const char* name;
    void (*reader)();
};
const DropFileName kDropFiles[] = {
    {"DOOR.SYS", ReadDoorSys},         {"DOOR32.SYS", ReadDoor32Sys},   {"DORINFO1.DEF", ReadDorinfoDef},
    {"CALLINFO.BBS", ReadCallinfoBbs}, {"SFDOORS.DAT", ReadSfdoorsDat}, {"PCBOARD.SYS", ReadPcboardSys},
    {"CHAIN.TXT", ReadChainTxt},       {"TRIBBS.SYS", ReadTribbsSys},
};

// Where the directory part of `path` ends: after its last separator, or after a drive
// letter's colon ("C:DOOR.SYS"); 0 for a name alone, which is in the current directory.
std::size_t DirectoryLength(const char* path) {
    const char* slash = std::strrchr(path, '/');
    const char* backslash = std::strrchr(path, '\\');
    const char* last = slash > backslash ? slash : backslash;
    if (last) return std::size_t(last - path) + 1;
    if (path[0] != '\0' && path[1] == ':') return 2;
    return 0;
}

}  // namespace

void ReadNamedDropFile() {
    const std::size_t dir = DirectoryLength(tdArgv[1]);
    KeepNamesAsWritten(nullptr, std::string(tdArgv[1], dir).c_str());
    char* path = UpperCase(tdArgv[1]);
    TDLockedBaudRate = 0;
    const char* name = path + dir;
    for (const DropFileName& file : kDropFiles) {
        if (std::strcmp(name, file.name) != 0) continue;
        // The directory is kept whole or not at all: a cut one would name another file.
        if (dir >= sizeof doorfilepath) {
            crt::con::printf("\xfe ERROR: The directory of %s is longer than 80 characters!\a\a\n", path);
            StartupError("drop-file-directory-too-long", "the directory of " + HostPathOf(path) + " is longer than 80 characters");
        }
        std::memcpy(doorfilepath, path, dir);
        doorfilepath[dir] = '\0';
        file.reader();
        return;
    }
    crt::con::printf("\xfe ERROR: %s is not a drop file this door reads!\a\a\n", path);
    StartupError("not-a-drop-file", HostPathOf(path) + " is not a drop file this door reads");
}
