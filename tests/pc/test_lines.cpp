// The callers' lines on the host: sockets, standard streams on a terminal or pipes, the
// bounded output buffer, carrier loss, and the UTF-8 translation.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "pc/clock.h"
#include "pc/core.h"
#include "serial_fixture.h"

namespace {

using pc::host::Line;

std::string ReadAll(int fd, int waitMs = 20) {
    std::string got;
    char buffer[4096];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, waitMs) <= 0) break;
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        got.append(buffer, size_t(n));
    }
    return got;
}

void Send(Line& line, const std::string& bytes) {
    ASSERT_EQ(line.send(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), bytes.size());
}

std::string Receive(Line& line) {
    std::string got(line.available(), '\0');
    line.receive(reinterpret_cast<uint8_t*>(got.data()), got.size());
    return got;
}

class SocketLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
        pc::MachineConfig c = pctest::testConfig();
        c.com[0].kind = pc::LineConfig::Kind::Socket;
        c.com[0].fd = pair[0];
        pc::boot(c);
        line = pc::host::line(1);
        ASSERT_NE(line, nullptr);
    }
    void TearDown() override {
        pc::shutdownHost();
        if (pair[1] >= 0) ::close(pair[1]);
    }

    int pair[2] = {-1, -1};
    Line* line = nullptr;
};

TEST_F(SocketLineTest, BytesGoBothWaysAndOutputWaitsForAFlush) {
    EXPECT_TRUE(line->carrier()) << "connected from the start";
    ASSERT_EQ(::write(pair[1], "abc", 3), 3);
    pc::pumpHost();
    EXPECT_EQ(Receive(*line), "abc");

    Send(*line, "hello");
    Send(*line, " there");
    line->flush();
    EXPECT_EQ(ReadAll(pair[1]), "hello there") << "one write for both";
}

// The rules by which the caller's descriptor is looked at (pc/README.md): bytes that arrive
// while the program is busy (never idle) have the input watch ask for a look, and the next
// service point outside a register access takes them in; a sleep that found the descriptor
// quiet skips the read of the pump after it, and what comes after that wake ends the next
// sleep.
TEST_F(SocketLineTest, BytesThatComeWhileTheProgramIsBusyAreTakenAtItsNextServicePoint) {
    pc::outportb(0x3FA, 0xC1);  // the FIFOs on
    pc::outportb(0x3FC, 0x0B);  // DTR, RTS, OUT2: the caller's bytes flow
    pc::pumpHost();
    ASSERT_EQ(::write(pair[1], "busy", 4), 4);
    for (int i = 0; i < 2000 && !pc::machine().service.lookDue.load(); ++i) ::usleep(1000);
    ASSERT_TRUE(pc::machine().service.lookDue.load()) << "the input watch asked for a look";
    (void)pc::inportb(0x3FD);  // one service point, no sleep, no pump due by the clock
    EXPECT_EQ(pc::uart(1)->receiveCount(), 4);
}

