// The descriptor under a caller's line: taken, read and written, and given back.
#include "host/fd_line.h"

#include <sys/socket.h>
#include <unistd.h>

#include "host/fd_io.h"

namespace host {

void rawTerminal(termios& t) {
    t.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
    t.c_oflag &= ~tcflag_t(OPOST);
    t.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag &= ~tcflag_t(CSIZE | PARENB);
    t.c_cflag |= CS8;
    // One byte is enough to complete a read and no timer runs, so a single key press comes through
    // at once.
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
}

void HeldFd::take(int fd, TerminalMode mode) {
    fd_ = fd;
    socket_ = fd >= 0 && fdio::isSocket(fd);
    if (fd < 0) return;
    // The mode is changed on a copy, so `found_` keeps what giveBack puts back. A descriptor that
    // is no terminal fails tcgetattr and skips this step.
    if (mode && ::tcgetattr(fd, &found_) == 0) {
        termios t = found_;
        mode(t);
        tty_ = ::tcsetattr(fd, TCSANOW, &t) == 0;
    }
    if (!socket_) flags_ = fdio::makeNonBlocking(fd);
}

// Ends by assigning a fresh HeldFd, which sets the descriptor to -1, so a second call returns at
// once.
void HeldFd::giveBack() {
    if (fd_ < 0) return;
    if (tty_) ::tcsetattr(fd_, TCSANOW, &found_);
    fdio::restoreFlags(fd_, flags_);
    *this = HeldFd{};
}

LineIo HeldFd::read(uint8_t* buffer, size_t size, size_t& count) const {
    return fdio::read(fd_, socket_, buffer, size, count);
}

LineIo HeldFd::write(const uint8_t* data, size_t size, size_t& count) const {
    return fdio::write(fd_, socket_, data, size, count);
}

void FdLine::close() {
    Line::close();
    letGo();
}

void FdLine::hold(int fd, Ownership ownership, TerminalMode mode) {
    held_.take(fd, mode);
    ownership_ = ownership;
    watchInput(fd);
}

void FdLine::letGo() {
    watchInput(-1);
    // Read before giveBack, which sets it to -1. A second letGo, as when the destructor runs after
    // close, finds -1 here and closes nothing.
    const int fd = held_.fd();
    held_.giveBack();
    if (fd >= 0 && ownership_ == Ownership::Owned) ::close(fd);
}

void FdLine::descriptors(std::vector<int>& fds) const {
    if (held_.fd() >= 0) fds.push_back(held_.fd());
}

void FdLine::disconnect() {
    // The shutdown comes first, since letGo forgets the descriptor and closes it.
    if (ownership_ == Ownership::Owned && held_.socket() && held_.fd() >= 0) ::shutdown(held_.fd(), SHUT_RDWR);
    letGo();
}

}  // namespace host
