// DOS's find-first and find-next over a host directory: the entries one by one, as the
// directory gives them, never the whole directory in memory at once.
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "crt/files.h"
#include "host/directory_search.h"
#include "pc/core.h"
#include "pc/service.h"

namespace crt {
namespace {

struct Search {
    host::fs::DirectoryReader directory;
    std::string pattern;  // the last component, with * and ?
    int attrib = 0;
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

int attributesOf(const host::fs::DirectoryReader::Entry& e) {
    int a = 0;
    if (e.directory)
        a = FA_DIREC;
    else if (e.regular)
        a = FA_ARCH;
    else
        a = FA_SYSTEM;
    if (e.name[0] == '.') a |= FA_HIDDEN;
    if (e.readOnly) a |= FA_RDONLY;
    return a;
}

void packTime(const host::fs::DirectoryReader::Entry& e, ffblk& f) {
    if (!e.dated || e.year < 1980) return;  // DOS dates begin in 1980
    f.ff_ftime = (unsigned short)((e.hour << 11) | (e.minute << 5) | (e.second / 2));
    f.ff_fdate = (unsigned short)(((e.year - 1980) << 9) | (e.month << 5) | e.day);
}

// The next entry of the search that DOS would show; false at the end.
bool next(Search& s, ffblk& f) {
    pc::servicePoint();
    pc::machine().idle.moved();  // a directory read is progress
    host::fs::DirectoryReader::Entry e;
    while (s.directory.next(e)) {
        const char* name = e.name.c_str();
        if (std::strchr(name, '\\') || !matches(s.pattern.c_str(), name)) continue;
        const int a = attributesOf(e);
        if ((a & (FA_HIDDEN | FA_SYSTEM | FA_DIREC)) & ~s.attrib) continue;
        f.ff_attrib = a;
        f.ff_fsize = long(e.size);
        f.ff_ftime = f.ff_fdate = 0;
        packTime(e, f);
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
    if (!search->directory.open(path)) {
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
