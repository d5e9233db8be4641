#pragma once
// The machine's watch on its callers' lines: a thread blocked in epoll_wait on every line's
// input descriptor, so that what arrives while the program is busy (not idle: the idle sleep
// itself polls the descriptors) is there at its next look at the port, without a system call
// at every look. When a descriptor becomes readable the thread asks the machine for a look
// (the one flag it touches), and the descriptor's watch is spent (one-shot) until its line has
// read what there was and re-arms it, with one call that needs no wake of the thread: it
// never spins on input the line is not taking. The thread starts with the first line that is
// watched; a machine without lines has none.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

namespace host {

class InputWatch {
public:
    // `lookDue`: the machine's flag that has its next service point pump the host.
    explicit InputWatch(std::atomic<int>& lookDue) : lookDue_(lookDue) {}
    ~InputWatch();  // the thread ends before the watch goes
    InputWatch(const InputWatch&) = delete;
    InputWatch& operator=(const InputWatch&) = delete;

    // The descriptor that `owner` (a line) takes input from, or -1 for none (before the line
    // lets go of it). What is already waiting on a new descriptor is looked at at once.
    void watch(const void* owner, int fd);
    // The line has read what there was: its next input is to be told.
    void rearm(const void* owner);

private:
    struct Entry {
        const void* owner = nullptr;  // the main thread's alone
        std::atomic<int> fd{-1};
        std::atomic<bool> armed{false};
        std::atomic<uint32_t> generation{0};  // grows with each descriptor: a late event of an old one is told apart
    };
    static constexpr int kEntries = 8;

    Entry* find(const void* owner);
    void start();
    void run();
    void wake();
    void arm(size_t index, int fd, int operation);

    std::atomic<int>& lookDue_;
    std::array<Entry, kEntries> entries_{};
    int epoll_ = -1;
    int wake_ = -1;  // an eventfd that wakes the thread at the end
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace host
