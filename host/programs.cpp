// Host programs and the host's shell, started and waited for. Arguments are passed as they
// are, never through a shell's command line.
#include "host/programs.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "host/descendants.h"
#include "host/hostfs.h"

extern char** environ;

namespace host::programs {
namespace {

int statusOf(int waitStatus) {
    if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
    if (WIFSIGNALED(waitStatus)) return 128 + WTERMSIG(waitStatus);
    return 255;
}

int waitFor(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return 255;
    }
    return statusOf(status);
}

// Waits for the command interpreter in process group `pid`. A hang-up signal (the board is
// ending the session) ends it as a terminal's hang-up would, and with it every process it
// started, its jobs in their own process groups included (they are the program's adopted
// descendants): SIGHUP, then SIGKILL for whatever is still there a few seconds later, so
// that the door ends before the board's own SIGKILL and its clean-up runs.
int waitForShell(pid_t pid, const std::function<bool()>& hungUp, int graceMs) {
    int status = 0;
    // The signals come without SA_RESTART: a wait is interrupted by each.
    while (!hungUp()) {
        if (::waitpid(pid, &status, 0) == pid) {
            descendants::reapEnded();  // jobs that ended after their parent
            return statusOf(status);
        }
        if (errno != EINTR) return 255;
    }
    status = W_EXITCODE(0, SIGHUP);
    descendants::end(graceMs, pid, &status);
    return statusOf(status);
}

bool isExecutableFile(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// An executable named `name` (any letter case, the exact one preferred) in `directory`.
std::string findIn(const std::string& directory, const std::string& name) {
    std::string exact = directory + "/" + name;
    if (isExecutableFile(exact)) return exact;
    DIR* d = ::opendir(directory.c_str());
    if (!d) return {};
    std::string found;
    while (dirent* e = ::readdir(d)) {
        if (::strcasecmp(e->d_name, name.c_str()) != 0) continue;
        std::string candidate = directory + "/" + e->d_name;
        if (isExecutableFile(candidate) && (found.empty() || candidate < found)) found = candidate;
    }
    ::closedir(d);
    return found;
}

// The current directory first, then each directory of the PATH (an empty entry is the
// current directory). A name with a directory part is taken as it stands.
}  // namespace

std::string findProgram(const std::string& name) {
    if (name.find_first_of("\\/:") != std::string::npos) {
        std::string path = fs::resolve(name);
        return isExecutableFile(path) ? path : std::string();
    }
    std::string found = findIn(".", name);
    if (!found.empty()) return found;
    const char* path = std::getenv("PATH");
    std::string list = path ? path : "";
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(':', start);
        if (end == std::string::npos) end = list.size();
        std::string directory = list.substr(start, end - start);
        found = findIn(directory.empty() ? "." : directory, name);
        if (!found.empty()) return found;
        start = end + 1;
    }
    return {};
}

namespace {

std::vector<char*> argumentVector(std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return argv;
}

}  // namespace

int runProgram(const std::string& path, std::vector<std::string> args, const Output& output) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &all);  // SIGPIPE is ignored here, not there
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    std::vector<char*> argv = argumentVector(args);
    pid_t pid = -1;
    int error = ::posix_spawn(&pid, path.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(out[1]);
    if (error != 0) {
        ::close(out[0]);
        errno = error;
        return -1;
    }
    char buffer[4096];
    for (;;) {
        ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n > 0) {
            output(buffer, size_t(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    ::close(out[0]);
    return waitFor(pid);
}

namespace {

// Restores `group` as the terminal's foreground; we may be in the background meanwhile.
void takeForeground(int fd, pid_t group) {
    if (group <= 0) return;
    sigset_t ttou, old;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    sigprocmask(SIG_BLOCK, &ttou, &old);
    ::tcsetpgrp(fd, group);
    sigprocmask(SIG_SETMASK, &old, nullptr);
}

}  // namespace

int runShell(int fd, const std::function<bool()>& hungUp, int graceMs, const std::function<void(bool)>& terminalGiven) {
    if (fd < 0) {
        errno = ENOENT;
        return -1;
    }
    const char* shell = std::getenv("SHELL");
    if (!shell || !*shell || !isExecutableFile(shell)) shell = "/bin/sh";
    const char* name = std::strrchr(shell, '/');
    name = name ? name + 1 : shell;
    pid_t foreground = ::tcgetpgrp(fd);
    // Every process the shell starts stays the program's to end, whatever becomes of its
    // parent.
    descendants::adopt();

    terminalGiven(true);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::setpgid(0, 0);
        ::signal(SIGTTOU, SIG_IGN);
        ::tcsetpgrp(fd, ::getpid());
        for (int sig : {SIGTTOU, SIGTTIN, SIGTSTP, SIGINT, SIGQUIT, SIGPIPE, SIGHUP, SIGTERM, SIGCHLD})
            ::signal(sig, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        ::dup2(fd, 0);
        ::dup2(fd, 1);
        ::dup2(fd, 2);
        ::close_range(3, ~0U, 0);
        ::execl(shell, name, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int saved = errno;
    int status = -1;
    if (pid > 0) {
        ::setpgid(pid, pid);  // either side may come first
        status = waitForShell(pid, hungUp, graceMs);
        takeForeground(fd, foreground);
    }
    terminalGiven(false);
    if (pid < 0) errno = saved;
    return status;
}


}  // namespace host::programs
