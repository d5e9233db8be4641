// The log's file: opened for appending on first use, every line in one write.
#include "pc/host/log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "pc/boot_parts.h"
#include "pc/log.h"
#include "pc/machine.h"

namespace pc::host::logfile {
namespace {

struct State {
    std::string path;
    bool memory = false;
    int fd = -1;
    bool atLineStart = true;
    bool stderrCaller = false;
    std::string memoryLog;
    std::string memoryErrors;
};
// Never destroyed: messages may still come while the process's statics are torn down.
State& g = *new State;

bool writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;  // a full disk, a pipe without reader, a FIFO that is full
        data.remove_prefix(size_t(n));
    }
    return true;
}

bool openLog() {
    if (g.fd >= 0) return true;
    if (g.path.empty()) return false;
    // Never blocks (a FIFO without a reader fails at once) and never becomes the controlling
    // terminal.
    g.fd = ::open(g.path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
    return g.fd >= 0;
}

void emit(std::string_view data) {
    if (g.memory) {
        g.memoryLog += data;
        return;
    }
    if (openLog() && writeAll(g.fd, data)) return;
    if (!g.stderrCaller) writeAll(STDERR_FILENO, data);
}

bool sameFile(const struct stat& a, const struct stat& b) {
    if (S_ISCHR(a.st_mode) && S_ISCHR(b.st_mode)) return a.st_rdev == b.st_rdev;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool stderrIs(int fd) {
    struct stat err, other;
    return fd >= 0 && ::fstat(STDERR_FILENO, &err) == 0 && ::fstat(fd, &other) == 0 && sameFile(err, other);
}

bool stderrLeadsToACaller(const MachineConfig& config) {
    struct stat err;
    if (::fstat(STDERR_FILENO, &err) != 0) return true;  // no standard error: nowhere to write
    for (const LineConfig& line : config.com) {
        switch (line.kind) {
        case LineConfig::Kind::Stdio:
            if (stderrIs(STDIN_FILENO) || stderrIs(STDOUT_FILENO)) return true;
            break;
        case LineConfig::Kind::Socket:
            if (stderrIs(line.fd)) return true;
            break;
        case LineConfig::Kind::Serial: {
            struct stat device;
            if (::stat(line.device.c_str(), &device) == 0 && sameFile(err, device)) return true;
            break;
        }
        default:
            break;
        }
    }
    return false;
}

std::string absolute(const std::string& name) {
    if (name.empty() || name[0] == '/') return name;
    char* cwd = ::getcwd(nullptr, 0);
    if (!cwd) return name;
    std::string full = std::string(cwd) + "/" + name;
    ::free(cwd);
    return full;
}

}  // namespace

void install(const MachineConfig& config) {
    if (g.fd >= 0) ::close(g.fd);
    g = State{};
    g.memory = config.console == ConsoleKind::Scripted;
    g.path = absolute(config.logFile);
    g.stderrCaller = stderrLeadsToACaller(config);
}

void writeText(std::string_view utf8) {
    if (utf8.empty()) return;
    emit(utf8);
    g.atLineStart = utf8.back() == '\n';
}

void writeLine(std::string_view utf8) {
    std::string data;
    data.reserve(utf8.size() + 2);
    if (!g.atLineStart) data += '\n';  // after console text that ended in mid-line
    data += utf8;
    data += '\n';
    emit(data);
    g.atLineStart = true;
}

const std::string& path() { return g.path; }

bool stderrIsCallersLine() { return g.stderrCaller; }

void writeStandardError(std::string_view utf8) {
    if (g.memory)
        g.memoryErrors += utf8;
    else if (!g.stderrCaller)
        writeAll(STDERR_FILENO, utf8);
}

std::string& scriptedLog() { return g.memoryLog; }
std::string& scriptedErrors() { return g.memoryErrors; }

}  // namespace pc::host::logfile

namespace pc::parts {

void installLog(const MachineConfig& config) {
    host::logfile::install(config);
    for (const std::string& warning : config.warnings) log::alert(warning);
}

}  // namespace pc::parts
