#pragma once
// A caller's line on a file descriptor (standard streams, a handed-over socket or terminal,
// a serial device, a connection the line made or accepted): what they share is holding the
// descriptor, reading and writing it without blocking, and giving it back as it was found.
#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/line.h"

namespace host {

// How a line sets up a terminal it takes, from the mode it found there.
using TerminalMode = void (*)(termios&);
// No echo, no line editing, no signal keys, no CR/LF mapping, no flow control: every byte of
// the caller's reaches the door as it was sent.
void rawTerminal(termios& t);

// A descriptor a line reads or writes, and what the line changed on it (a terminal's mode,
// the non-blocking flag), which it gives back as it was.
class HeldFd {
public:
    // Sockets are read and written with their own calls; anything else is made
    // non-blocking, and a terminal takes `mode` (none: left as it is).
    void take(int fd, TerminalMode mode);
    // Gives back what was changed and forgets the descriptor (it is not closed).
    void giveBack();

    int fd() const { return fd_; }
    bool socket() const { return socket_; }
    LineIo read(uint8_t* buffer, size_t size, size_t& count) const;
    LineIo write(const uint8_t* data, size_t size, size_t& count) const;

private:
    int fd_ = -1;
    bool socket_ = false;
    bool tty_ = false;  // the mode was changed: `found_` goes back
    termios found_{};
    int flags_ = -1;    // the file flags to restore, -1 for none
};

class FdLine : public Line {
public:
    // The descriptor is given back (terminal mode, flags) and, when the line owns it,
    // closed: what the door changed is undone before the board takes over again.
    void close() override;

protected:
    // Borrowed: the descriptor outlives the line (standard streams keep their numbers).
    enum class Ownership { Owned, Borrowed };

    FdLine(const LineConfig& config, LineHost& host) : Line(config, host) {}
    ~FdLine() override { letGo(); }

    // The caller's descriptor from now on: read, written and watched for input.
    void hold(int fd, Ownership ownership, TerminalMode mode = nullptr);
    // No longer watched, given back, closed when owned; -1 from then on.
    void letGo();
    int fd() const { return held_.fd(); }

    Io readRaw(uint8_t* buffer, size_t size, size_t& count) override { return held_.read(buffer, size, count); }
    Io writeRaw(const uint8_t* data, size_t size, size_t& count) override { return held_.write(data, size, count); }
    int outputDescriptor() const override { return held_.fd(); }
    void descriptors(std::vector<int>& fds) const override;
    // A hang-up ends an owned connection for every process that holds it (the board's copy,
    // a child's), not just for this one; a normal end leaves it to the board.
    void disconnect() override;

private:
    HeldFd held_;
    Ownership ownership_ = Ownership::Owned;
};

}  // namespace host
