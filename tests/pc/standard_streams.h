#pragma once
// Standard input and output lead to a descriptor while the guard lives (the test's own are
// kept and given back): a board that hands the caller's connection over on them.
#include <unistd.h>

namespace pctest {

class StandardStreamsOn {
public:
    explicit StandardStreamsOn(int fd) : in_(::dup(0)), out_(::dup(1)) {
        ::dup2(fd, 0);
        ::dup2(fd, 1);
    }
    ~StandardStreamsOn() {
        ::dup2(in_, 0);
        ::dup2(out_, 1);
        ::close(in_);
        ::close(out_);
    }
    StandardStreamsOn(const StandardStreamsOn&) = delete;
    StandardStreamsOn& operator=(const StandardStreamsOn&) = delete;

private:
    int in_, out_;
};

}  // namespace pctest
