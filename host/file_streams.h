#pragma once
// C streams over host files, as the DOS program's run time opens them. Files in a door's
// directory may mean harm: no open waits (a FIFO opens without blocking), a stream that reads
// takes only a regular file, and a file that replaces another is written beside it, flushed
// to disk and renamed over it, or not at all.
#include <cstdio>
#include <memory>
#include <string>

namespace host::fs {

// What fopen's mode letters ask for, without the run time's text mode.
struct StreamMode {
    char kind = 'r';      // 'r', 'w' or 'a'
    bool update = false;  // '+'
};

// How the name is taken.
enum class Opening {
    AsNamed,      // as fopen does
    Exclusive,    // only if nothing of that name exists yet
    Private,      // as Exclusive, readable and writable by the owner alone
    NoFollow,     // a symbolic link fails (ELOOP)
};

// A stream on a host file and the buffer given to it, which lives as long as the stream.
struct HostStream {
    std::FILE* fp = nullptr;
    std::unique_ptr<char[]> buffer;
};

// Opens host path `path`. A mode that reads takes only a regular file and no mode takes a
// directory (EACCES, as DOS failed to open a directory); a mode that only writes takes what
// the name names, but a FIFO without a reader fails (ENXIO). False with errno set.
bool openStream(const std::string& path, const StreamMode& mode, Opening opening, HostStream& stream);

// Opens a stream that replaces `target` as a whole once finishReplacement succeeds: a new
// file beside it (its name in `temporary`), with the old file's permissions or, for a new
// one, `newFileMode`. A target that is a symbolic link is refused (ELOOP), and so is one that
// is anything but a regular file (EACCES). False with errno set.
bool openReplacement(const std::string& target, const StreamMode& mode, unsigned newFileMode, HostStream& stream,
                     std::string& temporary);
// Closes a replacing stream: the new file takes the old one's place only when `written`
// holds (no write failed) and every byte reached the disk; otherwise it goes and the old one
// stays. 0, or -1 with errno set.
int finishReplacement(HostStream& stream, bool written, const std::string& temporary, const std::string& target);

}  // namespace host::fs
