// DOS's find-first and find-next over a host directory: the entries one by one, as the
// directory gives them, never the whole directory in memory at once.
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>

#include "pc/core.h"
#include "crt/files.h"
#include "pc/service.h"

namespace crt {
namespace {

struct Search {
    DIR* dir = nullptr;
    std::string pattern;  // the last component, with * and ?
    int attrib = 0;
    ~Search() {
        if (dir) ::closedir(dir);
    }
};

char fold(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

// * and ? without regard to case; "*.*" is every name, as DOS has it.
bool matches(const char* pattern, const char* name) {
    if (std::strcmp(pattern, "*.*") == 0) return true;
    const char *p = pattern, *n = name, *star = nullptr, *resume = nullptr;
    while (*n) {
        if (*p == '*') {
            star = p++;
            resume = n;
        } else if (*p == '?' || (*p && fold(*p) == fold(*n))) {
            ++p;
            ++n;
        } else if (star) {
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (*p == '*') ++p;
    return *p == '\0';
}

int attributesOf(const char* name, const struct stat& st) {
    int a = 0;
    if (S_ISDIR(st.st_mode))
        a = FA_DIREC;
    else if (S_ISREG(st.st_mode))
        a = FA_ARCH;
    else
        a = FA_SYSTEM;
    if (name[0] == '.') a |= FA_HIDDEN;
    if ((st.st_mode & 0222) == 0) a |= FA_RDONLY;
    return a;
}

void packTime(time_t when, ffblk& f) {
    struct tm local;
    if (!::localtime_r(&when, &local) || local.tm_year < 80) return;  // DOS dates begin in 1980
    f.ff_ftime = (unsigned short)((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
    f.ff_fdate = (unsigned short)(((local.tm_year - 80) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
}

// The next entry of the search that DOS would show; false at the end.
bool next(Search& s, ffblk& f) {
    pc::servicePoint();
    pc::machine().idle.moved();  // a directory read is progress
    while (dirent* e = ::readdir(s.dir)) {
        const char* name = e->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        if (std::strchr(name, '\\') || !matches(s.pattern.c_str(), name)) continue;
        struct stat st;
        if (::fstatat(::dirfd(s.dir), name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone since
        const int a = attributesOf(name, st);
        if ((a & (FA_HIDDEN | FA_SYSTEM | FA_DIREC)) & ~s.attrib) continue;
        f.ff_attrib = a;
        f.ff_fsize = long(st.st_size);
        f.ff_ftime = f.ff_fdate = 0;
        packTime(st.st_mtime, f);
        std::memset(f.ff_name, 0, sizeof f.ff_name);
        std::memcpy(f.ff_name, name, strnlen(name, sizeof f.ff_name - 1));
        return true;
    }
    return false;
}

}  // namespace

int findfirst(const char* pattern, ffblk* found, int attrib) {
    if (!pattern || !found) {
        errno = EINVAL;
        return -1;
    }
    found->ff_reserved.reset();
    const std::string text = pattern;
    const size_t cut = text.find_last_of("\\/");
    const std::string directory = cut == std::string::npos ? "." : cut == 0 ? "\\" : text.substr(0, cut);
    auto search = std::make_shared<Search>();
    search->pattern = cut == std::string::npos ? text : text.substr(cut + 1);
    search->attrib = attrib;
    const std::string path = hostPath(directory.c_str());
    const int fd = path.empty() ? -1 : ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0 || !(search->dir = ::fdopendir(fd))) {
        if (fd >= 0) ::close(fd);
        errno = ENOENT;
        return -1;
    }
    found->ff_reserved = search;
    return findnext(found);
}

int findnext(ffblk* found) {
    auto* s = found ? static_cast<Search*>(found->ff_reserved.get()) : nullptr;
    if (s && next(*s, *found)) return 0;
    if (found) found->ff_reserved.reset();
    errno = ENOENT;
    return -1;
}

}  // namespace crt
