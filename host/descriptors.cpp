#include "host/descriptors.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace host {
namespace {
constexpr int kProbeLimit = 1024;  // without /proc, the descriptors looked at
}  // namespace

std::vector<int> openDescriptors() {
    std::vector<int> open;
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        const int own = ::dirfd(dir);
        while (dirent* entry = ::readdir(dir)) {
            char* end = nullptr;
            long fd = std::strtol(entry->d_name, &end, 10);
            if (end != entry->d_name && *end == '\0' && fd >= 0 && fd <= INT_MAX && fd != own)
                open.push_back(int(fd));
        }
        ::closedir(dir);
    } else {
        for (int fd = 0; fd < kProbeLimit; ++fd)
            if (::fcntl(fd, F_GETFD) >= 0) open.push_back(fd);
    }
    std::sort(open.begin(), open.end());
    return open;
}

bool isSocket(int fd) {
    int type = 0;
    socklen_t length = sizeof type;
    return ::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) == 0;
}

bool leadsToCaller(int fd) {
    if (::fcntl(fd, F_GETFD) < 0) return false;
    if (::isatty(fd)) return true;
    int type = 0;
    socklen_t length = sizeof type;
    if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_STREAM) return false;
    sockaddr_storage peer;
    socklen_t peerLength = sizeof peer;
    return ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) == 0;
}

bool isTerminal(int fd) { return ::isatty(fd) == 1; }

}  // namespace host
