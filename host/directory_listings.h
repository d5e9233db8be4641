#pragma once
// What the drive table has learnt of host directories for the run: the names each holds,
// read once and then kept as they are from the kernel's reports of every change (inotify),
// so that a DOS name is matched in memory with the result a fresh read of the directory
// would give at that moment.
//
// A directory's names are kept only where every change is reported here: a local file
// system whose names are told apart by their bytes (no case folding), a path without
// symbolic links, and a size within bounds. The names of a path are dropped when the path
// may name another directory: when the directory or one above it is renamed or removed, when
// the entry that leads to it changes, or when the directory's own permissions change. What
// could not be kept is read by the caller itself, as before. (A directory above a kept one
// that loses its search permission while the program runs is not seen: a name below it
// still finds the letter case it had, and opening it fails as before.)
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace host::fs {

class DirectoryListings {
public:
    using Names = std::vector<std::string>;  // in byte order, without "." and ".."

    // Bounds of what is kept.
    static constexpr size_t kListings = 32;        // directories; the least used goes first
    static constexpr size_t kNames = 4096;         // entries of one directory
    static constexpr size_t kNameBytes = 256 * 1024;  // bytes of one directory's names
    static constexpr size_t kUnkept = 64;          // paths remembered as not to be kept

    DirectoryListings() = default;
    ~DirectoryListings();
    DirectoryListings(const DirectoryListings&) = delete;
    DirectoryListings& operator=(const DirectoryListings&) = delete;
    DirectoryListings(DirectoryListings&& other) noexcept;
    DirectoryListings& operator=(DirectoryListings&& other) noexcept;

    // A lookup begins: what the kernel reported since the last one is read before the next
    // names() answers (one read, and none for a lookup that needs no names).
    void beginLookup() { freshen(); }

    // Lookups made together count as one look at the directories: the reports are read once
    // for all of them (nested calls pair up).
    void beginTogether() { ++together_; }
    void endTogether() {
        if (together_ > 0 && --together_ == 0) readTogether_ = false;
    }

    // The names of host directory `path` (absolute, without a trailing slash; "/" is the
    // root), or null when they cannot be kept: then the caller reads the directory itself.
    // The names stay valid until the next beginLookup().
    const Names* names(const std::string& path);

    // The process's working directory as `ask` (getcwd) names it, remembered while nothing
    // on its way is reported renamed or removed; empty when it cannot be named. The working
    // directory changes only through the drive table, which tells: workingDirectoryChanged().
    std::string workingDirectory(std::string (*ask)());
    void workingDirectoryChanged() { workingDirectoryKnown_ = false; }

    // Whether the file system of directory `path` reports every change, so that its names
    // can be kept.
    static bool keepableAt(const std::string& path);

    // Whether the names of `path` are kept now (for tests).
    bool kept(const std::string& path) const { return listings_.count(path) != 0; }

private:
    struct Listing {
        Names names;
        size_t bytes = 0;  // of the names, each with its terminating zero
        uint64_t used = 0;
    };

    void freshen();
    bool open();
    void readUnread();
    void readReports();
    void apply(int watch, uint32_t mask, const char* name);
    bool watch(const std::string& path, uint32_t mask);
    bool watchOnTheWay(const std::string& path);
    const Names* list(const std::string& path);
    void dropFrom(const std::string& path);
    void forgetWatch(int watch);
    void refuse(const std::string& path);
    void reset();

    int fd_ = -1;            // the inotify instance, opened when first needed
    bool unavailable_ = false;  // none could be had: nothing is kept
    bool unread_ = true;
    int together_ = 0;           // lookups made together now (beginTogether)
    bool readTogether_ = false;  // and the reports were read for them
    uint64_t looks_ = 0;         // looks at the directories begun (freshen)
    std::string onTheWay_;       // the path whose way was last watched, in look onTheWayLook_
    uint64_t onTheWayLook_ = ~uint64_t(0);
    uint64_t uses_ = 0;
    std::map<std::string, Listing> listings_;        // by path
    std::map<std::string, int> watches_;             // every watched path (listed or on the way) -> watch
    std::map<int, std::vector<std::string>> paths_;  // watch -> the paths it stands for
    std::set<std::string> unkept_;                   // paths found not to be kept
    std::string workingDirectory_;
    bool workingDirectoryKnown_ = false;
};

}  // namespace host::fs
