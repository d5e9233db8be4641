// A host directory read entry by entry, each entry looked at where it stands.
#include "host/directory_search.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace host::fs {

DirectoryReader::~DirectoryReader() {
    if (dir_) ::closedir(static_cast<DIR*>(dir_));
}

bool DirectoryReader::open(const std::string& path) {
    const int fd = path.empty() ? -1 : ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        const int saved = errno;
        ::close(fd);
        errno = saved;
        return false;
    }
    if (dir_) ::closedir(static_cast<DIR*>(dir_));
    dir_ = dir;
    return true;
}

bool DirectoryReader::next(Entry& entry) {
    DIR* dir = static_cast<DIR*>(dir_);
    if (!dir) return false;
    while (dirent* e = ::readdir(dir)) {
        const char* name = e->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        struct stat st;
        if (::fstatat(::dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone since
        entry.name = name;
        entry.directory = S_ISDIR(st.st_mode);
        entry.regular = S_ISREG(st.st_mode);
        entry.readOnly = (st.st_mode & 0222) == 0;
        entry.size = static_cast<long long>(st.st_size);
        struct tm local;
        entry.dated = ::localtime_r(&st.st_mtime, &local) != nullptr;
        if (entry.dated) {
            entry.year = local.tm_year + 1900;
            entry.month = local.tm_mon + 1;
            entry.day = local.tm_mday;
            entry.hour = local.tm_hour;
            entry.minute = local.tm_min;
            entry.second = local.tm_sec;
        }
        return true;
    }
    return false;
}

}  // namespace host::fs
