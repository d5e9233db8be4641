// DOS names on the host's file system. The process's working directory is the current
// directory of the current drive; the other drives remember theirs here.
#include "host/hostfs.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>


namespace host::fs {
namespace {

constexpr int kDrives = 26;

using Drive = DriveTable::Drive;

DriveTable* g_attached = nullptr;

// The machine's drive table (before one is attached: C: is the host's root).
DriveTable& table() {
    static DriveTable unattached;
    return g_attached ? *g_attached : unattached;
}

// The host's working directory; empty when it cannot be named (it was removed, say).
std::string workingDirectory() {
    std::vector<char> buffer(PATH_MAX);
    while (!::getcwd(buffer.data(), buffer.size())) {
        if (errno != ERANGE) return {};
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

// The root as kept: canonical where it exists, no trailing slash ("/" becomes "").
std::string normalRoot(const std::string& configured) {
    std::string root = configured.empty() ? "/" : configured;
    if (char* real = ::realpath(root.c_str(), nullptr)) {
        root = real;
        std::free(real);
    }
    while (!root.empty() && root.back() == '/') root.pop_back();
    return root;
}

bool isSeparator(char c) { return c == '\\' || c == '/'; }

std::vector<std::string> split(const std::string& path, bool (*sep)(char)) {
    std::vector<std::string> parts;
    std::string part;
    for (char c : path) {
        if (sep(c)) {
            if (!part.empty()) parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty()) parts.push_back(part);
    return parts;
}

bool isSlash(char c) { return c == '/'; }

// `path` relative to `root` as components; false when it lies outside.
bool relativeTo(const std::string& root, const std::string& path, std::vector<std::string>& out) {
    if (!root.empty()) {
        if (path.compare(0, root.size(), root) != 0) return false;
        if (path.size() > root.size() && path[root.size()] != '/') return false;
    }
    out = split(path.substr(root.size()), isSlash);
    return true;
}

std::string hostDirectoryOf(int drive) {
    return drive == table().current ? table().listings.workingDirectory(workingDirectory)
                                    : table().drives[size_t(drive)].directory;
}

bool entryExists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

bool equalIgnoringCase(const std::string& a, const char* b) {
    return ::strcasecmp(a.c_str(), b) == 0;
}

// The entry among `names` (in byte order) that `name` means, as below.
std::string matchIn(const DirectoryListings::Names& names, const std::string& name) {
    if (std::binary_search(names.begin(), names.end(), name)) return name;
    for (const std::string& entry : names)
        if (equalIgnoringCase(name, entry.c_str())) return entry;  // the first in byte order
    return {};
}

// The entry of `directory` that `name` means: the exact name if it exists, else the first
// (in byte order, so the choice is stable) that differs only in letter case; empty if none.
// From the directory's kept names where it has them; `names` is given those.
std::string matchComponent(const std::string& directory, const std::string& name,
                           const DirectoryListings::Names*& names) {
    std::string dir = directory.empty() ? "/" : directory;
    names = table().listings.names(dir);
    if (names) return matchIn(*names, name);
    if (entryExists(directory + "/" + name)) return name;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return {};
    std::string best;
    while (dirent* e = ::readdir(d)) {
        if (!equalIgnoringCase(name, e->d_name)) continue;
        if (best.empty() || std::strcmp(e->d_name, best.c_str()) < 0) best = e->d_name;
    }
    ::closedir(d);
    return best;
}

// Splits off a drive prefix "X:"; -1 when there is none, -2 for a letter not mapped.
int takeDrive(std::string& name) {
    if (name.size() < 2 || name[1] != ':') return -1;
    char letter = name[0];
    if (letter >= 'a' && letter <= 'z') letter = char(letter - 'a' + 'A');
    if (letter < 'A' || letter > 'Z') return -1;
    name.erase(0, 2);
    int drive = letter - 'A';
    return table().drives[size_t(drive)].mapped ? drive : -2;
}

}  // namespace

void attach(DriveTable* t) { g_attached = t; }

void reset(const std::map<char, std::string>& configured) {
    table() = DriveTable{};
    for (const auto& [letter, directory] : configured) {
        char upper = (letter >= 'a' && letter <= 'z') ? char(letter - 'a' + 'A') : letter;
        if (upper < 'A' || upper > 'Z') continue;
        Drive& d = table().drives[size_t(upper - 'A')];
        d.mapped = true;
        d.root = normalRoot(directory);
    }
    if (!configured.count('C') && !configured.count('c')) table().drives[kDriveC].root = "";
    // The current drive: the one with the longest root that holds the working directory.
    std::string cwd = workingDirectory();
    size_t best = 0;
    bool found = false;
    for (int i = 0; i < kDrives; ++i) {
        Drive& d = table().drives[size_t(i)];
        if (!d.mapped) continue;
        d.directory = d.root.empty() ? "/" : d.root;
        std::vector<std::string> parts;
        if (relativeTo(d.root, cwd, parts) && (!found || d.root.size() > best)) {
            best = d.root.size();
            table().current = i;
            found = true;
        }
    }
    if (!found) table().current = kDriveC;
}

int currentDrive() { return table().current; }

bool driveExists(int drive) { return drive >= 0 && drive < kDrives && table().drives[size_t(drive)].mapped; }

bool selectDrive(int drive) {
    if (!driveExists(drive)) return false;
    if (drive == table().current) return true;
    const std::string& target = table().drives[size_t(drive)].directory;
    std::string here = workingDirectory();
    if (::chdir(target.c_str()) != 0) {
        // Its remembered directory has gone: DOS would find the drive at its root.
        std::string root = table().drives[size_t(drive)].root.empty() ? "/" : table().drives[size_t(drive)].root;
        if (::chdir(root.c_str()) != 0) return false;
    }
    table().listings.workingDirectoryChanged();
    table().drives[size_t(table().current)].directory = here;
    table().current = drive;
    return true;
}

int driveCount() {
    int last = 5;
    for (int i = 0; i < kDrives; ++i)
        if (table().drives[size_t(i)].mapped) last = std::max(last, i + 1);
    return last;
}

LookupsTogether::LookupsTogether() { table().listings.beginTogether(); }
LookupsTogether::~LookupsTogether() { table().listings.endTogether(); }

std::string resolve(const std::string& dosName) { return resolve(dosName, nullptr); }

std::string resolve(const std::string& dosName, const DirectoryListings::Names** directoryNames) {
    if (directoryNames) *directoryNames = nullptr;
    table().listings.beginLookup();
    std::string name = dosName;
    int drive = takeDrive(name);
    if (drive == -2 || dosName.empty()) return {};
    if (drive < 0) drive = table().current;
    std::string root = table().drives[size_t(drive)].root;

    std::vector<std::string> parts;
    bool relative = name.empty() || !isSeparator(name[0]);
    const std::string start = relative ? hostDirectoryOf(drive) : std::string();
    if (relative && drive == table().current && start.empty()) {
        // The working directory has gone: a relative name stays relative to it, so that
        // opening fails there instead of landing somewhere else (such as the root).
        std::string path;
        for (const std::string& part : split(name, isSeparator)) path += (path.empty() ? "" : "/") + part;
        return path.empty() ? std::string(".") : path;
    }
    if (relative && !relativeTo(root, start, parts)) {
        // The working directory lies outside the drive: relative names start from it, and
        // ".." stops at the host's root.
        root.clear();
        parts = split(start, isSlash);
    }
    // The directory a relative name starts from is known to exist as the host names it (the
    // working directory, or the drive's own): its components need no look, only those of the
    // name that are still within it do.
    size_t known = relative ? parts.size() : 0;
    for (const std::string& part : split(name, isSeparator)) {
        if (part == ".") continue;
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
            known = std::min(known, parts.size());
            continue;
        }
        parts.push_back(part);
    }
    std::string path = root;
    for (size_t i = 0; i < known; ++i) path += "/" + parts[i];
    parts.erase(parts.begin(), parts.begin() + std::ptrdiff_t(known));
    bool exists = true;
    const DirectoryListings::Names* names = nullptr;
    for (const std::string& part : parts) {
        names = nullptr;
        std::string actual = exists ? matchComponent(path, part, names) : std::string();
        if (actual.empty()) {
            exists = false;
            actual = part;
        }
        path += "/" + actual;
    }
    if (directoryNames) *directoryNames = names;  // those of the last component's directory
    return path.empty() ? "/" : path;
}

bool currentDirectory(int drive, std::string& out) {
    int d = drive == 0 ? table().current : drive - 1;
    if (!driveExists(d)) {
        errno = ENODEV;
        return false;
    }
    std::vector<std::string> parts;
    if (!relativeTo(table().drives[size_t(d)].root, hostDirectoryOf(d), parts)) {
        errno = ENOENT;
        return false;
    }
    out.clear();
    for (const std::string& part : parts) {
        if (!out.empty()) out += '\\';
        out += part;
    }
    return true;
}

bool changeDirectory(const std::string& dosPath) {
    std::string name = dosPath;
    int drive = takeDrive(name);
    if (drive == -2) {
        errno = ENODEV;
        return false;
    }
    if (drive < 0) drive = table().current;
    std::string path = resolve(dosPath);
    struct stat st;
    if (path.empty() || ::stat(path.c_str(), &st) != 0) {
        errno = ENOENT;
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        return false;
    }
    if (drive == table().current) {
        table().listings.workingDirectoryChanged();
        return ::chdir(path.c_str()) == 0;
    }
    table().drives[size_t(drive)].directory = path;
    return true;
}

}  // namespace host::fs
