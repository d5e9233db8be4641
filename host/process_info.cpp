// The process and host facts behind the in-use flag, from the host's process table.
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "host/process_info.h"

namespace host::process {
namespace {

// The program file a process runs, or empty with errno set. A file replaced since the
// process started (an upgrade while a node plays) is still the same program.
std::string programOf(const std::string& proc) {
    char target[PATH_MAX];
    ssize_t n = ::readlink((proc + "/exe").c_str(), target, sizeof target - 1);
    if (n < 0) return {};
    std::string path(target, size_t(n));
    const std::string deleted = " (deleted)";
    if (path.size() > deleted.size() && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
        path.resize(path.size() - deleted.size());
    return path;
}

std::string baseName(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Asked for each log line: kept, and forgotten in a forked child, which is another process.
pid_t g_processId = 0;
void forgetProcessId() { g_processId = 0; }

}  // namespace

long processId() {
    if (g_processId == 0) {
        static const int registered = ::pthread_atfork(nullptr, nullptr, forgetProcessId);
        (void)registered;
        g_processId = ::getpid();
    }
    return long(g_processId);
}

std::string hostName() {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0) return {};
    return name;
}

ProcessState processState(long pid) {
    if (pid <= 0 || pid > INT_MAX || pid == processId()) return ProcessState::Gone;
    if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH) return ProcessState::Gone;
    errno = 0;
    const std::string theirs = programOf("/proc/" + std::to_string(pid));
    if (theirs.empty()) {
        // A process that has ended but not been reaped has no program any more.
        return errno == ENOENT ? ProcessState::Gone : ProcessState::Unknown;
    }
    const std::string ours = programOf("/proc/self");
    if (ours.empty()) return ProcessState::Unknown;
    // The same program file, or a copy of it under the same name in another directory.
    return theirs == ours || baseName(theirs) == baseName(ours) ? ProcessState::Running : ProcessState::Gone;
}

}  // namespace host::process
