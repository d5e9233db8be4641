// A connected stream socket handed over by the board by its descriptor number (TCP or
// Unix-domain).
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include "host/fd_io.h"
#include "host/line.h"

namespace host {
namespace {

class SocketLine final : public Line {
public:
    explicit SocketLine(const LineConfig& config, LineHost& host) : Line(config, host), fd_(config.fd), socket_(fdio::isSocket(config.fd)) {
        if (!socket_) {
            flags_ = fdio::makeNonBlocking(fd_);  // a pipe or terminal handed over instead
            takeTerminal();
        }
        watchInput(fd_);
        markConnected();
    }
    ~SocketLine() override {
        watchInput(-1);
        if (fd_ < 0) return;
        giveTerminalBack();
        fdio::restoreFlags(fd_, flags_);
        ::close(fd_);
    }

protected:
    Io readRaw(uint8_t* buffer, size_t size, size_t& count) override {
        return fdio::read(fd_, socket_, buffer, size, count);
    }
    Io writeRaw(const uint8_t* data, size_t size, size_t& count) override {
        return fdio::write(fd_, socket_, data, size, count);
    }
    int outputDescriptor() const override { return fd_; }
    void descriptors(std::vector<int>& fds) const override {
        if (fd_ >= 0) fds.push_back(fd_);
    }
    void disconnect() override {
        watchInput(-1);
        if (fd_ < 0) return;
        if (socket_) ::shutdown(fd_, SHUT_RDWR);
        giveTerminalBack();
        fdio::restoreFlags(fd_, flags_);
        ::close(fd_);
        fd_ = -1;
    }

private:
    // A terminal handed over is a caller's line as on standard streams: raw (no echo, no
    // line editing, no signal keys, no CR/LF mapping), so that every byte of the caller's
    // reaches the door as it was sent, and given back as it was found.
    void takeTerminal() {
        if (!::isatty(fd_) || ::tcgetattr(fd_, &mode_) != 0) return;
        termios t = mode_;
        ::cfmakeraw(&t);
        t.c_cc[VMIN] = 1;
        t.c_cc[VTIME] = 0;
        raw_ = ::tcsetattr(fd_, TCSANOW, &t) == 0;
    }
    void giveTerminalBack() {
        if (raw_) ::tcsetattr(fd_, TCSANOW, &mode_);
        raw_ = false;
    }

    int fd_;
    bool socket_;
    int flags_ = -1;
    termios mode_{};
    bool raw_ = false;
};

}  // namespace

std::unique_ptr<Line> makeSocketLine(const LineConfig& config, LineHost& host) { return std::make_unique<SocketLine>(config, host); }

}  // namespace host
