// A caller's connection handed over by its descriptor number: what counts as the caller's
// line (an inherited connected stream socket or terminal), what falls back to the standard
// streams, what leads nowhere, telnet processing, and a configured port that stays.
#include <fcntl.h>
#include <pty.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "machine_fixture.h"
#include "crt/handover.h"
#include "host/line.h"
#include "pc/memory.h"
#include "pc/uart.h"
#include "standard_streams.h"

namespace {

using pctest::StandardStreamsOn;

using Kind = pc::LineConfig::Kind;
using crt::Handover;

struct Pair {
    int ours = -1, theirs = -1;
    explicit Pair(int type = SOCK_STREAM) {
        int fds[2];
        if (::socketpair(AF_UNIX, type, 0, fds) == 0) {
            ours = fds[0];
            theirs = fds[1];
        }
    }
    ~Pair() {
        if (ours >= 0) ::close(ours);
    }
};

// What the attach left behind the port, read before the machine goes down.
struct Outcome {
    Handover how = Handover::None;
    Kind kind = Kind::Absent;
    int fd = -1;
    bool telnet = false;
    bool uart = false;
    uint16_t biosBase = 0;
};

Outcome Attach(long long handle, pc::MachineConfig config = pctest::testConfig()) {
    pc::boot(config);
    Outcome o;
    o.how = crt::attachHandedOverLine(1, handle);
    if (host::Line* line = host::line(1)) {
        o.kind = line->lineConfig().kind;
        o.fd = line->lineConfig().fd;
        o.telnet = line->lineConfig().telnet;
    }
    o.uart = pc::uart(1) != nullptr;
    o.biosBase = pc::peek(pc::bda::kSeg, pc::bda::kComBase);
    pc::shutdownHost();
    return o;
}

TEST(Handover, AnInheritedSocketIsTheCallersLineWithTelnet) {
    Pair pair;
    ASSERT_GE(pair.theirs, 0);
    Outcome o = Attach(pair.theirs);
    EXPECT_EQ(o.how, Handover::Descriptor);
    EXPECT_EQ(o.kind, Kind::Socket);
    EXPECT_EQ(o.fd, pair.theirs);
    EXPECT_TRUE(o.telnet);
    EXPECT_TRUE(o.uart);
    EXPECT_EQ(o.biosBase, 0x3F8);  // the BIOS knows the port from now on
}

TEST(Handover, TelnetProcessingIsASetting) {
    Pair pair;
    pc::MachineConfig c = pctest::testConfig();
    c.handOverTelnet = false;
    Outcome o = Attach(pair.theirs, c);
    EXPECT_EQ(o.how, Handover::Descriptor);
    EXPECT_FALSE(o.telnet);
}

TEST(Handover, ATerminalIsTheCallersLineWithoutTelnet) {
    int master = -1, slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    Outcome o = Attach(slave);
    ::close(master);
    EXPECT_EQ(o.how, Handover::Descriptor);
    EXPECT_EQ(o.kind, Kind::Socket);
    EXPECT_EQ(o.fd, slave);
    EXPECT_FALSE(o.telnet);
}

TEST(Handover, ADescriptorOpenedAfterTheStartIsNotTheBoards) {
    // The machine is up first; a socket made now carries a number the board never gave.
    int null = ::open("/dev/null", O_RDWR);
    Handover how = Handover::Descriptor;  // stays so, and fails, if no socket can be made
    bool attached = true;
    {
        StandardStreamsOn streams(null);
        pc::boot(pctest::testConfig());
        int fds[2] = {-1, -1};
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) == 0) {
            how = crt::attachHandedOverLine(1, fds[0]);
            attached = host::line(1) != nullptr;
            if (!attached) ::close(fds[0]);  // an attached line closes its own
            ::close(fds[1]);
        }
        pc::shutdownHost();
    }
    ::close(null);
    EXPECT_EQ(how, Handover::None);
    EXPECT_FALSE(attached);
}

// Handles that lead to no caller, with the standard streams on a socket: they are the line.
TEST(Handover, HandlesThatLeadNowhereMeanTheStandardStreams) {
    Pair caller;
    Pair datagrams(SOCK_DGRAM);
    int listening = ::socket(AF_INET, SOCK_STREAM, 0);
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    int file = ::open("/dev/null", O_RDONLY);
    const long long closed = [] {
        int fd = ::open("/dev/null", O_RDONLY);
        ::close(fd);
        return fd;
    }();
    const long long handles[] = {-1, closed, 1LL << 40, datagrams.theirs, listening, pipeEnds[0], file};

    for (long long handle : handles) {
        Outcome o;
        {
            StandardStreamsOn streams(caller.theirs);
            o = Attach(handle);
        }
        SCOPED_TRACE(handle);
        EXPECT_EQ(o.how, Handover::StandardStreams);
        EXPECT_EQ(o.kind, Kind::Stdio);
        EXPECT_TRUE(o.telnet);  // a socket on the standard streams, telnet by default
    }
    for (int fd : {listening, pipeEnds[0], pipeEnds[1], file, datagrams.theirs}) ::close(fd);
}

TEST(Handover, NoCallerAnywhere) {
    int null = ::open("/dev/null", O_RDWR);
    Outcome o;
    {
        StandardStreamsOn streams(null);
        o = Attach(-1);
    }
    ::close(null);
    EXPECT_EQ(o.how, Handover::None);
    EXPECT_EQ(o.kind, Kind::Absent);
    EXPECT_FALSE(o.uart);
}

TEST(Handover, AConfiguredPortKeepsItsLine) {
    Pair pair;
    pc::MachineConfig c = pctest::testConfig();
    c.com[0].kind = Kind::Scripted;
    Outcome o = Attach(pair.theirs, c);
    ::close(pair.theirs);
    EXPECT_EQ(o.how, Handover::Configured);
    EXPECT_EQ(o.kind, Kind::Scripted);
}

}  // namespace
