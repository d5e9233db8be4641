#include "host/setting_checks.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace host::check {
namespace {

bool isTerminalDevice(const std::string& path, const struct stat& st) {
    if (!S_ISCHR(st.st_mode)) return false;
    const unsigned major = ::major(st.st_rdev), minor = ::minor(st.st_rdev);
    if (major >= 136 && major <= 143) return true;  // pseudo-terminals, which have no class entry
    char link[PATH_MAX];
    const std::string entry = "/sys/dev/char/" + std::to_string(major) + ":" + std::to_string(minor) + "/subsystem";
    const ssize_t n = ::readlink(entry.c_str(), link, sizeof link - 1);
    if (n > 0) {
        link[n] = '\0';
        const char* base = std::strrchr(link, '/');
        return std::strcmp(base ? base + 1 : link, "tty") == 0;
    }
    // No class to tell by: the device itself says.
    const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return true;  // a device that cannot be opened now is the line's to report
    const bool tty = ::isatty(fd);
    ::close(fd);
    return tty;
}

}  // namespace

bool numericAddress(const std::string& address) {
    in6_addr scratch;
    return inet_pton(AF_INET, address.c_str(), &scratch) == 1 || inet_pton(AF_INET6, address.c_str(), &scratch) == 1;
}

bool isDirectory(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool descriptorOpen(int fd) { return ::fcntl(fd, F_GETFD) >= 0; }

Device serialDevice(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return Device::Missing;
    return isTerminalDevice(path, st) ? Device::Terminal : Device::NotTerminal;
}

std::string logProblem(const std::string& path, const std::string& shown) {
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return "\"" + shown + "\" is a directory, not a file";
        if (::access(path.c_str(), W_OK) != 0) return "\"" + shown + "\" cannot be written (" + std::strerror(errno) + ")";
        return {};
    }
    if (errno != ENOENT) return "\"" + shown + "\" cannot be written (" + std::strerror(errno) + ")";
    size_t slash = path.rfind('/');
    std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    if (::stat(directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return "\"" + shown + "\" cannot be made: there is no directory \"" + directory + "\"";
    if (::access(directory.c_str(), W_OK | X_OK) != 0)
        return "\"" + shown + "\" cannot be made in \"" + directory + "\" (" + std::strerror(errno) + ")";
    return {};
}

}  // namespace host::check
