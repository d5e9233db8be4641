// The caller on standard input and output, as boards start doors with redirected handles.
// A terminal there is put in raw mode and given back as it was. The line reads the input
// descriptor and writes the output one; neither is ever closed.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/fd_line.h"

namespace host {
namespace {

bool sameFile(int a, int b) {
    struct stat sa, sb;
    return ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino &&
           sa.st_rdev == sb.st_rdev;
}

class StdioLine final : public FdLine {
public:
    StdioLine(const LineConfig& config, LineHost& host, int inFd, int outFd) : FdLine(config, host) {
        hold(inFd, Ownership::Borrowed, rawTerminal);
        // The output's terminal needs its own raw mode only when it is another one.
        out_.take(outFd, sameFile(inFd, outFd) ? nullptr : rawTerminal);
        markConnected();
    }
    ~StdioLine() override { out_.giveBack(); }

    void close() override {
        FdLine::close();
        out_.giveBack();
    }

protected:
    Io writeRaw(const uint8_t* data, size_t size, size_t& count) override { return out_.write(data, size, count); }
    int outputDescriptor() const override { return out_.fd(); }
    // Hanging up ends the streams: the terminal gets its mode back, and the descriptors
    // lead nowhere from then on (not closed, so that no later file takes their numbers).
    void disconnect() override {
        const int in = fd(), out = out_.fd();
        letGo();
        out_.giveBack();
        int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        if (null < 0) return;
        if (in >= 0) ::dup2(null, in);
        if (out >= 0) ::dup2(null, out);
        ::close(null);
    }

private:
    HeldFd out_;
};

}  // namespace

std::unique_ptr<Line> makeStdioLine(const LineConfig& config, LineHost& host, int inFd, int outFd) {
    return std::make_unique<StdioLine>(config, host, inFd, outFd);
}

}  // namespace host
