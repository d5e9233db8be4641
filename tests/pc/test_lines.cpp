// The callers' lines on the host: sockets, standard streams on a terminal or pipes, the
// bounded output buffer, carrier loss, and the UTF-8 translation.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "pc/caller_wait.h"
#include "pc/clock.h"
#include "pc/com_settings.h"
#include "pc/core.h"
#include "crt/line_charset.h"
#include "serial_fixture.h"

namespace {

using host::Line;

// Collects until the descriptor stays silent for waitMs, ends or fails. The wait starts anew after
// each chunk, so waitMs limits the gap between chunks and not the whole read; with 0 it takes just
// what is there.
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

// The line must accept every byte. ASSERT leaves only this helper, so the calling test goes on
// after a failure.
void Send(Line& line, const std::string& bytes) {
    ASSERT_EQ(line.send(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), bytes.size());
}

// Takes what the line already holds and never waits; the caller has to pump first to bring in new
// bytes.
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
        line = host::line(1);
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
    // Keeps TearDown from closing the number a second time, when it might already belong to
    // another descriptor.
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
    // A small kernel buffer makes the line's own buffer fill soon.
    int small = 4096;
    ::setsockopt(pair[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    std::string all;
    // The cap at four times the limit ends the loop even if the line took bytes without bound. The
    // running letters make a lost or swapped byte show up in the final comparison.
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
    // Each flush can pass on no more than the socket has room for, so flushing and draining take
    // turns; 400 rounds keep a stuck line from hanging the test.
    for (int i = 0; i < 400 && got.size() < all.size(); ++i) {
        line->flush();
        got += ReadAll(pair[1], 0);
    }
    EXPECT_EQ(got, all) << "nothing lost, nothing reordered";
}

// A caller who floods the line is read no faster than the line's rate could bring the bytes
// (a tenth of the programmed rate a second), after a burst that a paste or a telnet client's
// negotiation never fills: the rest waits in the connection, whose window holds its sender
// back. Between its allowances the line leaves its descriptor alone (no wait wakes on it) and
// says when it reads again.
TEST_F(SocketLineTest, AFloodIsReadNoFasterThanTheLinesRate) {
    const std::string block(4096, 'x');
    size_t sent = 0;
    while (::send(pair[1], block.data(), block.size(), MSG_DONTWAIT) > 0) sent += block.size();
    ASSERT_GT(sent, size_t(Line::kReadBurst) + 20'000);
    line->setFormat(9600, 8, 0, 1);
    EXPECT_EQ(line->readRate(), 960);

    size_t read = 0;
    bool sawHeld = false;
    const int64_t start = pc::timebase::sinceStartMicros();
    for (int i = 0; i < 100; ++i) {  // ten seconds of machine time
        pc::idleWait(100);
        read += Receive(*line).size();
        if (line->heldBack()) {
            sawHeld = true;
            std::vector<int> fds;
            line->pollDescriptors(fds);
            EXPECT_TRUE(fds.empty()) << "a held-back line's descriptor is not watched";
            const int64_t next = pc::machine().timers.earliestOf("a line's next read allowance");
            EXPECT_GT(next, pc::timebase::sinceStartMicros()) << "a deadline for when it reads again";
            EXPECT_NE(next, pc::kNever);
        }
    }
    const double seconds = double(pc::timebase::sinceStartMicros() - start) / 1e6;
    EXPECT_TRUE(sawHeld);
    EXPECT_LE(double(read), Line::kReadBurst + 960 * seconds + 64);
    EXPECT_GE(double(read), Line::kReadBurst + 960 * seconds * 0.9);

    // A key after the flood still comes within a twentieth of a second or so.
    while (::recv(pair[0], const_cast<char*>(block.data()), block.size(), MSG_DONTWAIT) > 0) {
    }
    ASSERT_EQ(::send(pair[1], "k", 1, 0), 1);
    std::string got;
    for (int i = 0; i < 20 && got.find('k') == std::string::npos; ++i) {
        pc::idleWait(10);
        got += Receive(*line);
    }
    EXPECT_NE(got.find('k'), std::string::npos);
}

// Before the port is programmed the line takes the unrated bound.
TEST_F(SocketLineTest, AnUnratedLineHasTheFixedBound) { EXPECT_EQ(line->readRate(), Line::kUnratedBytesPerSecond); }

TEST_F(SocketLineTest, LoweringDtrClosesTheConnection) {
    // DTR has to be up first, so that the next call is a real drop.
    line->setDtr(true);
    line->setDtr(false);
    EXPECT_FALSE(line->carrier());
    char b;
    // A read of 0 bytes is the end of the stream. The descriptor blocks, so this would hang if the
    // connection were still open.
    EXPECT_EQ(::read(pair[1], &b, 1), 0) << "the peer sees the end";
}

// raise returns after the handler has run, so the carrier is already down before any pump. Boot
// must have installed that handler, as the default action of SIGTERM ends the process.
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
        auto line = host::makeStdioLine(config, pc::lineHost(), slave, slave);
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
    auto line = host::makeStdioLine(config, pc::lineHost(), in[0], out[1]);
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
        c.com[0].charset = pc::Charset::Utf8;
        Boot(c);
    }
};

TEST_F(Utf8LineTest, CodePage437GoesOutAsUtf8) {
    // 0xC4, 0xDB and 0x82 become U+2500, U+2588 and U+00E9, while the escape sequence and the line
    // end pass unchanged.
    Send(*line, "\xc4\xdb\x82 \x1b[0m\r\n");
    EXPECT_EQ(line->sent(), "\u2500\u2588\u00e9 \x1b[0m\r\n") << "controls stay controls";
}

TEST_F(Utf8LineTest, Utf8FromTheCallerComesBackAsCodePage437) {
    struct Case {
        const char* name;
        std::string wire;
        std::string data;
    };
    // A whole character without a counterpart gives one question mark, not one for each of its
    // bytes, and a broken sequence does not swallow the letter after it. The literals are split
    // because a following a or b would be read as part of the hex escape.
    const Case cases[] = {
        {"ASCII", "Yes\r", "Yes\r"},
        {"accented letter", "\xc3\xa9", "\x82"},
        {"box drawing", "\xe2\x95\x90", "\xcd"},
        {"no such character", "\xe2\x82\xac", "?"},
        {"a stray byte", "\xff" "a", "?a"},
        {"a cut sequence", "\xe2\x95" "b", "?b"},
    };
    // The cases share one line, so bytes left over from one would spoil the next.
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
    // The lone lead byte is held back, neither delivered nor replaced by a question mark, until
    // the rest arrives.
    EXPECT_EQ(line->available(), 0u);
    line->feed("\x95\x90");
    line->pump();
    EXPECT_EQ(Receive(*line), "\xcd");
}

}  // namespace

