// The caller on standard input and output, as boards start doors with redirected handles.
// A terminal there is put in raw mode (no echo, no line editing, no signal keys, no CR/LF
// mapping) and given back as it was.
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "host/fd_io.h"
#include "host/line.h"

namespace host {
namespace {

void makeRaw(termios& t) {
    t.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
    t.c_oflag &= ~tcflag_t(OPOST);
    t.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag &= ~tcflag_t(CSIZE | PARENB);
    t.c_cflag |= CS8;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
}

bool sameFile(int a, int b) {
    struct stat sa, sb;
    return ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino &&
           sa.st_rdev == sb.st_rdev;
}

// One descriptor's terminal mode and flags as found, given back on close.
struct Saved {
    int fd = -1;
    bool tty = false;
    termios mode{};
    int flags = -1;

    void take(int descriptor, bool socket, bool raw) {
        fd = descriptor;
        if (raw && ::isatty(fd) && ::tcgetattr(fd, &mode) == 0) {
            termios t = mode;
            makeRaw(t);
            tty = ::tcsetattr(fd, TCSANOW, &t) == 0;
        }
        if (!socket) flags = fdio::makeNonBlocking(fd);
    }
    void restore() {
        if (fd < 0) return;
        if (tty) ::tcsetattr(fd, TCSANOW, &mode);
        fdio::restoreFlags(fd, flags);
        fd = -1;
    }
};

class StdioLine final : public Line {
public:
    StdioLine(const LineConfig& config, LineHost& host, int inFd, int outFd)
        : Line(config, host), in_(inFd), out_(outFd), inSocket_(fdio::isSocket(inFd)), outSocket_(fdio::isSocket(outFd)) {
        savedIn_.take(in_, inSocket_, true);
        // The output's terminal needs its own raw mode only when it is another one.
        savedOut_.take(out_, outSocket_, !sameFile(in_, out_));
        watchInput(in_);
        markConnected();
    }
    ~StdioLine() override { restore(); }

    void close() override {
        Line::close();
        watchInput(-1);
        restore();
    }

protected:
    Io readRaw(uint8_t* buffer, size_t size, size_t& count) override {
        return fdio::read(in_, inSocket_, buffer, size, count);
    }
    Io writeRaw(const uint8_t* data, size_t size, size_t& count) override {
        return fdio::write(out_, outSocket_, data, size, count);
    }
    int outputDescriptor() const override { return out_; }
    void descriptors(std::vector<int>& fds) const override {
        if (in_ >= 0) fds.push_back(in_);
    }
    // Hanging up ends the streams: the terminal gets its mode back, and the descriptors
    // lead nowhere from then on (not closed, so that no later file takes their numbers).
    void disconnect() override {
        watchInput(-1);
        restore();
        int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        if (null < 0) return;
        if (in_ >= 0) ::dup2(null, in_);
        if (out_ >= 0) ::dup2(null, out_);
        ::close(null);
    }

private:
    void restore() {
        savedOut_.restore();
        savedIn_.restore();
    }

    int in_, out_;
    bool inSocket_, outSocket_;
    Saved savedIn_, savedOut_;
};

}  // namespace

std::unique_ptr<Line> makeStdioLine(const LineConfig& config, LineHost& host, int inFd, int outFd) {
    return std::make_unique<StdioLine>(config, host, inFd, outFd);
}

}  // namespace host
