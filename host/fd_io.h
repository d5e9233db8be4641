#pragma once
// Non-blocking reads and writes on a line's descriptor, with the outcomes a line needs:
// bytes moved, nothing now, or the connection gone.
#include <cstddef>
#include <cstdint>
#include <string>

#include <sys/socket.h>

#include "host/line.h"

namespace host::fdio {

// `socket`: use recv/send (MSG_DONTWAIT, MSG_NOSIGNAL); otherwise read/write on a descriptor
// that is non-blocking.
LineIo read(int fd, bool socket, uint8_t* buffer, size_t size, size_t& count);
LineIo write(int fd, bool socket, const uint8_t* data, size_t size, size_t& count);

bool isSocket(int fd);
// The socket address of a numeric IPv4 or IPv6 `address` and `port`; false when the address
// is not numeric.
bool socketAddress(const std::string& address, int port, sockaddr_storage& where, socklen_t& length);
// Sets O_NONBLOCK; returns the flags it found, for restoring, or -1 when it changed nothing
// (already non-blocking, or no flags to be had): restoring what it found then could bring
// back a change that another holder of the same open file has undone (standard input and
// output on one terminal).
int makeNonBlocking(int fd);
void restoreFlags(int fd, int flags);

}  // namespace host::fdio
