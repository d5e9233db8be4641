// Telnet processing on a caller's line, and the built-in telnet server for one caller.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "host/telnet_filter.h"
#include "serial_fixture.h"

namespace {

using host::TelnetFilter;

// Strings rather than characters, so that + joins them into wire bytes; two chars would be added
// as numbers.
const std::string IAC = "\xff", SB = "\xfa", SE = "\xf0", WILL = "\xfb", WONT = "\xfc", DO = "\xfd",
                  DONT = "\xfe";

struct Received {
    std::string data, reply;
};

// The filter comes by reference because it carries its state from call to call: a command cut
// after IAC is finished by the next call, and options already answered stay answered.
Received Receive(TelnetFilter& f, const std::string& in) {
    Received r;
    f.receive(reinterpret_cast<const uint8_t*>(in.data()), in.size(), r.data, r.reply);
    return r;
}

// The same bytes one at a time: sequences cut anywhere give the same data.
std::string ReceiveBytewise(TelnetFilter& f, const std::string& in) {
    std::string data;
    for (char c : in) data += Receive(f, std::string(1, c)).data;
    return data;
}

struct Case {
    const char* name;
    std::string wire;
    std::string data;
};

TEST(TelnetFilterTest, CommandsAreTakenOutAndEnterIsOneCr) {
    // "a\xff" "b" is split because the hex escape would otherwise take the b as a further digit.
    // Strings with a zero byte inside are given their length, since conversion from a literal
    // stops at the zero. In CR CR LF the first CR stands alone and the second absorbs the LF,
    // which leaves two CRs.
    const Case cases[] = {
        {"doubled IAC is the byte 255", "a" + IAC + IAC + "b", "a\xff" "b"},
        {"a plain command", "a" + IAC + "\xf1" + "b", "ab"},
        {"negotiation", "a" + IAC + WILL + "\x18" + IAC + DO + "\x1f" + "b", "ab"},
        {"subnegotiation", "a" + IAC + SB + "\x18" + std::string("\x00xterm", 6) + IAC + SE + "b", "ab"},
        {"CR LF", "x\r\ny", "x\ry"},
        {"CR NUL", std::string("x\r\0y", 4), "x\ry"},
        {"bare CR", "x\ry", "x\ry"},
        {"CR CR LF", "\r\r\n", "\r\r"},
        {"LF alone stays", "x\ny", "x\ny"},
        {"a compression start is only taken out", IAC + SB + "\x56" + IAC + SE + "hello", "hello"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Two filters, so that the bytewise run starts fresh and not in the state the whole run
        // left.
        TelnetFilter whole, pieces;
        EXPECT_EQ(Receive(whole, c.wire).data, c.data);
        EXPECT_EQ(ReceiveBytewise(pieces, c.wire), c.data);
    }
}

TEST(TelnetFilterTest, TheServerOffersBinaryEchoAndSuppressGoAhead) {
    TelnetFilter f;
    std::string wire;
    f.start(wire);
    // Options 1, 3 and 0 are echo, suppress go-ahead and binary. Each offer is searched for by
    // itself, so their order does not matter. Option 0 is built with a count because "\0" would
    // convert to an empty string, and the search would then match any IAC WILL.
    for (const std::string& offer : {IAC + WILL + "\x01", IAC + WILL + "\x03", IAC + DO + "\x03",
                                     IAC + WILL + std::string(1, '\0'), IAC + DO + std::string(1, '\0')})
        EXPECT_NE(wire.find(offer), std::string::npos);
}

TEST(TelnetFilterTest, OtherOptionsAreRefused) {
    TelnetFilter f;
    std::string wire;
    f.start(wire);
    // DO asks this side to turn an option on and is refused with WONT; WILL announces one on the
    // caller's side and is refused with DONT.
    Received r = Receive(f, IAC + DO + "\x18" + IAC + WILL + "\x1f" + "ok");
    EXPECT_EQ(r.data, "ok");
    EXPECT_NE(r.reply.find(IAC + WONT + "\x18"), std::string::npos);
    EXPECT_NE(r.reply.find(IAC + DONT + "\x1f"), std::string::npos);
}

size_t Count(const std::string& haystack, const std::string& needle) {
    size_t n = 0;
    for (size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) ++n;
    return n;
}

TEST(TelnetFilterTest, ARepeatedRequestGetsNoNewAnswer) {
    TelnetFilter f;
    std::string wire;
    f.start(wire);
    // Three DO and two WILL requests for two options, with a data byte in between, shrink to one
    // WONT and one DONT: six bytes of reply to sixteen of input.
    Received r = Receive(f, IAC + DO + "\x18" + IAC + DO + "\x18" + IAC + WILL + "\x1f" + "a" + IAC + DO + "\x18" +
                                IAC + WILL + "\x1f");
    EXPECT_EQ(r.data, "a");
    EXPECT_EQ(r.reply, IAC + WONT + "\x18" + IAC + DONT + "\x1f");
    r = Receive(f, IAC + DO + "\x18");
    EXPECT_EQ(r.reply, "") << "asked and answered";
}

TEST(TelnetFilterTest, AnOptionTurnedOnAndOffWithoutEndGetsAFewAnswers) {
    for (const std::string& option : {std::string("\x18"), std::string("\x01")}) {  // refused; agreed
        TelnetFilter f;
        std::string wire;
        f.start(wire);
        std::string storm;
        // On and off in turn makes each request differ from the one before, so remembering the
        // last request does not silence the filter and the limit per option has to. The storm is
        // 6,000 bytes; an answer is three.
        for (int i = 0; i < 1000; ++i) storm += IAC + DO + option + IAC + DONT + option;
        Received r = Receive(f, storm + "z");
        EXPECT_EQ(r.data, "z");
        EXPECT_LE(r.reply.size(), size_t(TelnetFilter::kRequestsPerOption) * 3);
        EXPECT_GT(r.reply.size(), 0u) << "the first requests are answered";
    }
}

TEST(TelnetFilterTest, AStormOfRequestsGetsBoundedAnswers) {
    TelnetFilter f;
    std::string wire;
    f.start(wire);
    std::mt19937 random(2026);
    const std::string verbs[] = {DO, DONT, WILL, WONT};
    size_t sent = 0, answered = 0;
    for (int round = 0; round < 200; ++round) {
        std::string storm;
        for (int i = 0; i < 500; ++i) storm += IAC + verbs[random() % 4] + char(random() % 256);
        Received r = Receive(f, storm);
        sent += storm.size();
        answered += r.reply.size();
        ASSERT_LE(r.reply.size(), storm.size()) << "never more answers than requests";
    }
    // DO and DONT concern one side's option, WILL and WONT the other's, so an option number has
    // two allowances of answers, at three bytes an answer. The bound stays the same however many
    // rounds run; these 200 send 300,000 bytes.
    EXPECT_LE(answered, size_t(2 * 256 * TelnetFilter::kRequestsPerOption * 3));
    EXPECT_EQ(Count(wire, IAC), 5u) << "the opening offers alone";
    (void)sent;
}

TEST(TelnetFilterTest, OutputDoublesIac) {
    TelnetFilter f;
    std::string wire;
    const uint8_t out[] = {'a', 0xff, 'b'};
    f.send(out, sizeof out, wire);
    EXPECT_EQ(wire, "a" + IAC + IAC + "b");
}

TEST(TelnetFilterTest, AnyByteSequenceLeavesTheFilterWorking) {
    std::mt19937 random(1954);
    for (int round = 0; round < 200; ++round) {
        TelnetFilter f;
        std::string noise;
        for (int i = 0; i < 600; ++i) {
            // Mostly telnet's own bytes, to reach its odd corners.
            unsigned v = random() % 4 == 0 ? random() % 256 : 0xF0 + random() % 16;
            // Three draws in four land in 0xF0 to 0xFF, which holds SE, SB, the four verbs and
            // IAC.
            noise += char(v);
        }
        Receive(f, noise);
        // Whatever state that left: a subnegotiation end and a command end it.
        Received r = Receive(f, IAC + SE + IAC + "\xf1" + "hello");
        // The word is searched for, not compared with the whole data: noise that ends on a lone
        // IAC outside a subnegotiation pairs with the next IAC as a byte 255, and SE then comes
        // through as data before it.
        EXPECT_NE(r.data.find("hello"), std::string::npos) << "round " << round;
    }
}

// A raw telnet socket handed over by the board, the test at the caller's end.
class TelnetSocketTest : public ::testing::Test {
protected:
    // pair[0] becomes the board's line and pair[1] stays with the test. A small send buffer makes
    // the board's side fill after little output; the caller's end does not block, so Offer and
    // Drain return when the socket is full or empty.
    void SetUp() override {
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
        int small = 4096;
        ::setsockopt(pair[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
        ::fcntl(pair[1], F_SETFL, ::fcntl(pair[1], F_GETFL) | O_NONBLOCK);
        pc::MachineConfig c = pctest::testConfig();
        c.com[0].kind = pc::LineConfig::Kind::Socket;
        c.com[0].fd = pair[0];
        c.com[0].telnet = true;
        pc::boot(c);
        line = host::line(1);
        line->setDtr(true);
    }
    void TearDown() override {
        pc::shutdownHost();
        ::close(pair[1]);
    }
    // Writes as much of `bytes` as the socket takes now.
    size_t Offer(const std::string& bytes) {
        ssize_t n = ::write(pair[1], bytes.data(), bytes.size());
        return n > 0 ? size_t(n) : 0;
    }
    std::string Drain() {
        std::string got;
        char buffer[65536];
        for (ssize_t n; (n = ::read(pair[1], buffer, sizeof buffer)) > 0;) got.append(buffer, size_t(n));
        return got;
    }

    int pair[2] = {-1, -1};
    host::Line* line = nullptr;
};

// A caller who negotiates without end and never reads: the answers wait on the output with
// everything else, within its bound, and while the output is full nothing more is read.
TEST_F(TelnetSocketTest, AnswersToACallerWhoNeverReadsStayWithinTheOutputBound) {
    // The program's output fills the socket and all but a few bytes of the bound.
    const std::string text(1000, 't');
    size_t written = 0;
    // Fills to exactly 10 bytes of room. The inner loop sends up to that mark and the flush passes
    // on what the socket takes, which opens room again; once the socket takes nothing, the room is
    // still 10 and the loop ends. The letter t needs no doubling, so each byte sent costs one byte
    // of room.
    for (int i = 0; i < 100 && line->outputRoom() != 10; ++i) {
        while (line->outputRoom() > 10)
            written += line->send(reinterpret_cast<const uint8_t*>(text.data()), std::min(text.size(), line->outputRoom() - 10));
        line->flush();
    }
    ASSERT_EQ(line->outputRoom(), 10u);
    std::string storm;
    for (int option = 0; option < 256; ++option) storm += IAC + DO + char(option) + IAC + WILL + char(option);
    size_t offered = Offer(storm);
    // More than 100 requests are then in the socket, while 10 bytes of room hold three whole
    // answers.
    ASSERT_GT(offered, 300u);
    Offer("after");
    for (int i = 0; i < 50; ++i) pc::pumpHost();
    // The 3 allows for one answer that starts within the bound and runs over it.
    EXPECT_LE(line->outputWaiting(), host::Line::kOutputLimit + 3);
    EXPECT_EQ(line->available(), 0u) << "read on while the output was full";
    std::vector<int> fds;
    line->pollDescriptors(fds);
    EXPECT_TRUE(fds.empty()) << "an unread descriptor would end every idle wait at once";

    // The caller reads at last: the output goes, then the rest of the storm is read.
    std::string wire;
    // Drain makes room in the socket and the pump refills it from the waiting output, so the two
    // must alternate until the marker "after" has come through.
    for (int i = 0; i < 200 && line->available() < 5; ++i) {
        wire += Drain();
        pc::pumpHost();
    }
    wire += Drain();
    uint8_t got[8] = {};
    ASSERT_EQ(line->receive(got, 5), 5u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(got), 5), "after");
    for (int i = 0; i < 200 && !line->outputEmpty(); ++i) {
        line->flush();
        wire += Drain();
    }
    wire += Drain();
    std::string data;  // the wire without the negotiation
    // An offer or answer is three bytes, passed by i += 2 and the loop's own step. The program
    // sent only t, so no doubled IAC occurs. An IAC cut off at the end is kept as data and fails
    // the comparison.
    for (size_t i = 0; i < wire.size(); ++i) {
        if (wire[i] == IAC[0] && i + 2 < wire.size()) i += 2;
        else data += wire[i];
    }
    EXPECT_EQ(data, std::string(written, 't')) << "all of the program's output went, in one piece";
}

// The server on an ephemeral port of the loopback, a raw socket as the caller.
class TelnetServerTest : public pctest::SerialMachine {
protected:
    void SetUp() override {
        pc::MachineConfig c = pctest::testConfig();
        c.com[0].kind = pc::LineConfig::Kind::Telnet;
        c.com[0].address = "127.0.0.1";
        c.com[0].port = 0;
        c.com[0].telnet = true;
        pc::boot(c);
        server = host::line(1);
        ASSERT_NE(server, nullptr);
        ASSERT_TRUE(server->problem().empty()) << server->problem();
        port = server->listeningPort();
        ASSERT_GT(port, 0);
    }
    void TearDown() override {
        // client is -1 when nobody connected or the test has closed it already, so no descriptor
        // is closed twice.
        if (client >= 0) ::close(client);
        pc::shutdownHost();
    }

    int Connect() {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(uint16_t(port));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }
    // What the server has sent, waiting a little for it.
    std::string ReadClient(size_t atLeast) {
        std::string got;
        // At most 50 waits of 10 ms, about half a second. The flush comes first because output
        // still held by the line would not wake the poll.
        for (int i = 0; i < 50 && got.size() < atLeast; ++i) {
            server->flush();
            pollfd p{client, POLLIN, 0};
            if (::poll(&p, 1, 10) <= 0) continue;
            char buffer[512];
            ssize_t n = ::read(client, buffer, sizeof buffer);
            if (n <= 0) break;
            got.append(buffer, size_t(n));
        }
        return got;
    }

    host::Line* server = nullptr;
    int port = 0;
    int client = -1;
};

TEST_F(TelnetServerTest, TheCallerIsTakenWhenThePortIsOpened) {
    EXPECT_FALSE(server->carrier()) << "nobody yet";
    EXPECT_EQ(In(pc::uartreg::kMsr) & 0x80, 0);
    // The kernel completes a connection to a listening port by itself, so this succeeds before the
    // server has accepted anyone.
    client = Connect();
    ASSERT_GE(client, 0);
    Out(pc::uartreg::kMcr, 0x0B);  // DTR: the door waits for its caller here
    EXPECT_TRUE(server->carrier());
    // Fifteen bytes are the five opening offers of three bytes.
    EXPECT_NE(ReadClient(15).find(IAC + WILL + "\x01"), std::string::npos) << "the negotiation went out";

    const std::string typed = "hi\r\n";
    ASSERT_EQ(::write(client, typed.data(), typed.size()), ssize_t(typed.size()));
    std::string got;
    for (int i = 0; i < 50 && got.size() < 3; ++i) {
        ::poll(nullptr, 0, 5);
        Pump();
        while (In(pc::uartreg::kLsr) & 0x01) got += char(In(pc::uartreg::kData));
    }
    EXPECT_EQ(got, "hi\r");

    const uint8_t out[] = {'o', 0xff};
    server->send(out, sizeof out);
    EXPECT_EQ(ReadClient(3), "o" + IAC + IAC);

    EXPECT_LT(Connect(), 0) << "one caller: nobody else is listened for";
    ::close(client);
    client = -1;
    for (int i = 0; i < 50 && server->carrier(); ++i) {
        ::poll(nullptr, 0, 5);
        Pump();
    }
    EXPECT_FALSE(server->carrier()) << "the caller left";
}

TEST_F(TelnetServerTest, AHangUpSignalEndsTheWaitForACaller) {
    ::raise(SIGHUP);
    // The signal is raised first because this write waits for a caller and none will connect;
    // raised afterwards it would come too late to end the wait.
    Out(pc::uartreg::kMcr, 0x0B);
    EXPECT_FALSE(server->carrier());
    EXPECT_FALSE(server->answering());
}

}  // namespace
