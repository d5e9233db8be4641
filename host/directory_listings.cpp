// Host directories' names kept for the run, up to date from the kernel's reports of every
// change (inotify): each kept directory is watched for the names that come and go in it, and
// it and every directory above it for being renamed, removed or having their permissions
// changed. A report of the kernel is queued before the call that made the change returns, so
// a change that any program made before a lookup began is known to that lookup.
#include "host/directory_listings.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace host::fs {
namespace {

// What a directory on the way to a kept one is watched for: itself renamed or removed.
// Never through a symbolic link, and only a directory. (Not for its permissions: that would
// bring a report of every change to the attributes of what it holds, such as all of /tmp.)
constexpr uint32_t kOnTheWay = IN_MOVE_SELF | IN_DELETE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW | IN_MASK_ADD;
// The directory that holds a kept one (or the working directory) also for every name that
// comes or goes in it: a directory that a program has open or as its working directory is
// reported removed only once they let go of it, its entry's removal at once.
constexpr uint32_t kHolder = kOnTheWay | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
// A kept directory for the names in it, and for a change of its own permissions (which also
// brings those of what it holds).
constexpr uint32_t kKept = kHolder | IN_ATTRIB;

constexpr size_t kReportBytes = 16 * 1024;
constexpr size_t kLargestReport = sizeof(inotify_event) + NAME_MAX + 1 + sizeof(inotify_event);
constexpr size_t kEntryBytes = 32 * 1024;  // one read of a directory's entries

constexpr uint32_t kZfsMagic = 0x2FC12FC1;

// File systems whose every change passes through this machine's kernel, and so is reported
// to its watches: local ones. A network file system's changes made elsewhere are not.
bool everyChangeReported(uint32_t type) {
    switch (type) {
    case EXT4_SUPER_MAGIC:  // ext2, ext3 and ext4
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case F2FS_SUPER_MAGIC:
    case kZfsMagic:
    case TMPFS_MAGIC:
    case RAMFS_MAGIC:
        return true;
    default:
        return false;
    }
}

// Whether the names of open directory `dir` can be kept: a file system that reports every
// change, and a directory that tells names apart by their bytes (one that folds letter case
// finds a name in any case, which the exact name's lookup must see as it does).
bool keepable(int dir) {
    struct statfs fs;
    if (::fstatfs(dir, &fs) != 0 || !everyChangeReported(uint32_t(fs.f_type))) return false;
    int flags = 0;
    return !(::ioctl(dir, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_CASEFOLD_FL));
}

// `key` is `path` or lies below it.
bool within(const std::string& key, const std::string& path) {
    if (key.compare(0, path.size(), path) != 0) return false;
    return key.size() == path.size() || path == "/" || key[path.size()] == '/';
}

std::string child(const std::string& path, const char* name) {
    return (path == "/" ? std::string() : path) + "/" + name;
}

const std::string& keyOf(const std::string& key) { return key; }
template <typename Value>
const std::string& keyOf(const std::pair<const std::string, Value>& entry) {
    return entry.first;
}

// Erases every entry of `keys` (a map or set by path) that is `path` or lies below it.
template <typename Keys, typename Erased>
void eraseFrom(Keys& keys, const std::string& path, Erased&& erased) {
    for (auto it = keys.lower_bound(path); it != keys.end() && keyOf(*it).compare(0, path.size(), path) == 0;) {
        if (!within(keyOf(*it), path)) {
            ++it;
            continue;
        }
        erased(*it);
        it = keys.erase(it);
    }
}

}  // namespace

DirectoryListings::~DirectoryListings() {
    if (fd_ >= 0) ::close(fd_);
}

DirectoryListings::DirectoryListings(DirectoryListings&& other) noexcept { *this = std::move(other); }

DirectoryListings& DirectoryListings::operator=(DirectoryListings&& other) noexcept {
    if (this == &other) return *this;
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    unavailable_ = other.unavailable_;
    unread_ = other.unread_;
    uses_ = other.uses_;
    listings_ = std::move(other.listings_);
    watches_ = std::move(other.watches_);
    paths_ = std::move(other.paths_);
    unkept_ = std::move(other.unkept_);
    workingDirectory_ = std::move(other.workingDirectory_);
    workingDirectoryKnown_ = other.workingDirectoryKnown_;
    other.reset();
    return *this;
}

