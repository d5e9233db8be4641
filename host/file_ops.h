#pragma once
// Files and directories by host path, as DOS's functions on names need them. Each returns 0 or
// the errno of what failed, so that DOS's own error codes can be told from it.
#include <string>

namespace host::fs {

// What stands at a path, following a symbolic link.
struct Facts {
    bool directory = false;
    bool readOnly = false;  // nobody may write it
};
// 0 and the facts, or the errno (ENOENT, ENOTDIR...).
int factsOf(const std::string& path, Facts& facts);
// Whether anything stands at `path` itself (a symbolic link counts, whatever it points to).
bool standsAt(const std::string& path);
// What stands at `path` itself (a symbolic link is something else, whatever it points to).
enum class Standing { Nothing, Directory, Other };
Standing standingAt(const std::string& path);
// Removes a file: ENOENT when nothing stands there, EISDIR for a directory.
int removeFile(const std::string& path);
// Renames, never over something that stands at `to` (EACCES then), as DOS renames.
int renameFile(const std::string& from, const std::string& to);
int makeDirectory(const std::string& path);

}  // namespace host::fs
