// The log's file: opened for appending on first use, every line in one write, console text
// cut into lines of their own, and a name that may wait for the node's number.
#include "host/log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "host/standard_error.h"

namespace host {
LogFile::~LogFile() {
    if (fd >= 0) ::close(fd);
}
}  // namespace host

namespace host::logfile {
namespace {

// Lines that wait for the node's number (a name with %n) and a console line still open: far
// more than a start writes before its drop file is read, or than a line of the console.
constexpr size_t kWaitingLimit = 64 * 1024;
constexpr size_t kConsoleLineLimit = 4096;

LogFile* g_attached = nullptr;

// The machine's log; before one is attached, one that goes nowhere but standard error.
LogFile& state() {
    static LogFile unattached;
    return g_attached ? *g_attached : unattached;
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
    // terminal. Made as the umask allows (0666 less it), so that the nodes of one group
    // share it.
    state().fd = ::open(state().path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
    return state().fd >= 0;
}

void emit(std::string_view data) {
    LogFile& g = state();
    if (g.memory) {
        g.memoryLog += data;
        return;
    }
    if (g.waitsForNode) {
        if (g.waiting.size() + data.size() <= kWaitingLimit) g.waiting += data;
        return;
    }
    if (openLog() && writeAll(g.fd, data)) return;
    stderrio::write(data, g.stderrCaller);
}

// The console's open line, as a line of the log's own.
void endConsoleLine() {
    LogFile& g = state();
    if (g.consoleLine.empty()) return;
    std::string line = (g.stamp ? g.stamp(g.consoleLine) : g.consoleLine) + "\n";
    g.consoleLine.clear();
    emit(line);
}

bool sameFile(const struct stat& a, const struct stat& b) {
    if (S_ISCHR(a.st_mode) && S_ISCHR(b.st_mode)) return a.st_rdev == b.st_rdev;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether standard error leads to the caller of `line`.
bool leadsToCaller(const LineConfig& line) {
    switch (line.kind) {
    case LineConfig::Kind::Stdio: return stderrio::sameAs(STDIN_FILENO) || stderrio::sameAs(STDOUT_FILENO);
    case LineConfig::Kind::Socket: return stderrio::sameAs(line.fd);
    case LineConfig::Kind::Serial: {
        struct stat err, device;
        return ::fstat(STDERR_FILENO, &err) == 0 && ::stat(line.device.c_str(), &device) == 0 &&
               sameFile(err, device);
    }
    default: return false;
    }
}

bool stderrLeadsToACaller(const std::array<LineConfig, 4>& lines) {
    struct stat err;
    if (::fstat(STDERR_FILENO, &err) != 0) return true;  // no standard error: nowhere to write
    // A connection on the standard streams (inetd's, or a board's) is a caller's before any
    // line is made of it: a drop file read later may hand it over.
    if (S_ISSOCK(err.st_mode) && stderrio::isStdioConnection()) return true;
    for (const LineConfig& line : lines)
        if (leadsToCaller(line)) return true;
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

// The log's name once the node is known: %n the node's number, %% a percent sign.
std::string nameFor(const std::string& pattern, int node) {
    std::string out;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '%' && i + 1 < pattern.size() && (pattern[i + 1] == 'n' || pattern[i + 1] == '%')) {
            out += pattern[++i] == 'n' ? std::to_string(node) : "%";
        } else {
            out += pattern[i];
        }
    }
    return out;
}

// The node has come (or never will): the log gets its name, and what waited goes there.
void settleName(int node) {
    LogFile& g = state();
    if (!g.waitsForNode) return;
    g.waitsForNode = false;
    g.path = nameFor(g.pattern, node);
    std::string waiting = std::move(g.waiting);
    g.waiting.clear();
    if (!waiting.empty()) emit(waiting);
}

}  // namespace

bool namesNode(const std::string& pattern) {
    for (size_t i = 0; i + 1 < pattern.size(); ++i) {
        if (pattern[i] != '%') continue;
        if (pattern[i + 1] == 'n') return true;
        if (pattern[i + 1] == '%') ++i;
    }
    return false;
}

std::string pathForNode(const std::string& pattern, int node) { return nameFor(pattern, node); }

void appendWithoutMachine(const std::string& path, std::string_view text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
    if (fd < 0) return;
    const time_t now = ::time(nullptr);
    struct tm local {};
    ::localtime_r(&now, &local);
    char head[64];
    std::snprintf(head, sizeof head, "%04d-%02d-%02d %02d:%02d:%02d zqn21[%ld]: ", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, long(::getpid()));
    const std::string line = head + std::string(text) + "\n";
    (void)!::write(fd, line.data(), line.size());
    ::close(fd);
}

void attach(LogFile* file) { g_attached = file; }

void install(const LogSettings& settings) {
    LogFile& g = state();
    g.memory = settings.memory;
    g.stamp = settings.stamp;
    g.pattern = absolute(settings.file);
    g.waitsForNode = !g.memory && namesNode(g.pattern);
    g.path = g.waitsForNode ? std::string() : nameFor(g.pattern, 0);
    g.stderrCaller = stderrLeadsToACaller(settings.lines);
}

void setNode(int node) {
    if (node < 0) node = 0;
    settleName(node);
}

void finish() {
    endConsoleLine();
    settleName(0);  // a run that never learnt its node (a sysop's command, an early failure)
}

void writeText(std::string_view utf8) {
    // Console text becomes lines of the log's own, each stamped and escaped: what the
    // console wrote can start no line of its own and carry no control character.
    LogFile& g = state();
    for (char c : utf8) {
        if (c == '\n') {
            if (!g.consoleLine.empty() && g.consoleLine.back() == '\r') g.consoleLine.pop_back();
            endConsoleLine();  // a blank line says nothing
            continue;
        }
        g.consoleLine += c;
        if (g.consoleLine.size() >= kConsoleLineLimit) endConsoleLine();
    }
}

void writeLine(std::string_view utf8) {
    endConsoleLine();  // console text that ended in mid-line stands on its own line
    std::string data;
    data.reserve(utf8.size() + 1);
    data += utf8;
    data += '\n';
    emit(data);
}

const std::string& path() { return state().path.empty() ? state().pattern : state().path; }

bool stderrIsCallersLine() { return state().stderrCaller; }

void noteLine(const LineConfig& line) {
    if (leadsToCaller(line)) state().stderrCaller = true;
}

void writeStandardError(std::string_view utf8) {
    if (state().memory)
        state().memoryErrors += utf8;
    else
        stderrio::write(utf8, state().stderrCaller);
}

std::string& scriptedLog() { return state().memoryLog; }
std::string& scriptedErrors() { return state().memoryErrors; }

}  // namespace host::logfile
