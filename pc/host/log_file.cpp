// The log's file: opened for appending on first use, every line in one write.
#include "pc/host/log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "pc/boot_parts.h"
#include "pc/core.h"
#include "pc/log.h"
#include "pc/machine.h"

namespace pc::host {
LogFile::~LogFile() {
    if (fd >= 0) ::close(fd);
}
}  // namespace pc::host

namespace pc::host::logfile {
namespace {

// The machine's log (made when first written to before the log is installed: it then goes
// nowhere but standard error).
LogFile& state() {
    Machine& m = machine();
    if (!m.log) m.log = std::make_unique<LogFile>();
    return *m.log;
}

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
    if (state().fd >= 0) return true;
    if (state().path.empty()) return false;
    // Never blocks (a FIFO without a reader fails at once) and never becomes the controlling
    // terminal.
    // Made as the umask allows (0666 less it), so that the nodes of one group share it.
    state().fd = ::open(state().path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
    return state().fd >= 0;
}

void emit(std::string_view data) {
    if (state().memory) {
        state().memoryLog += data;
        return;
    }
    if (openLog() && writeAll(state().fd, data)) return;
    if (!state().stderrCaller) writeAll(STDERR_FILENO, data);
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
    Machine& m = machine();
    m.log = std::make_unique<LogFile>();
    state().memory = config.console == ConsoleKind::Scripted;
    state().path = absolute(config.logFile);
    state().stderrCaller = stderrLeadsToACaller(config);
}

void writeText(std::string_view utf8) {
    if (utf8.empty()) return;
    emit(utf8);
    state().atLineStart = utf8.back() == '\n';
}

void writeLine(std::string_view utf8) {
    std::string data;
    data.reserve(utf8.size() + 2);
    if (!state().atLineStart) data += '\n';  // after console text that ended in mid-line
    data += utf8;
    data += '\n';
    emit(data);
    state().atLineStart = true;
}

const std::string& path() { return state().path; }

bool stderrIsCallersLine() { return state().stderrCaller; }

void writeStandardError(std::string_view utf8) {
    if (state().memory)
        state().memoryErrors += utf8;
    else if (!state().stderrCaller)
        writeAll(STDERR_FILENO, utf8);
}

std::string& scriptedLog() { return state().memoryLog; }
std::string& scriptedErrors() { return state().memoryErrors; }

}  // namespace pc::host::logfile

namespace pc::parts {

void installLog(const MachineConfig& config) {
    host::logfile::install(config);
    for (const std::string& warning : config.warnings) log::alert(warning);
}

}  // namespace pc::parts
