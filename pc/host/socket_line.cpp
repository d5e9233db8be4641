// A connected stream socket handed over by the board by its descriptor number (TCP or
// Unix-domain).
#include <sys/socket.h>
#include <unistd.h>

#include "pc/host/fd_io.h"
#include "pc/host/line.h"

namespace pc::host {
namespace {

// Carries a caller's bytes over a descriptor that is already open, so the line counts as connected
// from construction. One socket test there decides whether flags are changed. Disconnecting and
// destruction both close the descriptor, but only disconnecting shuts a socket down first.
class SocketLine final : public Line {
public:
    explicit SocketLine(const LineConfig& config) : Line(config), fd_(config.fd), socket_(fdio::isSocket(config.fd)) {
        if (!socket_) flags_ = fdio::makeNonBlocking(fd_);  // a pipe or terminal handed over instead
        markConnected();
    }
    ~SocketLine() override {
        if (fd_ < 0) return;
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
    void descriptors(std::vector<int>& fds) const override {
        if (fd_ >= 0) fds.push_back(fd_);
    }
    void disconnect() override {
        if (fd_ < 0) return;
        // Ends the connection for every process sharing the socket; close alone would leave it up
        // while another copy is open.
        if (socket_) ::shutdown(fd_, SHUT_RDWR);
        fdio::restoreFlags(fd_, flags_);
        ::close(fd_);
        // Keeps the destructor from closing a number the system may have reused.
        fd_ = -1;
    }

private:
    int fd_;
    bool socket_;
    // Stays -1 for a socket, whose flags the constructor leaves alone.
    int flags_ = -1;
};

}  // namespace

std::unique_ptr<Line> makeSocketLine(const LineConfig& config) { return std::make_unique<SocketLine>(config); }

}  // namespace pc::host
