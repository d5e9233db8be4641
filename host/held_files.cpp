// Files of this run beside the program's own: the file that is to replace a target, and the
// files this run made and removes at its end, each kept by its identity.
#include "host/held_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <vector>

namespace host::fs {

std::string directoryOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void syncDirectory(const std::string& directory) {
    int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// ---- Temporary files beside their targets

unsigned newFileMode(HeldFiles& files) {
    // The umask is the process's and does not change while a machine runs: read once a boot,
    // from the process's status where the host gives it, so that no other thread ever sees a
    // umask of 0 (setting it is the only other way to read it).
    int& mode = files.newFileMode;
    if (mode < 0) {
        unsigned mask = 0;
        bool found = false;
        // The line stands near the top: the first read holds it.
        int status = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
        if (status >= 0) {
            char text[1024];
            ssize_t n = ::read(status, text, sizeof text - 1);
            ::close(status);
            text[n > 0 ? n : 0] = '\0';
            const char* line = std::strncmp(text, "Umask:", 6) == 0 ? text : std::strstr(text, "\nUmask:");
            found = line && std::sscanf(line + (line != text), "Umask: %o", &mask) == 1;
        }
        if (!found) {
            mask = ::umask(022);
            ::umask(mode_t(mask));
        }
        mode = int(0666u & ~mask);
    }
    return unsigned(mode);
}

namespace {

constexpr size_t kUniqueLength = 6;  // the letters and digits mkostemp puts in
// What stands between the target's name and those letters: a name that no sysop gives a copy
// of their own (".userbase.dat.backup" is theirs, never a left-over of the game's).
constexpr char kMark[] = "zqn21-";
constexpr size_t kMarkLength = sizeof kMark - 1;

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether `entry` is named exactly as createReplacement names a file that replaces `base`:
// "." base ".zqn21-" and six letters or digits (the base in any letter case).
bool replacementName(const char* entry, const std::string& base) {
    size_t length = std::strlen(entry);
    if (length != 1 + base.size() + 1 + kMarkLength + kUniqueLength || entry[0] != '.') return false;
    if (::strncasecmp(entry + 1, base.c_str(), base.size()) != 0) return false;
    if (entry[1 + base.size()] != '.' || std::strncmp(entry + 2 + base.size(), kMark, kMarkLength) != 0) return false;
    for (const char* p = entry + length - kUniqueLength; *p; ++p)
        if (!((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9'))) return false;
    return true;
}

// Whether no other open file stands on the file of `fd`: a write lease is granted only then.
// Its break would signal this process; SIGURG, which is ignored unless handled, stands in
// for the default SIGIO that would end it. Where leases are not to be had (a network file
// system, leases turned off) the writer's lock alone tells.
bool openNowhereElse(int fd) {
    if (::fcntl(fd, F_SETSIG, SIGURG) != 0) return true;
    if (::fcntl(fd, F_SETLEASE, F_WRLCK) == 0) return true;
    return errno != EAGAIN && errno != EBUSY;
}

// Removes `entry` of directory `dirFd` if it is what a writer of this user's left when it was
// killed: a regular file of one name, owned by this user, that nobody holds locked (a live
// writer locks its file) or has open.
bool removeIfAbandoned(int dirFd, const char* entry) {
    int fd = ::openat(dirFd, entry, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    bool removed = false;
    struct stat held, named;
    // A killed writer's lock went with it. The name is removed while the lock is held, so a
    // writer that gets the lock later sees that its file has no name any more.
    if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == ::geteuid() && held.st_nlink == 1 &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0 && openNowhereElse(fd) &&
        ::fstatat(dirFd, entry, &named, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(held, named))
        removed = ::unlinkat(dirFd, entry, 0) == 0;
    ::close(fd);  // the lease and the lock go with it
    return removed;
}

}  // namespace

int createReplacement(const std::string& target, std::string& path) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string pattern =
            directoryOf(target) + "/." + baseOf(target) + "." + kMark + std::string(kUniqueLength, 'X');
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        int fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0) return -1;
        // A start that clears the directory's left-overs may have found the new name first
        // and taken it away: then another name is made. On a file system without locks the
        // file goes unlocked (no clean-up there can lock it either).
        struct stat st;
        const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        if ((locked || errno != EWOULDBLOCK) && ::fstat(fd, &st) == 0 && st.st_nlink > 0) {
            path = name.data();
            return fd;
        }
        ::close(fd);
    }
    errno = EAGAIN;
    return -1;
}

int removeStaleReplacements(const std::string& target, const std::vector<std::string>* names) {
    if (target.empty()) return 0;
    const std::string base = baseOf(target);
    std::vector<std::string> found;
    if (names) {
        for (const std::string& name : *names)
            if (replacementName(name.c_str(), base)) found.push_back(name);
        if (found.empty()) return 0;
    }
    int dirFd = ::open(directoryOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return 0;
    int removed = 0;
    DIR* d = names ? nullptr : ::fdopendir(::dup(dirFd));
    if (d) {
        while (dirent* e = ::readdir(d))
            if (replacementName(e->d_name, base)) found.push_back(e->d_name);
        ::closedir(d);
    }
    for (const std::string& name : found) removed += removeIfAbandoned(dirFd, name.c_str());
    ::close(dirFd);
    return removed;
}

// ---- Files held by this run

namespace {

using HeldFile = HeldFiles::HeldFile;

// Removes the held file's name if it still names the held file; async-signal-safe.
bool removeIfStillHeld(const HeldFile& h) {
    struct stat held, named;
    if (::fstat(h.file, &held) != 0) return false;
    if (::fstatat(h.directory, h.name, &named, AT_SYMLINK_NOFOLLOW) != 0) return false;
    return sameFile(held, named) && ::unlinkat(h.directory, h.name, 0) == 0;
}

void release(HeldFile& h) {
    h.used = 0;
    ::close(h.file);
    ::close(h.directory);
    h.file = h.directory = -1;
}

}  // namespace

int holdFile(HeldFiles& files, const std::string& path) {
    std::string base = baseOf(path);
    if (path.empty() || base.size() >= sizeof HeldFile::name) return -1;
    HeldFile* held = files.held;
    for (int i = 0; i < HeldFiles::kHeld; ++i) {
        HeldFile& h = held[i];
        if (h.used) continue;
        h.directory = ::open(directoryOf(path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        h.file = h.directory < 0 ? -1 : ::openat(h.directory, base.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (h.file < 0) {
            if (h.directory >= 0) ::close(h.directory);
            h.directory = -1;
            return -1;
        }
        std::memcpy(h.name, base.c_str(), base.size() + 1);
        h.used = 1;
        return i;
    }
    return -1;
}

int holdOpenFile(HeldFiles& files, int fd, const std::string& path) {
    std::string base = baseOf(path);
    HeldFile* held = files.held;
    for (int i = 0; i < HeldFiles::kHeld && base.size() < sizeof HeldFile::name; ++i) {
        HeldFile& h = held[i];
        if (h.used) continue;
        h.directory = ::open(directoryOf(path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (h.directory < 0) break;
        h.file = fd;
        std::memcpy(h.name, base.c_str(), base.size() + 1);
        h.used = 1;
        return i;
    }
    ::close(fd);
    return -1;
}

bool appendHeldFile(HeldFiles& files, int handle, const std::string& bytes) {
    HeldFile* held = files.held;
    if (handle < 0 || handle >= HeldFiles::kHeld || !held[handle].used) return false;
    const int fd = held[handle].file;
    return ::lseek(fd, 0, SEEK_END) >= 0 && writeWhole(fd, bytes);
}

bool writeWhole(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

bool removeHeldFile(HeldFiles& files, int handle) {
    HeldFile* held = files.held;
    if (handle < 0 || handle >= HeldFiles::kHeld || !held[handle].used) return false;
    bool removed = removeIfStillHeld(held[handle]);
    release(held[handle]);
    return removed;
}

void removeHeldFilesNow(const HeldFiles* files) {
    if (!files) return;
    for (const HeldFile& h : files->held)
        if (h.used) removeIfStillHeld(h);
}

void forgetHeldFiles(HeldFiles& files) {
    for (HeldFile& h : files.held)
        if (h.used) release(h);
}

}  // namespace host::fs
