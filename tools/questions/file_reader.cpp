/*
 * Opens and reads files that must be regular and within a byte limit, and words each failure in
 * `why`. Type and size are checked on the open descriptor, so they describe the very file that is
 * then read. A descriptor from OpenRegular belongs to its caller, as ReadRegular shows by closing
 * it.
 */
#include "tools/questions/file_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zqn::questions {

int OpenRegular(const std::string& path, uint64_t limit, std::string& why) {
    // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer; it is cleared once the
    // file is known to be regular.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        why = std::string("cannot be read: ") + std::strerror(errno);
        return -1;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        why = std::string("cannot be read: ") + std::strerror(errno);
        ::close(fd);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        why = S_ISDIR(st.st_mode) ? "a directory, not a file" : "not a regular file";
        ::close(fd);
        return -1;
    }
    if (uint64_t(st.st_size) > limit) {
        why = "larger than " + Megabytes(limit) + ", which the door does not read";
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

bool ReadRegular(const std::string& path, uint64_t limit, std::string& bytes, std::string& why) {
    const int fd = OpenRegular(path, limit, why);
    if (fd < 0) return false;
    bytes.clear();
    char buffer[65536];
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            // A signal interrupted the read before any data came, so it is simply repeated.
            if (errno == EINTR) continue;
            why = std::string("cannot be read: ") + std::strerror(errno);
            ok = false;
            break;
        }
        if (n == 0) break;
        bytes.append(buffer, size_t(n));
        if (bytes.size() > limit) {  // grown since it was looked at
            why = "larger than " + Megabytes(limit) + ", which the door does not read";
            ok = false;
            break;
        }
    }
    ::close(fd);
    return ok;
}

// Whole megabytes, rounded down: 1572864 bytes give "1 MB".
std::string Megabytes(uint64_t bytes) { return std::to_string(bytes / (1024 * 1024)) + " MB"; }

}  // namespace zqn::questions
