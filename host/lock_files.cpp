// Lock files by host path: made under a name of their own, held and complete before they
// take their real name (link, which fails if that name stands), and taken over only by a
// start that holds the lock of the file it replaces.
#include "host/lock_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace host::fs {
namespace {

constexpr size_t kFoundLimit = 1024;  // far more than a flag of ours takes
constexpr int kAttempts = 20;         // other starts that change the name meanwhile

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

std::string readStart(int fd) {
    char bytes[kFoundLimit];
    ssize_t n;
    do {
        n = ::pread(fd, bytes, sizeof bytes, 0);
    } while (n < 0 && errno == EINTR);
    return n > 0 ? std::string(bytes, size_t(n)) : std::string();
}

// A new lock file under a name of its own beside `path`, locked, with its bytes on disk.
int makeBeside(HeldFiles& files, const std::string& path, const std::string& bytes, std::string& temporary) {
    int fd = createReplacement(path, temporary);  // locked (flock) where the file system locks
    if (fd < 0) return -1;
    ::fchmod(fd, newFileMode(files));
    if (!writeWhole(fd, bytes) || ::fsync(fd) != 0) {
        int saved = errno;
        ::unlink(temporary.c_str());
        ::close(fd);
        errno = saved ? saved : EIO;
        return -1;
    }
    return fd;
}

LockFile failed(int error) {
    LockFile r;
    r.state = LockFile::State::Failed;
    r.error = error;
    return r;
}

LockFile standing(LockFile::State state, std::string found) {
    LockFile r;
    r.state = state;
    r.found = std::move(found);
    return r;
}

LockFile held(HeldFiles& files, LockFile::State state, int fd, const std::string& path, std::string found) {
    LockFile r;
    r.state = state;
    r.handle = holdOpenFile(files, fd, path);
    r.found = std::move(found);
    return r;
}

// A file system that cannot link (some network and foreign file systems): made exclusively
// under its own name, then locked.
bool cannotLink(int error) { return error == EPERM || error == EOPNOTSUPP || error == ENOSYS || error == EXDEV; }

}  // namespace

LockFile takeLockFile(HeldFiles& files, const std::string& path, const std::string& bytes,
                      const std::function<bool(const std::string&)>& takeOver) {
    if (path.empty()) return failed(ENOENT);
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT) {
            std::string temporary;
            int mine = makeBeside(files, path, bytes, temporary);
            if (mine < 0) return failed(errno);
            if (::link(temporary.c_str(), path.c_str()) == 0) {
                ::unlink(temporary.c_str());
                return held(files, LockFile::State::Made, mine, path, {});
            }
            const int error = errno;
            ::unlink(temporary.c_str());
            ::close(mine);
            if (error == EEXIST) continue;  // another start made it first: look at it
            if (!cannotLink(error)) return failed(error);
            mine = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
            if (mine < 0) {
                if (errno == EEXIST) continue;
                return failed(errno);
            }
            ::flock(mine, LOCK_EX | LOCK_NB);
            if (!writeWhole(mine, bytes)) {
                const int saved = errno;
                ::unlink(path.c_str());
                ::close(mine);
                return failed(saved);
            }
            return held(files, LockFile::State::Made, mine, path, {});
        }
        // One stands: a link, a directory or a file that cannot be read still counts by its
        // presence alone.
        if (fd < 0) return errno == ENOENT ? failed(errno) : standing(LockFile::State::Unknown, {});
        struct stat found;
        if (::fstat(fd, &found) != 0 || !S_ISREG(found.st_mode)) {
            ::close(fd);
            return standing(LockFile::State::Unknown, {});
        }
        std::string text = readStart(fd);
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const bool busy = errno == EWOULDBLOCK;
            ::close(fd);
            return standing(busy ? LockFile::State::Held : LockFile::State::Unknown, text);
        }
        // Its lock is this start's now. Only a start that holds a file's lock replaces it; if
        // the name is another file's already, another start was quicker: look again.
        struct stat named;
        if (::lstat(path.c_str(), &named) != 0 || !sameFile(found, named)) {
            ::close(fd);
            continue;
        }
        text = readStart(fd);  // as it stands now that nobody else can replace it
        if (!takeOver(text)) {
            ::close(fd);
            return standing(LockFile::State::Unheld, text);
        }
        std::string temporary;
        int mine = makeBeside(files, path, bytes, temporary);
        if (mine < 0 || ::rename(temporary.c_str(), path.c_str()) != 0) {
            const int error = errno;
            if (mine >= 0) {
                ::unlink(temporary.c_str());
                ::close(mine);
            }
            ::close(fd);
            return failed(error);
        }
        ::close(fd);  // the old file's lock goes with it
        return held(files, LockFile::State::TakenOver, mine, path, text);
    }
    return standing(LockFile::State::Unknown, {});
}

LockState lockFileState(const std::string& path, std::string& found) {
    found.clear();
    int fd = path.empty() ? -1 : ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? LockState::None : LockState::Unknown;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return LockState::Unknown;
    }
    found = readStart(fd);
    ::close(fd);
    // The host's table of locks: "1: FLOCK  ADVISORY  WRITE 4123 fe:00:10960873 0 EOF".
    std::FILE* locks = std::fopen("/proc/locks", "re");
    if (!locks) return LockState::Unknown;
    char line[256];
    bool isHeld = false;
    while (!isHeld && std::fgets(line, sizeof line, locks)) {
        char kind[16] = {};
        unsigned major = 0, minor = 0;
        unsigned long inode = 0;
        // A waiting request ("1: -> FLOCK ...") holds nothing.
        if (std::sscanf(line, "%*d: %15s %*s %*s %*d %x:%x:%lu", kind, &major, &minor, &inode) == 4 &&
            std::strcmp(kind, "FLOCK") == 0 && major == ::major(st.st_dev) && minor == ::minor(st.st_dev) &&
            inode == st.st_ino)
            isHeld = true;
    }
    std::fclose(locks);
    return isHeld ? LockState::Held : LockState::Unheld;
}

}  // namespace host::fs
