// The caller's connection handed over by its descriptor number. Only a descriptor that was
// open when the program started counts: one the machine opened itself since (the sysop's
// terminal, a log file) may carry the same number, and must never become the caller's line.
#include "pc/handover.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <vector>

#include "pc/boot_parts.h"
#include "pc/core.h"
#include "pc/machine.h"

namespace pc {
namespace {

constexpr int kProbeLimit = 1024;  // without /proc, the descriptors looked at

bool isSocket(int fd) {
    int type = 0;
    socklen_t length = sizeof type;
    return ::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) == 0;
}

// An open stream socket with a peer at its other end, or a terminal.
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

bool inherited(long long fd) {
    const std::vector<int>& open = machine().inheritedDescriptors;  // sorted
    return fd >= 0 && fd <= INT_MAX && std::binary_search(open.begin(), open.end(), int(fd));
}

bool stdioTaken(const MachineConfig& machine) {
    return std::any_of(machine.com.begin(), machine.com.end(),
                       [](const LineConfig& c) { return c.kind == LineConfig::Kind::Stdio; });
}

}  // namespace

namespace parts {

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

}  // namespace parts

Handover attachHandedOverLine(int com, long long handle) {
    if (com < 1 || com > 4) return Handover::None;
    const MachineConfig& machine = config();
    if (machine.com[size_t(com - 1)].kind != LineConfig::Kind::Absent) return Handover::Configured;

    LineConfig line;
    Handover how = Handover::None;
    if (inherited(handle) && leadsToCaller(int(handle))) {
        line.kind = LineConfig::Kind::Socket;
        line.fd = int(handle);
        how = Handover::Descriptor;
    } else if (leadsToCaller(0) && !stdioTaken(machine)) {
        line.kind = LineConfig::Kind::Stdio;
        how = Handover::StandardStreams;
    } else {
        return Handover::None;
    }
    const int fd = how == Handover::Descriptor ? line.fd : 0;
    line.telnet = machine.handOverTelnet && !::isatty(fd) && isSocket(fd);
    parts::attachLine(com, line);
    return how;
}

}  // namespace pc
