// The host's facts for the sysop's check: permissions as the effective user and groups see
// them (faccessat with AT_EACCESS), the process's identity, and the installed files.
#include "cli/sysop_check.h"

#include <fcntl.h>
#include <grp.h>
#include <limits.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "crt/files.h"

namespace cli::check {
namespace {

// An ID without an entry in the user database is shown as its number, so the owner is never blank.
std::string userName(uid_t uid) {
    if (const passwd* p = ::getpwuid(uid)) return p->pw_name;
    return std::to_string(uid);
}

std::string groupName(gid_t gid) {
    if (const group* g = ::getgrgid(gid)) return g->gr_name;
    return std::to_string(gid);
}

// The effective group is compared on its own because getgroups need not include it.
bool inGroup(gid_t gid) {
    if (gid == ::getegid()) return true;
    // The first call only asks for the count. One element is added so that the size is never 0,
    // which would make the second call a mere count as well.
    std::vector<gid_t> groups(size_t(std::max(::getgroups(0, nullptr), 0)) + 1);
    const int n = ::getgroups(int(groups.size()), groups.data());
    for (int i = 0; i < n; ++i)
        if (groups[size_t(i)] == gid) return true;
    return false;
}

}  // namespace

// A path that is empty or cannot be examined gives the defaults, with `exists` false. For a link,
// owner and mode are the link's own, while the type and access are those of its target.
Facts facts(const std::string& path) {
    Facts f;
    struct stat st;
    if (path.empty() || ::lstat(path.c_str(), &st) != 0) return f;
    f.exists = true;
    f.link = S_ISLNK(st.st_mode);
    struct stat target;
    // A link whose target is gone keeps its own data here, so it exists but is neither regular nor
    // a directory.
    const struct stat& seen = f.link && ::stat(path.c_str(), &target) == 0 ? target : st;
    f.regular = S_ISREG(seen.st_mode);
    f.directory = S_ISDIR(seen.st_mode);
    f.readable = ::faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) == 0;
    f.writable = ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
    f.owner = userName(st.st_uid) + ":" + groupName(st.st_gid);
    f.mode = st.st_mode & 07777;
    return f;
}

// Making an entry in a directory takes search permission as well as write permission.
bool canMakeFilesIn(const std::string& path) {
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

bool canReadAndWrite(const std::string& path) {
    return ::faccessat(AT_FDCWD, path.c_str(), R_OK | W_OK, AT_EACCESS) == 0;
}

// CheckDirectory cuts this text at the first blank, so the name must stay in front.
std::string user() {
    std::string text = userName(::geteuid()) + " (groups " + groupName(::getegid());
    std::vector<gid_t> groups(size_t(std::max(::getgroups(0, nullptr), 0)) + 1);
    const int n = ::getgroups(int(groups.size()), groups.data());
    // The effective group already opens the list and is left out here, so it is not shown twice.
    for (int i = 0; i < n; ++i)
        if (groups[size_t(i)] != ::getegid()) text += ", " + groupName(groups[size_t(i)]);
    return text + ")";
}

// Empty in three cases: the path cannot be examined, its group may not write it, or this user is
// already in that group.
std::string groupOf(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !(st.st_mode & S_IWGRP) || inGroup(st.st_gid)) return {};
    return groupName(st.st_gid);
}

// Worked back from the mode new files get: 0644 gives 022. Execute bits of the umask never show.
unsigned umask() { return 0666u & ~crt::newFileMode(); }

// Follows the running program: /usr/bin/zqn21 gives /usr/bin, then /usr, then /usr/share/zqn21.
// The directory counts only if question.dat is in it.
std::string shippedFiles() {
    char self[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return {};
    // readlink writes no null at the end, so the length must come from `n`.
    std::string bin(self, size_t(n));
    bin.erase(bin.rfind('/'));  // the program's directory
    const size_t up = bin.rfind('/');
    if (up == std::string::npos) return {};
    const std::string share = bin.substr(0, up) + "/share/zqn21";
    struct stat st;
    return ::stat((share + "/question.dat").c_str(), &st) == 0 ? share : std::string();
}

bool mayListenBelow1024() {
    if (::geteuid() == 0) return true;
    // The host's lowest unprivileged port, where it says one.
    if (std::FILE* f = std::fopen("/proc/sys/net/ipv4/ip_unprivileged_port_start", "re")) {
        int start = 1024;
        const bool read = std::fscanf(f, "%d", &start) == 1;
        std::fclose(f);
        if (read && start <= 1) return true;
    }
    return false;
}

}  // namespace cli::check
