// The caller's line on a TCP port that the board listens on for its door: the board bridges
// the caller's connection to it. The door connects when it opens the port (raises DTR), as
// a modem dials, and tries again for a few seconds while the board is not listening yet;
// then the line says why it could not connect. The address is numeric (the configuration
// refuses names), so no step of this waits on a resolver.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/fd_io.h"
#include "host/fd_line.h"

namespace host {
namespace {

// How long the door keeps trying, and the pause between tries, in the machine's time.
constexpr int64_t kTryingMicros = 5'000'000;
constexpr int64_t kPauseMicros = 200'000;

class ConnectLine final : public FdLine {
public:
    explicit ConnectLine(const LineConfig& config, LineHost& host) : FdLine(config, host) {
        const bool v6 = config.address.find(':') != std::string::npos;
        where_ = (v6 ? "[" + config.address + "]" : config.address) + ":" + std::to_string(config.port);
    }
    ~ConnectLine() override { abandonTry(); }

protected:
    bool startAnswering() override {
        started_ = host_.nowMicros();
        nextTry_ = started_;
        return true;
    }
    // One step of connecting: a try is started when it is due, and a try under way is
    // looked at for up to `ms`. The socket becomes the line's once it is connected.
    bool acceptCaller(int ms) override {
        const int64_t now = host_.nowMicros();
        if (trying_ < 0) {
            if (now >= nextTry_ && !startTry()) return failed(now);
            if (trying_ < 0) return overdue(now);
        }
        pollfd p{trying_, POLLOUT, 0};
        if (::poll(&p, 1, ms) == 0) return overdue(now);
        int error = 0;
        socklen_t length = sizeof error;
        if (::getsockopt(trying_, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
        if (error != 0) {
            reason_ = std::strerror(error);
            abandonTry();
            return failed(now);
        }
        int on = 1;
        ::setsockopt(trying_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        hold(trying_, Ownership::Owned);
        trying_ = -1;
        return true;
    }

private:
    // Starts a non-blocking connect; false when it failed at once (the reason is kept).
    bool startTry() {
        sockaddr_storage address;
        socklen_t length = 0;
        const LineConfig& c = lineConfig();
        if (!fdio::socketAddress(c.address, c.port, address, length)) {
            reason_ = "not an IP address";
            return false;
        }
        trying_ = ::socket(address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (trying_ < 0) {
            reason_ = std::strerror(errno);
            return false;
        }
        if (::connect(trying_, reinterpret_cast<sockaddr*>(&address), length) == 0 || errno == EINPROGRESS) return true;
        reason_ = std::strerror(errno);
        abandonTry();
        return false;
    }
    void abandonTry() {
        if (trying_ >= 0) ::close(trying_);
        trying_ = -1;
    }
    // A try failed: the next one after a pause, unless the time for trying is over.
    bool failed(int64_t now) {
        nextTry_ = now + kPauseMicros;
        if (now - started_ >= kTryingMicros) giveUp();
        return false;
    }
    // A try under way, or a pause between tries, past the time for trying ends it.
    bool overdue(int64_t now) {
        if (now - started_ >= kTryingMicros) giveUp();
        return false;
    }
    bool giveUp() {
        abandonTry();
        setProblem("cannot connect to " + where_ + ": " + (reason_.empty() ? "no answer" : reason_) +
                   " (tried for " + std::to_string(kTryingMicros / 1'000'000) + " seconds)");
        stopAnswering();
        return false;
    }

    std::string where_;
    std::string reason_;
    int trying_ = -1;  // the socket of a try under way
    int64_t started_ = 0, nextTry_ = 0;
};

}  // namespace

std::unique_ptr<Line> makeConnectLine(const LineConfig& config, LineHost& host) { return std::make_unique<ConnectLine>(config, host); }

}  // namespace host