bool DirectoryListings::keepableAt(const std::string& path) {
    const int dir = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    if (dir < 0) return false;
    const bool keeps = keepable(dir);
    ::close(dir);
    return keeps;
}

const DirectoryListings::Names* DirectoryListings::names(const std::string& path) {
    if (unavailable_ || path.empty() || path[0] != '/') return nullptr;
    readUnread();
    auto it = listings_.find(path);
    if (it != listings_.end()) {
        it->second.used = ++uses_;
        return &it->second.names;
    }
    if (unkept_.count(path)) return nullptr;
    return list(path);
}

std::string DirectoryListings::workingDirectory(std::string (*ask)()) {
    if (unavailable_) return ask();
    freshen();  // whoever asks learns what was reported until now
    readUnread();
    if (workingDirectoryKnown_) return workingDirectory_;
    std::string path = ask();
    // Known from now on while it and every directory above it are watched for being moved.
    if (!path.empty() && path[0] == '/' && open() && watchOnTheWay(path) && watch(path, kOnTheWay)) {
        workingDirectory_ = path;
        workingDirectoryKnown_ = true;
    }
    return path;
}

void DirectoryListings::freshen() {
    if (together_ > 0) {
        if (readTogether_) return;
        readTogether_ = true;
    }
    unread_ = true;
    ++looks_;
}

void DirectoryListings::readUnread() {
    if (!unread_) return;
    readReports();
    unread_ = false;
}

void DirectoryListings::readReports() {
    if (fd_ < 0) return;
    alignas(inotify_event) char buffer[kReportBytes];
    for (;;) {
        ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return;  // nothing more was reported
        if (n <= 0) {
            reset();  // what was reported cannot be read: nothing known is trusted
            return;
        }
        for (size_t at = 0; at + sizeof(inotify_event) <= size_t(n);) {
            const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
            apply(e->wd, e->mask, e->len ? e->name : "");
            if (fd_ < 0) return;  // started over
            at += sizeof(inotify_event) + e->len;
        }
        // The kernel fills the buffer while its next report fits: room left for the largest
        // means that none was left.
        if (size_t(n) + kLargestReport <= sizeof buffer) return;
    }
}

void DirectoryListings::apply(int watch, uint32_t mask, const char* name) {
    if (mask & IN_Q_OVERFLOW) {  // reports were lost: start over
        reset();
        return;
    }
    auto it = paths_.find(watch);
    if (it == paths_.end()) return;
    if (mask & IN_IGNORED) {  // the directory has gone, or its file system
        forgetWatch(watch);
        return;
    }
    const std::vector<std::string> paths = it->second;
    if (*name == '\0') {
        // The directory itself was renamed, removed or changed in its permissions: its path
        // and those below it may lead elsewhere now, or nowhere.
        for (const std::string& path : paths) dropFrom(path);
        return;
    }
    for (const std::string& path : paths) {
        dropFrom(child(path, name));  // what that entry leads to may be another directory now
        auto kept = listings_.find(path);
        if (kept == listings_.end()) continue;
        Listing& l = kept->second;
        auto at = std::lower_bound(l.names.begin(), l.names.end(), name);
        const bool present = at != l.names.end() && *at == name;
        if ((mask & (IN_CREATE | IN_MOVED_TO)) && !present) {
            const size_t length = std::strlen(name) + 1;
            if (l.names.size() >= kNames || l.bytes + length > kNameBytes) {
                listings_.erase(kept);
                refuse(path);
                continue;
            }
            l.names.insert(at, name);
            l.bytes += length;
        } else if ((mask & (IN_DELETE | IN_MOVED_FROM)) && present) {
            l.bytes -= at->size() + 1;
            l.names.erase(at);
        }
    }
}

bool DirectoryListings::open() {
    if (fd_ >= 0) return true;
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) unavailable_ = true;  // no instance to be had (a limit): nothing is kept
    return fd_ >= 0;
}

