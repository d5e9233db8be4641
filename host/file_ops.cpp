/*
 * Looks at host paths and removes, renames or creates what they name, keeping no state between
 * calls. Checks made before a change pick the errno for cases the system call would treat
 * differently. Only factsOf follows a symbolic link; the other lookups examine the entry itself.
 */
#include "host/file_ops.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace host::fs {

int factsOf(const std::string& path, Facts& facts) {
    struct stat st;
    if (path.empty()) return ENOENT;
    if (::stat(path.c_str(), &st) != 0) return errno;
    facts.directory = S_ISDIR(st.st_mode);
    // One write bit is enough: 0644 leaves 0200, not read-only, while 0444 leaves 0.
    facts.readOnly = (st.st_mode & 0222) == 0;
    return 0;
}

bool standsAt(const std::string& path) {
    struct stat st;
    return !path.empty() && ::lstat(path.c_str(), &st) == 0;
}

Standing standingAt(const std::string& path) {
    struct stat st;
    if (path.empty() || ::lstat(path.c_str(), &st) != 0) return Standing::Nothing;
    return S_ISDIR(st.st_mode) ? Standing::Directory : Standing::Other;
}

int removeFile(const std::string& path) {
    struct stat st;
    if (path.empty() || ::lstat(path.c_str(), &st) != 0) return ENOENT;
    if (S_ISDIR(st.st_mode)) return EISDIR;
    return ::unlink(path.c_str()) == 0 ? 0 : errno;
}

int renameFile(const std::string& from, const std::string& to) {
    if (!standsAt(from)) return ENOENT;
    // The system's rename would silently replace an existing file.
    if (standsAt(to)) return EACCES;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int makeDirectory(const std::string& path) { return ::mkdir(path.c_str(), 0777) == 0 ? 0 : errno; }

}  // namespace host::fs
