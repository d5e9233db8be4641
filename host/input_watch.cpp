// The input watch's thread: epoll_wait on the watched descriptors, each watched one-shot, and
// an eventfd that ends it.
#include "host/input_watch.h"

#include <pthread.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace host {
namespace {

constexpr uint64_t kWakeKey = ~uint64_t(0);

uint64_t keyOf(size_t index, uint32_t generation) { return (uint64_t(generation) << 8) | index; }

}  // namespace

InputWatch::~InputWatch() {
    stop_ = true;
    wake();
    if (thread_.joinable()) thread_.join();
    if (wake_ >= 0) ::close(wake_);
    if (epoll_ >= 0) ::close(epoll_);
}

InputWatch::Entry* InputWatch::find(const void* owner) {
    for (Entry& e : entries_)
        if (e.owner == owner) return &e;
    return nullptr;
}

void InputWatch::start() {
    if (thread_.joinable()) return;
    epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    epoll_event wakeEvent{};
    wakeEvent.events = EPOLLIN;
    wakeEvent.data.u64 = kWakeKey;
    if (epoll_ < 0 || wake_ < 0 || ::epoll_ctl(epoll_, EPOLL_CTL_ADD, wake_, &wakeEvent) != 0) {
        if (wake_ >= 0) ::close(wake_);
        if (epoll_ >= 0) ::close(epoll_);
        wake_ = epoll_ = -1;
        return;  // no watch: the lines are still pumped at the idle sleeps
    }
    // The thread takes no signal: every one comes to the program's thread, whose sleep they end.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &old);
    thread_ = std::thread([this] { run(); });
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

void InputWatch::arm(size_t index, int fd, int operation) {
    if (epoll_ < 0) return;
    epoll_event event{};
    event.events = EPOLLIN | EPOLLONESHOT;
    event.data.u64 = keyOf(index, entries_[index].generation.load());
    if (::epoll_ctl(epoll_, operation, fd, &event) != 0 && operation == EPOLL_CTL_ADD)
        ::epoll_ctl(epoll_, EPOLL_CTL_MOD, fd, &event);  // the number was watched before
}

void InputWatch::watch(const void* owner, int fd) {
    Entry* e = find(owner);
    if (!e) {
        if (fd < 0) return;
        e = find(nullptr);
        if (!e) return;  // more lines than a PC has ports: they are still pumped, only later
        e->owner = owner;
    }
    const int old = e->fd.exchange(fd);
    if (old == fd) return;
    const size_t index = size_t(e - entries_.data());
    // The old descriptor leaves the watch now, while still open; should an event of it still
    // come, its generation is not the entry's any more.
    if (old >= 0 && epoll_ >= 0) ::epoll_ctl(epoll_, EPOLL_CTL_DEL, old, nullptr);
    e->generation.fetch_add(1);
    e->armed = fd >= 0;
    if (fd < 0) e->owner = nullptr;
    if (fd >= 0) {
        start();
        arm(index, fd, EPOLL_CTL_ADD);
        lookDue_.store(1, std::memory_order_relaxed);  // at once: what is waiting already
    }
}

void InputWatch::rearm(const void* owner) {
    Entry* e = find(owner);
    if (!e) return;
    const int fd = e->fd.load();
    if (fd >= 0 && !e->armed.exchange(true)) arm(size_t(e - entries_.data()), fd, EPOLL_CTL_MOD);
}

void InputWatch::wake() {
    if (wake_ < 0) return;
    const uint64_t one = 1;
    (void)!::write(wake_, &one, sizeof one);
}

void InputWatch::run() {
    while (!stop_) {
        epoll_event events[kEntries + 1];
        const int n = ::epoll_wait(epoll_, events, kEntries + 1, -1);
        // Input, an end of file or an error: the line's next pump sees which. The event's
        // watch is spent until the line re-arms it.
        for (int i = 0; i < n; ++i) {
            const uint64_t key = events[i].data.u64;
            if (key == kWakeKey) continue;  // the end: stop_ is set
            const size_t index = size_t(key & 0xFF);
            if (index >= entries_.size()) continue;
            Entry& e = entries_[index];
            if (keyOf(index, e.generation.load()) != key) continue;  // a descriptor let go of
            e.armed = false;
            lookDue_.store(1, std::memory_order_relaxed);
        }
    }
}

}  // namespace host
