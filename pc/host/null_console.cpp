// No sysop terminal: no screen, no keys. Console text goes to the log file, never to the
// standard streams (which may be the caller's line).
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "pc/host/console.h"
#include "pc/host/cp437.h"

namespace pc::host {
namespace {

class NullConsole : public Console {
public:
    explicit NullConsole(const std::string& logFile) {
        if (logFile.empty()) return;
        // The program may change directory later; the log stays where it was named.
        if (logFile[0] == '/') {
            path_ = logFile;
        } else if (char* cwd = ::getcwd(nullptr, 0)) {
            path_ = std::string(cwd) + "/" + logFile;
            ::free(cwd);
        } else {
            path_ = logFile;
        }
    }
    ~NullConsole() override {
        if (fd_ >= 0) ::close(fd_);
    }

    void pollDescriptors(std::vector<int>&) const override {}
    void pump() override {}
    bool canAnswer() const override { return false; }
    void start() override {}
    void refresh() override {}
    void stop() override {}
    void suspend() override {}
    void resume() override {}
    bool shown() const override { return false; }
    bool inputEnded() const override { return true; }
    int readByte() override { return -1; }
    int terminalFd() const override { return -1; }

    void writeText(const char* text, size_t length, bool) override {
        if (path_.empty() || length == 0) return;
        if (fd_ < 0) {
            // Without waiting: a FIFO in the log's place must not hold the door.
            fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0644);
            if (fd_ >= 0) ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
        }
        if (fd_ < 0) return;
        std::string utf8 = cp437::toUtf8(std::string_view(text, length), cp437::Controls::Pass);
        const char* p = utf8.data();
        size_t left = utf8.size();
        while (left > 0) {
            ssize_t n = ::write(fd_, p, left);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;
            p += n;
            left -= size_t(n);
        }
    }

private:
    std::string path_;
    int fd_ = -1;
};

}  // namespace

std::unique_ptr<Console> makeNullConsole(const std::string& logFile) {
    return std::make_unique<NullConsole>(logFile);
}

}  // namespace pc::host
