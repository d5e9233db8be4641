// Telnet processing on a caller's line, and the built-in telnet server for one caller.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "pc/host/telnet_filter.h"
#include "serial_fixture.h"

namespace {

using pc::host::TelnetFilter;

const std::string IAC = "\xff", SB = "\xfa", SE = "\xf0", WILL = "\xfb", WONT = "\xfc", DO = "\xfd",
                  DONT = "\xfe";

struct Received {
    std::string data, reply;
};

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
        TelnetFilter whole, pieces;
        EXPECT_EQ(Receive(whole, c.wire).data, c.data);
        EXPECT_EQ(ReceiveBytewise(pieces, c.wire), c.data);
    }
}

TEST(TelnetFilterTest, TheServerOffersBinaryEchoAndSuppressGoAhead) {
    TelnetFilter f;
    std::string wire;
    f.start(wire);
    for (const std::string& offer : {IAC + WILL + "\x01", IAC + WILL + "\x03", IAC + DO + "\x03",
                                     IAC + WILL + std::string(1, '\0'), IAC + DO + std::string(1, '\0')})
        EXPECT_NE(wire.find(offer), std::string::npos);
}

TEST(TelnetFilterTest, OtherOptionsAreRefused) {
    TelnetFilter f;
    std::string wire;
    f.start(wire);
    Received r = Receive(f, IAC + DO + "\x18" + IAC + WILL + "\x1f" + "ok");
    EXPECT_EQ(r.data, "ok");
    EXPECT_NE(r.reply.find(IAC + WONT + "\x18"), std::string::npos);
    EXPECT_NE(r.reply.find(IAC + DONT + "\x1f"), std::string::npos);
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
            noise += char(v);
        }
        Receive(f, noise);
        // Whatever state that left: a subnegotiation end and a command end it.
        Received r = Receive(f, IAC + SE + IAC + "\xf1" + "hello");
        EXPECT_NE(r.data.find("hello"), std::string::npos) << "round " << round;
    }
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
        server = pc::host::line(1);
        ASSERT_NE(server, nullptr);
        ASSERT_TRUE(server->problem().empty()) << server->problem();
        port = server->listeningPort();
        ASSERT_GT(port, 0);
    }
    void TearDown() override {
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

    pc::host::Line* server = nullptr;
    int port = 0;
    int client = -1;
};

TEST_F(TelnetServerTest, TheCallerIsTakenWhenThePortIsOpened) {
    EXPECT_FALSE(server->carrier()) << "nobody yet";
    EXPECT_EQ(In(pc::uartreg::kMsr) & 0x80, 0);
    client = Connect();
    ASSERT_GE(client, 0);
    Out(pc::uartreg::kMcr, 0x0B);  // DTR: the door waits for its caller here
    EXPECT_TRUE(server->carrier());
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
    Out(pc::uartreg::kMcr, 0x0B);
    EXPECT_FALSE(server->carrier());
    EXPECT_FALSE(server->answering());
}

}  // namespace