TEST_F(SocketLineTest, InputAfterAQuietWakeEndsTheNextSleep) {
    pc::timebase::useReal();
    pc::outportb(0x3FC, 0x0B);
    const auto& wait = pc::machine().idle.lastHostWait;
    pc::idleWait(2);
    ASSERT_EQ(wait.ready, 0) << "a quiet wake";
    ASSERT_EQ(::write(pair[1], "k", 1), 1);
    pc::machine().idle.lastHostWait = {};
    pc::idleWait(2'000);
    // The byte ended the sleep, or the input watch saw it first and there was no sleep.
    EXPECT_NE(wait.ready, 0) << "the sleep ran out its time";
    EXPECT_EQ(pc::uart(1)->receiveCount(), 1);
}

TEST_F(SocketLineTest, ThePeerClosingDropsTheCarrier) {
    ::close(pair[1]);
    pair[1] = -1;
    pc::pumpHost();
    EXPECT_FALSE(line->carrier());
    EXPECT_TRUE(line->hungUp());
    EXPECT_EQ(line->send(uint8_t('x')), false);
    std::vector<int> fds;
    line->pollDescriptors(fds);
    EXPECT_TRUE(fds.empty()) << "a closed line would end every idle wait at once";
}

TEST_F(SocketLineTest, ACallerWhoStopsReadingFillsTheBoundedBuffer) {
    int small = 4096;
    ::setsockopt(pair[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    std::string all;
    for (int i = 0; all.size() < 4 * Line::kOutputLimit; ++i) {
        uint8_t b = uint8_t('A' + i % 26);
        if (!line->send(b)) break;
        all += char(b);
    }
    EXPECT_LT(all.size(), 4 * Line::kOutputLimit) << "the buffer is bounded";
    EXPECT_GE(all.size(), Line::kOutputLimit);
    EXPECT_EQ(line->outputRoom(), 0u);
    EXPECT_TRUE(line->carrier()) << "a slow caller is still a caller";

    std::string got;
    for (int i = 0; i < 400 && got.size() < all.size(); ++i) {
        line->flush();
        got += ReadAll(pair[1], 0);
    }
    EXPECT_EQ(got, all) << "nothing lost, nothing reordered";
}

TEST_F(SocketLineTest, LoweringDtrClosesTheConnection) {
    line->setDtr(true);
    line->setDtr(false);
    EXPECT_FALSE(line->carrier());
    char b;
    EXPECT_EQ(::read(pair[1], &b, 1), 0) << "the peer sees the end";
}

TEST_F(SocketLineTest, AHangUpSignalDropsTheCarrier) {
    ::raise(SIGTERM);
    EXPECT_FALSE(line->carrier());
    pc::pumpHost();
    EXPECT_TRUE(line->hungUp());
}

// Lines made directly, on a freshly booted machine (no hang-up signal noted).
class StdioLineTest : public ::testing::Test {
protected:
    void SetUp() override { pc::boot(pctest::testConfig()); }
    void TearDown() override { pc::shutdownHost(); }
};

TEST_F(StdioLineTest, ATerminalIsRawWhileTheLineIsOpenAndRestoredAfter) {
    int master = -1, slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    termios before{};
    ASSERT_EQ(::tcgetattr(slave, &before), 0);
    int flagsBefore = ::fcntl(slave, F_GETFL);
    {
        pc::LineConfig config;
        config.kind = pc::LineConfig::Kind::Stdio;
        auto line = pc::host::makeStdioLine(config, slave, slave);
        termios raw{};
        ASSERT_EQ(::tcgetattr(slave, &raw), 0);
        EXPECT_EQ(raw.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
        EXPECT_EQ(raw.c_iflag & (ICRNL | INLCR | IGNCR | IXON), 0u);
        EXPECT_EQ(raw.c_oflag & OPOST, 0u);
        EXPECT_NE(::fcntl(slave, F_GETFL) & O_NONBLOCK, 0);

        ASSERT_EQ(::write(master, "a\r\x03", 3), 3);
        ::poll(nullptr, 0, 20);
        line->pump();
        EXPECT_EQ(Receive(*line), "a\r\x03") << "no mapping, no signal key";
        Send(*line, "x\n");
        line->flush();
        EXPECT_EQ(ReadAll(master), "x\n") << "no CR added";
        line->close();
    }
    termios after{};
    ASSERT_EQ(::tcgetattr(slave, &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    EXPECT_EQ(::fcntl(slave, F_GETFL), flagsBefore);
    ::close(master);
    ::close(slave);
}

TEST_F(StdioLineTest, TheEndOfInputDropsTheCarrier) {
    int in[2], out[2];
    ASSERT_EQ(::pipe(in), 0);
    ASSERT_EQ(::pipe(out), 0);
    pc::LineConfig config;
    config.kind = pc::LineConfig::Kind::Stdio;
    auto line = pc::host::makeStdioLine(config, in[0], out[1]);
    EXPECT_TRUE(line->carrier());
    ::close(in[1]);
    line->pump();
    EXPECT_FALSE(line->carrier());
    line->close();
    ::close(in[0]);
    ::close(out[0]);
    ::close(out[1]);
}

class Utf8LineTest : public pctest::SerialMachine {
protected:
    void SetUp() override {
        pc::MachineConfig c = Config();
        c.com[0].utf8 = true;
        Boot(c);
    }
};

TEST_F(Utf8LineTest, CodePage437GoesOutAsUtf8) {
    Send(*line, "\xc4\xdb\x82 \x1b[0m\r\n");
    EXPECT_EQ(line->sent(), "\u2500\u2588\u00e9 \x1b[0m\r\n") << "controls stay controls";
}

TEST_F(Utf8LineTest, Utf8FromTheCallerComesBackAsCodePage437) {
    struct Case {
        const char* name;
        std::string wire;
        std::string data;
    };
    const Case cases[] = {
        {"ASCII", "Yes\r", "Yes\r"},
        {"accented letter", "\xc3\xa9", "\x82"},
        {"box drawing", "\xe2\x95\x90", "\xcd"},
        {"no such character", "\xe2\x82\xac", "?"},
        {"a stray byte", "\xff" "a", "?a"},
        {"a cut sequence", "\xe2\x95" "b", "?b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        line->feed(c.wire);
        line->pump();
        EXPECT_EQ(Receive(*line), c.data);
    }
}

TEST_F(Utf8LineTest, ASequenceSplitAcrossReadsIsOneCharacter) {
    line->feed("\xe2");
    line->pump();
    EXPECT_EQ(line->available(), 0u);
    line->feed("\x95\x90");
    line->pump();
    EXPECT_EQ(Receive(*line), "\xcd");
}

}  // namespace
