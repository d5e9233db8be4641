// The line's input watch: a thread blocked in poll on the line's descriptor and an eventfd.
#include "pc/host/input_watch.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

#include "pc/service.h"

namespace pc::host {

InputWatch::InputWatch() : wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (wake_ >= 0) thread_ = std::thread([this] { run(); });
}

InputWatch::~InputWatch() {
    stop_ = true;
    wake();
    if (thread_.joinable()) thread_.join();
    if (wake_ >= 0) ::close(wake_);
}

void InputWatch::watch(int fd) {
    if (fd_.exchange(fd) == fd) return;
    // What is already waiting on a new descriptor is told at once. The line may close an
    // old one at once too: a poll under way holds its file, and an event on a number that is
    // no longer the watched one is not told.
    armed_ = fd >= 0;
    wake();
    if (fd >= 0) requestLook();  // at once: the thread may not have run by the next look
}

void InputWatch::rearm() {
    if (fd_ >= 0 && !armed_.exchange(true)) wake();
}

void InputWatch::wake() {
    if (wake_ < 0) return;
    const uint64_t one = 1;
    (void)!::write(wake_, &one, sizeof one);
}

void InputWatch::run() {
    while (!stop_) {
        const int fd = armed_ ? fd_.load() : -1;
        pollfd set[2] = {{wake_, POLLIN, 0}, {fd, POLLIN, 0}};
        ::poll(set, 2, -1);
        if (set[0].revents & POLLIN) {
            uint64_t count;
            (void)!::read(wake_, &count, sizeof count);
        }
        // Input, an end of file or an error: the line's next pump sees which. A descriptor
        // that is no longer open is not watched until the line names one again.
        if (fd >= 0 && fd == fd_ && (set[1].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL))) {
            armed_ = false;
            if (!(set[1].revents & POLLNVAL)) requestLook();
        }
    }
}

}  // namespace pc::host
