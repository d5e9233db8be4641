// The built-in telnet server for one caller, for playing without a board. It listens from
// boot, so that a caller can connect early; the door takes the caller when it opens the
// port (raises DTR), as a modem answers a ring. After the one caller no other is taken.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/fd_io.h"
#include "host/fd_line.h"

namespace host {
namespace {

class TelnetServerLine final : public FdLine {
public:
    explicit TelnetServerLine(const LineConfig& config, LineHost& host) : FdLine(config, host) { listenOn(config.address, config.port); }
    ~TelnetServerLine() override { stopListening(); }

    void close() override {
        FdLine::close();
        stopListening();
    }
    int listeningPort() const override {
        sockaddr_storage where{};
        socklen_t length = sizeof where;
        if (listen_ < 0 || ::getsockname(listen_, reinterpret_cast<sockaddr*>(&where), &length) != 0) return 0;
        if (where.ss_family == AF_INET) return ntohs(reinterpret_cast<sockaddr_in*>(&where)->sin_port);
        return ntohs(reinterpret_cast<sockaddr_in6*>(&where)->sin6_port);
    }

protected:
    // The listening socket while the door waits for its caller.
    void descriptors(std::vector<int>& fds) const override {
        if (fd() >= 0) FdLine::descriptors(fds);
        else if (answering() && listen_ >= 0) fds.push_back(listen_);
    }
    bool startAnswering() override { return listen_ >= 0; }
    bool acceptCaller(int ms) override {
        if (listen_ < 0) return false;
        if (ms > 0) {
            pollfd p{listen_, POLLIN, 0};
            ::poll(&p, 1, ms);
        }
        int fd = ::accept4(listen_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return false;
        hold(fd, Ownership::Owned);
        stopListening();  // one caller
        return true;
    }

private:
    void listenOn(const std::string& address, int port) {
        sockaddr_storage where;
        socklen_t length = 0;
        if (!fdio::socketAddress(address, port, where, length)) {
            setProblem("\"" + address + "\" is not an address to listen on");
            return;
        }
        int fd = ::socket(where.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        int on = 1;
        if (fd >= 0) ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&where), length) != 0 || ::listen(fd, 1) != 0) {
            setProblem("cannot listen on " + address + " port " + std::to_string(port) + ": " + std::strerror(errno));
            if (fd >= 0) ::close(fd);
            return;
        }
        listen_ = fd;
    }
    void stopListening() {
        if (listen_ >= 0) ::close(listen_);
        listen_ = -1;
    }

    int listen_ = -1;
};

}  // namespace

std::unique_ptr<Line> makeTelnetServerLine(const LineConfig& config, LineHost& host) {
    return std::make_unique<TelnetServerLine>(config, host);
}

}  // namespace host