namespace {

crt::LineCharset CharsetOf(int com) { return crt::lineCharset(com); }

TEST(LineCharset, EachLineTakesItsOwnSettingThenTheMachinesThenItsKinds) {
    using pc::Charset;
    using Kind = pc::LineConfig::Kind;
    struct Case {
        const char* name;
        Kind kind;
        Charset own, machine;
        bool fossil;
        bool decided;
        crt::TerminalCharset charset;
        const char* by;
    };
    const auto cp437 = crt::TerminalCharset::Cp437, utf8 = crt::TerminalCharset::Utf8;
    const Case cases[] = {
        {"a connection", Kind::Socket, Charset::Default, Charset::Default, false, false, cp437, "default"},
        {"a modem's line", Kind::Scripted, Charset::Default, Charset::Default, false, true, cp437, "default"},
        {"the FOSSIL driver", Kind::Socket, Charset::Default, Charset::Default, true, true, cp437, "default"},
        {"the machine's setting", Kind::Socket, Charset::Default, Charset::Cp437, false, true, cp437, "setting"},
        {"the line's over the machine's", Kind::Socket, Charset::Utf8, Charset::Cp437, false, true, utf8, "setting"},
        {"auto set for a modem", Kind::Scripted, Charset::Default, Charset::Auto, false, false, cp437, "setting"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int pair[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
        pc::MachineConfig config = pctest::testConfig();
        config.com[0].kind = c.kind;
        config.com[0].fd = pair[0];
        config.com[0].charset = c.own;
        config.charset = c.machine;
        config.fossil = c.fossil;
        pc::boot(config);
        const crt::LineCharset set = CharsetOf(1);
        EXPECT_EQ(set.decided, c.decided);
        EXPECT_EQ(set.charset, c.charset);
        EXPECT_EQ(set.by, c.by);
        EXPECT_TRUE(CharsetOf(2).decided) << "a port without a line";
        pc::shutdownHost();
        if (c.kind != Kind::Socket) ::close(pair[0]);
        ::close(pair[1]);
    }
}

class FoundCharsetTest : public pctest::SerialMachine {
protected:
    void SetUp() override {
        pc::MachineConfig c = Config();
        c.com[0].charset = pc::Charset::Auto;
        Boot(c);
    }
};

TEST_F(FoundCharsetTest, TheSetFoundAppliesFromThenOnBothWays) {
    Send(*line, "\xcd");
    line->feed("\xc3\xa9");
    line->pump();
    EXPECT_EQ(Receive(*line), "\xc3\xa9") << "bytes pass as they are until the set is found";
    crt::decideLineCharset(1, crt::TerminalCharset::Utf8, "cursor");
    Send(*line, "\xcd");
    EXPECT_EQ(line->sent(), "\xcd\xe2\x95\x90");
    line->feed("\xc3\xa9");
    line->pump();
    EXPECT_EQ(Receive(*line), "\x82");
    EXPECT_EQ(CharsetOf(1).by, "cursor");
}

// The board's side of a connect: line: a loopback port it listens on, or one nobody does.
class ConnectLineTest : public ::testing::Test {
protected:
    void Boot(int port) {
        pc::MachineConfig c = pctest::testConfig();
        c.com[0].kind = pc::LineConfig::Kind::Connect;
        c.com[0].port = port;
        pc::boot(c);
        line = host::line(1);
        ASSERT_NE(line, nullptr);
    }
    void TearDown() override {
        pc::shutdownHost();
        if (board >= 0) ::close(board);
    }
    // A listening socket on loopback `port` (a free one for 0); its number.
    int Listen(int port = 0) {
        board = ::socket(AF_INET, SOCK_STREAM, 0);
        int on = 1;
        ::setsockopt(board, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof a;
        EXPECT_EQ(::bind(board, reinterpret_cast<sockaddr*>(&a), length), 0);
        EXPECT_EQ(::listen(board, 1), 0);
        ::getsockname(board, reinterpret_cast<sockaddr*>(&a), &length);
        return ntohs(a.sin_port);
    }

    int board = -1;
    Line* line = nullptr;
};

TEST_F(ConnectLineTest, TheDoorConnectsWhenThePortIsOpened) {
    Boot(Listen());
    EXPECT_FALSE(line->carrier()) << "nothing happens before DTR";
    pc::setLineDtr(*line, true);
    ASSERT_TRUE(line->carrier());
    int peer = ::accept(board, nullptr, nullptr);
    ASSERT_GE(peer, 0);
    Send(*line, "hello");
    line->flush();
    EXPECT_EQ(ReadAll(peer), "hello");
    ASSERT_EQ(::write(peer, "key", 3), 3);
    for (int i = 0; i < 50 && line->available() < 3; ++i) pc::idleWait(5);
    EXPECT_EQ(Receive(*line), "key");
    EXPECT_TRUE(pc::comLineProblem(1).empty());
    ::close(peer);  // the board hangs up
    for (int i = 0; i < 50 && line->carrier(); ++i) pc::idleWait(5);
    EXPECT_FALSE(line->carrier());
}

TEST_F(ConnectLineTest, ABoardThatIsNotListeningIsTriedForAFewSecondsThenNamed) {
    const int port = Listen();
    ::close(board);  // nobody listens there now
    board = -1;
    Boot(port);
    const int64_t start = pc::timebase::sinceStartMicros();
    pc::setLineDtr(*line, true);
    const double seconds = double(pc::timebase::sinceStartMicros() - start) / 1e6;
    EXPECT_NEAR(seconds, 5.0, 0.3);
    EXPECT_FALSE(line->carrier());
    EXPECT_FALSE(line->answering());
    const std::string problem = pc::comLineProblem(1);
    EXPECT_NE(problem.find("cannot connect to 127.0.0.1:" + std::to_string(port)), std::string::npos) << problem;
    EXPECT_NE(problem.find(std::strerror(ECONNREFUSED)), std::string::npos) << problem;
}

TEST_F(ConnectLineTest, ABoardThatStartsListeningLateIsReached) {
    const int port = Listen();
    ::close(board);
    board = -1;
    Boot(port);
    pctest::AtTime late(pc::timebase::nowMicros() + 1'500'000, [&] { EXPECT_EQ(Listen(port), port); });
    pc::setLineDtr(*line, true);
    EXPECT_TRUE(line->carrier());
}

}  // namespace

// What every line on a descriptor does with it: a terminal is the line's while it is open
// and given back as it was found when it closes; a hang-up ends a handed-over connection for
// everyone who holds it, while the program's end leaves it to the board.
namespace {

using Kind = host::LineConfig::Kind;

// Pumps the line until `count` of the caller's bytes are there (or a bounded wait is over).
std::string ReceiveSome(Line& line, size_t count) {
    for (int i = 0; i < 100 && line.available() < count; ++i) {
        line.pump();
        if (line.available() < count) ::poll(nullptr, 0, 2);
    }
    std::string got(line.available(), '\0');
    line.receive(reinterpret_cast<uint8_t*>(got.data()), got.size());
    return got;
}

class TerminalLineTest : public pctest::Machine, public ::testing::WithParamInterface<Kind> {};

// A caller's terminal handed over by number, or named as the serial device, is the line's
// as standard streams are (above): raw while the line has it (every byte as sent, none
// added), and its mode and file flags as they were found once the line is closed.
TEST_P(TerminalLineTest, IsRawWhileTheLineIsOpenAndAsFoundOnceItCloses) {
    int master = -1, slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    const auto modeOf = [](int fd) {
        termios t{};
        EXPECT_EQ(::tcgetattr(fd, &t), 0);
        return std::array{t.c_iflag, t.c_oflag, t.c_cflag, t.c_lflag};
    };
    const auto found = modeOf(slave);
    const int flagsFound = ::fcntl(slave, F_GETFL);

    host::LineConfig config;
    config.kind = GetParam();
    const bool handedOver = GetParam() == Kind::Socket;
    if (handedOver) config.fd = ::dup(slave);  // the line's, closed by it; the open file is shared
    else config.device = ::ttyname(slave);
    std::unique_ptr<Line> line = handedOver ? host::makeSocketLine(config, pc::lineHost())
                                            : host::makeSerialDeviceLine(config, pc::lineHost());
    ASSERT_TRUE(line->problem().empty()) << line->problem();
    ASSERT_TRUE(line->carrier());

    const auto raw = modeOf(slave);
    EXPECT_EQ(raw[3] & (ECHO | ICANON | ISIG | IEXTEN), 0u) << "no echo, no line editing, no signal keys";
    EXPECT_EQ((raw[0] & (ICRNL | INLCR | IGNCR | IXON)) | (raw[1] & OPOST), 0u) << "no mapping";
    ASSERT_EQ(::write(master, "\x03z\r", 3), 3);
    EXPECT_EQ(ReceiveSome(*line, 3), "\x03z\r");
    Send(*line, "y\n");
    line->flush();
    EXPECT_EQ(ReadAll(master), "y\n");

    line->close();
    EXPECT_EQ(modeOf(slave), found);
    EXPECT_EQ(::fcntl(slave, F_GETFL), flagsFound);
    line.reset();
    ::close(master);
    ::close(slave);
}

INSTANTIATE_TEST_SUITE_P(Kinds, TerminalLineTest, ::testing::Values(Kind::Socket, Kind::Serial),
                         [](const auto& info) { return info.param == Kind::Socket ? "HandedOver" : "SerialDevice"; });

// A connection handed over by number that the board still holds a copy of.
class HandedOverSocketTest : public pctest::Machine {
protected:
    void SetUp() override {
        pctest::Machine::SetUp();
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
        board = ::dup(pair[0]);
        host::LineConfig config;
        config.kind = Kind::Socket;
        config.fd = pair[0];  // the line's from now on
        line = host::makeSocketLine(config, pc::lineHost());
    }
    void TearDown() override {
        line.reset();
        ::close(board);
        ::close(pair[1]);
        pctest::Machine::TearDown();
    }

    int pair[2] = {-1, -1};
    int board = -1;
    std::unique_ptr<Line> line;
};

TEST_F(HandedOverSocketTest, AHangUpEndsItForTheBoardsCopyToo) {
    line->setDtr(true);
    Send(*line, "bye");
    line->flush();
    line->setDtr(false);
    EXPECT_FALSE(line->carrier());
    EXPECT_EQ(ReadAll(pair[1], 200), "bye") << "then the caller sees the end";
    char b;
    EXPECT_EQ(::recv(pair[1], &b, 1, MSG_DONTWAIT), 0);
}

TEST_F(HandedOverSocketTest, TheProgramsEndLeavesItToTheBoard) {
    line->setDtr(true);
    Send(*line, "door");
    line->flush();
    line->close();
    line.reset();
    ASSERT_EQ(::write(board, " board", 6), 6);
    EXPECT_EQ(ReadAll(pair[1]), "door board") << "the board goes on with its caller";
    ASSERT_EQ(::write(pair[1], "k", 1), 1);
    EXPECT_EQ(ReadAll(board), "k");
}

}  // namespace
