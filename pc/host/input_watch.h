#pragma once
// Watches a caller's line for input from a thread of its own, so that what arrives on the
// host is there at the program's next look at the port without a system call at every look.
// When the descriptor becomes readable the thread asks the machine for a look (the one flag
// it touches), and then waits until the line has read what there was and wants to hear of
// more: it never spins on input the line is not taking.
#include <atomic>
#include <thread>

namespace pc::host {

class InputWatch {
public:
    InputWatch();
    ~InputWatch();  // the thread ends before the watch goes
    InputWatch(const InputWatch&) = delete;
    InputWatch& operator=(const InputWatch&) = delete;

    // The descriptor to watch, or -1 for none (before the line lets go of it).
    void watch(int fd);
    // The line has read what there was: the next input is to be told.
    void rearm();

private:
    void run();
    void wake();

    int wake_ = -1;  // an eventfd that wakes the thread for a new descriptor, a re-arm, the end
    std::atomic<int> fd_{-1};
    std::atomic<bool> armed_{false};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace pc::host
