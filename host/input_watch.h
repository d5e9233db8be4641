#pragma once
// The machine's watch on its callers' lines: a thread blocked in poll on every line's input
// descriptor, so that what arrives while the program is busy (not idle: the idle sleep itself
// polls the descriptors) is there at its next look at the port, without a system call at
// every look. When a descriptor becomes readable the thread asks the machine for a look (the
// one flag it touches), and then leaves that descriptor alone until its line has read what
// there was and wants to hear of more: it never spins on input the line is not taking. The
// thread starts with the first line that is watched; a machine without lines has none.
#include <array>
#include <atomic>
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
    };
    static constexpr int kEntries = 8;

    Entry* find(const void* owner);
    void start();
    void run();
    void wake();

    std::atomic<int>& lookDue_;
    std::array<Entry, kEntries> entries_{};
    int wake_ = -1;  // an eventfd that wakes the thread for a new descriptor, a re-arm, the end
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace host
