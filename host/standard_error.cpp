// Standard error without blocking and never to a caller.
#include "host/standard_error.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace host::stderrio {
namespace {

bool same(const struct stat& a, const struct stat& b) {
    if (S_ISCHR(a.st_mode) && S_ISCHR(b.st_mode)) return a.st_rdev == b.st_rdev;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// One write that takes what fits; a line is short, so a pipe takes it whole or not at all.
void writeOnce(int fd, std::string_view text) {
    for (;;) {
        ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        return;
    }
}

}  // namespace

bool sameAs(int fd) {
    struct stat err, other;
    return fd >= 0 && ::fstat(STDERR_FILENO, &err) == 0 && ::fstat(fd, &other) == 0 && same(err, other);
}

bool isStdioConnection() {
    struct stat err;
    return ::fstat(STDERR_FILENO, &err) == 0 && S_ISSOCK(err.st_mode) &&
           (sameAs(STDIN_FILENO) || sameAs(STDOUT_FILENO));
}

void write(std::string_view text, bool caller) {
    if (text.empty() || caller || isStdioConnection()) return;
    struct stat err;
    if (::fstat(STDERR_FILENO, &err) != 0) return;  // no standard error at all
    if (S_ISSOCK(err.st_mode)) {
        // The journal's socket, say: a send of its own that does not wait.
        while (::send(STDERR_FILENO, text.data(), text.size(), MSG_DONTWAIT | MSG_NOSIGNAL) < 0 && errno == EINTR) {
        }
        return;
    }
    if (S_ISREG(err.st_mode) || S_ISBLK(err.st_mode)) {
        writeOnce(STDERR_FILENO, text);  // a file takes what it is given
        return;
    }
    // A pipe, FIFO or terminal: O_NONBLOCK on descriptor 2 would change the board's open
    // file too, so the same pipe or terminal is opened anew, for this write alone.
    int fd = ::open("/proc/self/fd/2", O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) {
        writeOnce(fd, text);
        ::close(fd);
        return;
    }
    // No way to open it anew (no /proc, or a pipe of another user's): written only when it
    // has room now, and a pipe then takes a short line whole.
    if (errno == ENXIO) return;  // a FIFO that nobody reads
    pollfd p{STDERR_FILENO, POLLOUT, 0};
    if (text.size() <= PIPE_BUF && ::poll(&p, 1, 0) == 1 && (p.revents & POLLOUT)) writeOnce(STDERR_FILENO, text);
}

}  // namespace host::stderrio
