// C streams over host files: the opening without blocking, the checks of what was opened, and
// the replacement of a file as a whole.
#include "host/file_streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "host/held_files.h"

namespace host::fs {
namespace {

bool reads(const StreamMode& mode) { return mode.kind == 'r' || mode.update; }

int openFlags(const StreamMode& mode) {
    const int access = mode.update ? O_RDWR : (mode.kind == 'r' ? O_RDONLY : O_WRONLY);
    switch (mode.kind) {
    case 'w': return access | O_CREAT | O_TRUNC;
    case 'a': return access | O_CREAT | O_APPEND;
    default: return access;
    }
}

const char* stdioMode(const StreamMode& mode) {
    switch (mode.kind) {
    case 'w': return mode.update ? "w+b" : "wb";
    case 'a': return mode.update ? "a+b" : "ab";
    default: return mode.update ? "r+b" : "rb";
    }
}

// Wraps descriptor `fd`, opened with `flags`, in a stream of the given mode; closes it on
// failure. A stream that reads takes only a regular file: a FIFO, device or socket could hold
// it without end.
bool adopt(int fd, int flags, const StreamMode& mode, HostStream& stream) {
    struct stat st;
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode) || (reads(mode) && !S_ISREG(st.st_mode))) {
        ::close(fd);
        errno = EACCES;
        return false;
    }
    // Opened without blocking so that a FIFO cannot hold the open; what follows blocks as
    // files do. A regular file's reads and writes never heed the flag.
    if ((flags & O_NONBLOCK) && !S_ISREG(st.st_mode)) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    std::FILE* fp = ::fdopen(fd, stdioMode(mode));
    if (!fp) {
        const int saved = errno;
        ::close(fd);
        errno = saved;
        return false;
    }
    stream.fp = fp;
    stream.buffer.reset();
    if (S_ISREG(st.st_mode)) {
        // The buffer the C library would choose for the file, given now so that it need not
        // look at the file again to choose it.
        const size_t size = st.st_blksize > 0 && st.st_blksize < BUFSIZ ? size_t(st.st_blksize) : size_t(BUFSIZ);
        stream.buffer = std::make_unique<char[]>(size);
        std::setvbuf(fp, stream.buffer.get(), _IOFBF, size);
    }
    return true;
}

}  // namespace

bool openStream(const std::string& path, const StreamMode& mode, Opening opening, HostStream& stream) {
    int extra = 0;
    mode_t permissions = 0666;
    switch (opening) {
    case Opening::AsNamed: break;
    case Opening::Exclusive: extra = O_CREAT | O_EXCL; break;
    case Opening::Private: extra = O_CREAT | O_EXCL, permissions = 0600; break;
    case Opening::NoFollow: extra = O_NOFOLLOW; break;
    }
    const int flags = openFlags(mode) | extra | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    const int fd = ::open(path.c_str(), flags, permissions);
    return fd >= 0 && adopt(fd, flags, mode, stream);
}

bool openReplacement(const std::string& target, const StreamMode& mode, unsigned newFileMode, HostStream& stream,
                     std::string& temporary) {
    // Never through a link (its target may lie anywhere, and a shared file would split off
    // unnoticed), never over what is not a file.
    struct stat st;
    const bool exists = ::lstat(target.c_str(), &st) == 0;
    if (exists && S_ISLNK(st.st_mode)) {
        errno = ELOOP;
        return false;
    }
    if (exists && !S_ISREG(st.st_mode)) {
        errno = EACCES;
        return false;
    }
    const int fd = createReplacement(target, temporary);
    if (fd < 0) return false;
    // The new file gets the old one's permissions, or those a new file would get.
    ::fchmod(fd, exists ? st.st_mode & 07777 : newFileMode);
    if (!adopt(fd, O_RDWR, mode, stream)) {  // as createReplacement opened it
        const int saved = errno;
        ::unlink(temporary.c_str());
        errno = saved;
        return false;
    }
    return true;
}

int finishReplacement(HostStream& stream, bool written, const std::string& temporary, const std::string& target) {
    bool ok = written && !std::ferror(stream.fp);
    if (std::fflush(stream.fp) != 0) ok = false;
    if (ok && ::fsync(::fileno(stream.fp)) != 0) ok = false;
    // The lock goes with the last descriptor: a second one keeps the file marked as a live
    // writer's until it has taken the target's place.
    int saved = errno;
    const int lock = ::dup(::fileno(stream.fp));
    if (std::fclose(stream.fp) != 0) {
        if (ok) saved = errno;
        ok = false;
    }
    stream.fp = nullptr;
    if (ok && ::rename(temporary.c_str(), target.c_str()) != 0) {
        saved = errno;
        ok = false;
    }
    if (!ok) ::unlink(temporary.c_str());
    if (lock >= 0) ::close(lock);
    if (!ok) {
        errno = saved;
        return -1;
    }
    syncDirectory(directoryOf(target));
    return 0;
}

}  // namespace host::fs
