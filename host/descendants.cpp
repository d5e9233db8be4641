// Descendants from the process table: each process's parent, read in /proc.
#include "host/descendants.h"

#include <dirent.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>

namespace host::descendants {
namespace {

constexpr int kStepMs = 10;
constexpr int kKillRounds = 200;  // a descendant that forks as fast as it is killed

bool g_adopted = false;

// The parent of process `pid`, or -1 when it has gone.
pid_t parentOf(pid_t pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", int(pid));
    std::FILE* f = std::fopen(path, "re");
    if (!f) return -1;
    char text[512];
    const size_t n = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    text[n] = '\0';
    // "pid (name) state ppid ...": the name may hold blanks and parentheses; the last ")" ends it.
    const char* close = nullptr;
    for (const char* p = text; *p; ++p)
        if (*p == ')') close = p;
    int parent = -1;
    char state = 0;
    if (!close || std::sscanf(close + 1, " %c %d", &state, &parent) != 2) return -1;
    return pid_t(parent);
}

void pause(int ms) {
    timespec t{ms / 1000, long(ms % 1000) * 1'000'000};
    nanosleep(&t, nullptr);
}

void reap(pid_t watched, int* status) {
    for (;;) {
        int s = 0;
        const pid_t r = ::waitpid(-1, &s, WNOHANG);
        if (r <= 0) return;
        if (r == watched && status) *status = s;
    }
}

}  // namespace

void adopt() {
    if (g_adopted) return;
    g_adopted = ::prctl(PR_SET_CHILD_SUBREAPER, 1L, 0L, 0L, 0L) == 0;
}

bool adopted() { return g_adopted; }

std::vector<pid_t> list() {
    std::map<pid_t, pid_t> parents;
    if (DIR* d = ::opendir("/proc")) {
        while (dirent* e = ::readdir(d)) {
            char* end = nullptr;
            const long pid = std::strtol(e->d_name, &end, 10);
            if (end == e->d_name || *end != '\0' || pid <= 0) continue;
            const pid_t parent = parentOf(pid_t(pid));
            if (parent > 0) parents[pid_t(pid)] = parent;
        }
        ::closedir(d);
    }
    const pid_t self = ::getpid();
    std::vector<pid_t> found;
    for (const auto& [pid, parent] : parents) {
        // Up the chain of parents until this process, the root, or a loop of bad readings.
        pid_t at = parent;
        for (int depth = 0; at > 1 && at != self && depth < 4096; ++depth) {
            auto it = parents.find(at);
            at = it == parents.end() ? -1 : it->second;
        }
        if (at == self) found.push_back(pid);
    }
    return found;
}

void end(int graceMs, pid_t watched, int* status) {
    std::vector<pid_t> left = list();
    // Each by its own number: a process group may hold others (a job may join any group of
    // the session, the sysop's own login shell's among them).
    for (pid_t p : left) {
        ::kill(p, SIGHUP);
        ::kill(p, SIGCONT);  // a stopped job would not see it
    }
    for (int waited = 0; !left.empty() && waited < graceMs; waited += kStepMs) {
        pause(kStepMs);
        reap(watched, status);
        left = list();
    }
    for (int round = 0; !left.empty() && round < kKillRounds; ++round) {
        for (pid_t p : left) ::kill(p, SIGKILL);
        pause(round == 0 ? 1 : kStepMs);
        reap(watched, status);
        left = list();
    }
    reap(watched, status);
}

void reapEnded() {
    if (g_adopted) reap(-1, nullptr);
}

}  // namespace host::descendants
