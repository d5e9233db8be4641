// The input watch's thread: poll on the watched descriptors and an eventfd.
#include "host/input_watch.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace host {

InputWatch::~InputWatch() {
    stop_ = true;
    wake();
    if (thread_.joinable()) thread_.join();
    if (wake_ >= 0) ::close(wake_);
}

InputWatch::Entry* InputWatch::find(const void* owner) {
    for (Entry& e : entries_)
        if (e.owner == owner) return &e;
    return nullptr;
}

void InputWatch::start() {
    if (thread_.joinable()) return;
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_ < 0) return;
    // The thread takes no signal: every one comes to the program's thread, whose sleep they end.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &old);
    thread_ = std::thread([this] { run(); });
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

void InputWatch::watch(const void* owner, int fd) {
    Entry* e = find(owner);
    if (!e) {
        if (fd < 0) return;
        e = find(nullptr);
        if (!e) return;  // more lines than a PC has ports: they are still pumped, only later
        e->owner = owner;
    }
    if (e->fd.exchange(fd) == fd) return;
    // The line may close an old descriptor at once: a poll under way holds its file, and an
    // event on a number that is no longer the watched one is not told.
    e->armed = fd >= 0;
    if (fd < 0) e->owner = nullptr;
    if (fd >= 0) {
        start();
        lookDue_.store(1, std::memory_order_relaxed);  // at once: the thread may not have run yet
    }
    wake();
}

void InputWatch::rearm(const void* owner) {
    Entry* e = find(owner);
    if (e && e->fd >= 0 && !e->armed.exchange(true)) wake();
}

void InputWatch::wake() {
    if (wake_ < 0) return;
    const uint64_t one = 1;
    (void)!::write(wake_, &one, sizeof one);
}

void InputWatch::run() {
    while (!stop_) {
        pollfd set[kEntries + 1];
        int fds[kEntries + 1];
        nfds_t n = 0;
        set[n++] = pollfd{wake_, POLLIN, 0};
        for (Entry& e : entries_) {
            const int fd = e.armed ? e.fd.load() : -1;
            if (fd < 0) continue;
            fds[n] = fd;
            set[n++] = pollfd{fd, POLLIN, 0};
        }
        ::poll(set, n, -1);
        if (set[0].revents & POLLIN) {
            uint64_t count;
            (void)!::read(wake_, &count, sizeof count);
        }
        // Input, an end of file or an error: the line's next pump sees which. A descriptor
        // that is no longer open is not watched until the line names one again.
        for (nfds_t i = 1; i < n; ++i) {
            if (!(set[i].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL))) continue;
            for (Entry& e : entries_) {
                if (e.fd != fds[i]) continue;
                e.armed = false;
                if (!(set[i].revents & POLLNVAL)) lookDue_.store(1, std::memory_order_relaxed);
            }
        }
    }
}

}  // namespace host