bool DirectoryListings::watch(const std::string& path, uint32_t mask) {
    const int w = ::inotify_add_watch(fd_, path.c_str(), mask);
    if (w < 0) return false;
    auto [at, added] = watches_.try_emplace(path, w);
    if (!added && at->second != w) {  // the path leads to another directory than it did
        auto before = paths_.find(at->second);
        if (before != paths_.end() && std::erase(before->second, path) && before->second.empty())
            paths_.erase(before);
        at->second = w;
    }
    std::vector<std::string>& standsFor = paths_[w];
    if (std::find(standsFor.begin(), standsFor.end(), path) == standsFor.end()) standsFor.push_back(path);
    return true;
}

bool DirectoryListings::watchOnTheWay(const std::string& path) {
    // Each time anew: a directory on the way may have been replaced since it was watched
    // without a report yet (one that is removed while a program has it open). Within one
    // look at the directories, once for a path.
    if (onTheWayLook_ == looks_ && onTheWay_ == path) return true;
    const size_t last = path.rfind('/');
    for (size_t slash = 0; slash != std::string::npos && slash <= last; slash = path.find('/', slash + 1)) {
        const std::string above = slash == 0 ? std::string("/") : path.substr(0, slash);
        if (above == path) break;
        if (!watch(above, slash == last ? kHolder : kOnTheWay)) return false;
    }
    onTheWay_ = path;
    onTheWayLook_ = looks_;
    return true;
}

const DirectoryListings::Names* DirectoryListings::list(const std::string& path) {
    if (!open()) return nullptr;
    if (listings_.size() >= kListings) {
        auto least = std::min_element(listings_.begin(), listings_.end(),
                                      [](const auto& a, const auto& b) { return a.second.used < b.second.used; });
        listings_.erase(least);
    }
    // Watched before it is read: a change made while it is read is reported too.
    if (!watchOnTheWay(path) || !watch(path, kKept)) {
        refuse(path);
        return nullptr;
    }
    const int dir = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (dir < 0) return nullptr;
    Listing l;
    bool complete = keepable(dir);
    alignas(dirent64) char entries[kEntryBytes];
    while (complete) {
        const ssize_t n = ::getdents64(dir, entries, sizeof entries);
        if (n <= 0) {
            complete = n == 0;
            break;
        }
        for (ssize_t at = 0; at < n && complete;) {
            const auto* e = reinterpret_cast<const dirent64*>(entries + at);
            at += e->d_reclen;
            if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
            l.bytes += std::strlen(e->d_name) + 1;
            l.names.emplace_back(e->d_name);
            complete = l.names.size() <= kNames && l.bytes <= kNameBytes;
        }
    }
    ::close(dir);
    if (!complete) {
        refuse(path);
        return nullptr;
    }
    std::sort(l.names.begin(), l.names.end());
    l.used = ++uses_;
    return &listings_.insert_or_assign(path, std::move(l)).first->second.names;
}

void DirectoryListings::dropFrom(const std::string& path) {
    if (workingDirectoryKnown_ && within(workingDirectory_, path)) workingDirectoryKnown_ = false;
    auto nothing = [](const auto&) {};
    eraseFrom(listings_, path, nothing);
    eraseFrom(unkept_, path, nothing);
    // The watch stays with the kernel; it stands for these paths no more.
    eraseFrom(watches_, path, [this](const std::pair<const std::string, int>& w) {
        auto it = paths_.find(w.second);
        if (it == paths_.end()) return;
        std::erase(it->second, w.first);
        if (it->second.empty()) paths_.erase(it);
    });
}

void DirectoryListings::forgetWatch(int w) {
    auto it = paths_.find(w);
    if (it == paths_.end()) return;
    const std::vector<std::string> paths = it->second;
    for (const std::string& path : paths) dropFrom(path);
    paths_.erase(w);
}

void DirectoryListings::refuse(const std::string& path) {
    if (unkept_.size() >= kUnkept) unkept_.clear();
    unkept_.insert(path);
}

void DirectoryListings::reset() {
    if (fd_ >= 0) ::close(fd_);  // every watch goes with it
    fd_ = -1;
    workingDirectoryKnown_ = false;
    onTheWay_.clear();
    onTheWayLook_ = ~uint64_t(0);
    listings_.clear();
    watches_.clear();
    paths_.clear();
    unkept_.clear();
}

}  // namespace host::fs
