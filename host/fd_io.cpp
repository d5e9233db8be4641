// Descriptor reads and writes for the callers' lines.
#include "host/fd_io.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace host::fdio {
namespace {

LineIo outcome(ssize_t n, size_t& count, bool reading) {
    if (n > 0) {
        count = size_t(n);
        return LineIo::Done;
    }
    count = 0;
    if (n == 0) return reading ? LineIo::Lost : LineIo::Again;  // end of file
    switch (errno) {
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
    case EINTR:
        return LineIo::Again;
    default:  // EIO, ECONNRESET, EPIPE and the like: the caller is gone
        return LineIo::Lost;
    }
}

}  // namespace

LineIo read(int fd, bool socket, uint8_t* buffer, size_t size, size_t& count) {
    if (fd < 0) {
        count = 0;
        return LineIo::Lost;
    }
    ssize_t n = socket ? ::recv(fd, buffer, size, MSG_DONTWAIT) : ::read(fd, buffer, size);
    return outcome(n, count, true);
}

LineIo write(int fd, bool socket, const uint8_t* data, size_t size, size_t& count) {
    if (fd < 0) {
        count = 0;
        return LineIo::Lost;
    }
    ssize_t n = socket ? ::send(fd, data, size, MSG_DONTWAIT | MSG_NOSIGNAL) : ::write(fd, data, size);
    return outcome(n, count, false);
}

bool isSocket(int fd) {
    struct stat st;
    return ::fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

int makeNonBlocking(int fd) {
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || (flags & O_NONBLOCK)) return -1;
    return ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0 ? flags : -1;
}

void restoreFlags(int fd, int flags) {
    if (fd >= 0 && flags >= 0) ::fcntl(fd, F_SETFL, flags);
}

bool socketAddress(const std::string& address, int port, sockaddr_storage& where, socklen_t& length) {
    where = sockaddr_storage{};
    auto* v4 = reinterpret_cast<sockaddr_in*>(&where);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&where);
    if (inet_pton(AF_INET, address.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(uint16_t(port));
        length = sizeof *v4;
        return true;
    }
    if (inet_pton(AF_INET6, address.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(uint16_t(port));
        length = sizeof *v6;
        return true;
    }
    return false;
}

}  // namespace host::fdio
