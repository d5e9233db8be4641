// Whether a caller's line is the process's controlling terminal: the sysop's screen must not
// be drawn there, nor its keys read from it.
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "host/console.h"

namespace host {
namespace {

// The device number of the process's controlling terminal, or 0 when it has none.
dev_t controllingTerminal() {
    std::ifstream in("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t name = text.rfind(')');  // the program's name may hold blanks and brackets
    if (name == std::string::npos) return 0;
    std::istringstream fields(text.substr(name + 1));
    std::string state;
    long parent = 0, group = 0, session = 0;
    unsigned long tty = 0;
    if (!(fields >> state >> parent >> group >> session >> tty) || tty == 0) return 0;
    return makedev((tty >> 8) & 0xFFF, (tty & 0xFF) | ((tty >> 12) & 0xFFF00));
}

}  // namespace

bool callerOnControllingTerminal(std::span<const LineConfig> lines) {
    const dev_t terminal = controllingTerminal();
    if (terminal == 0) return false;
    auto isTerminal = [terminal](const struct stat& st) {
        return S_ISCHR(st.st_mode) && (st.st_rdev == terminal || st.st_rdev == makedev(5, 0));  // or /dev/tty
    };
    struct stat st;
    for (const LineConfig& line : lines) {
        switch (line.kind) {
        case LineConfig::Kind::Stdio:
            for (int fd : {0, 1})
                if (::fstat(fd, &st) == 0 && isTerminal(st)) return true;
            break;
        case LineConfig::Kind::Socket:
            if (line.fd >= 0 && ::fstat(line.fd, &st) == 0 && isTerminal(st)) return true;
            break;
        case LineConfig::Kind::Serial:
            if (::stat(line.device.c_str(), &st) == 0 && isTerminal(st)) return true;
            break;
        default:
            break;
        }
    }
    return false;
}

}  // namespace host
