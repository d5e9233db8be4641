// What the caller sent before the door looked at the port is there when it looks: keys typed
// while the board started the door, or on connecting to the telnet server, are thrown away
// by the terminal check and never taken for its answer. On a handed-over socket, on a
// terminal handed over by its descriptor, on the telnet server; through the UART and
// through the FOSSIL driver.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pty.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "serial_fixture.h"

namespace doortest {
namespace {

enum class Transport { Socket, Terminal, TelnetServer };
enum class Driver { Uart, Fossil };
struct Setup {
    Transport transport;
    Driver driver;
};

std::string SetupName(const ::testing::TestParamInfo<Setup>& info) {
    const char* t = info.param.transport == Transport::Socket     ? "Socket"
                    : info.param.transport == Transport::Terminal ? "Terminal"
                                                                  : "TelnetServer";
    return std::string(t) + (info.param.driver == Driver::Uart ? "Uart" : "Fossil");
}

// The caller's terminal on the far end of a real descriptor: it answers the ANSI probe
// with a cursor position report as soon as the probe has come.
class FarTerminal : public pc::HostPollable {
public:
    explicit FarTerminal(int fd) : fd_(fd) {
        ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
        pc::addPollable(this);
    }
    ~FarTerminal() override { pc::removePollable(this); }
    void pollDescriptors(std::vector<int>&) const override {}
    bool canAnswer() const override { return true; }
    void pump() override {
        char buffer[512];
        for (ssize_t n; (n = ::read(fd_, buffer, sizeof buffer)) > 0;) seen_.append(buffer, size_t(n));
        if (!answered_ && seen_.find("\x1b[6n") != std::string::npos) {
            answered_ = true;
            ASSERT_EQ(::write(fd_, "\x1b[24;80R", 8), 8);
        }
    }

private:
    int fd_;
    std::string seen_;
    bool answered_ = false;
};

class WaitingInputTest : public SerialTest, public ::testing::WithParamInterface<Setup> {
protected:
    void TearDown() override {
        SerialTest::TearDown();
        for (int fd : {caller_, door_})
            if (fd >= 0) ::close(fd);
    }

    // The machine with COM1 on the transport; the caller has typed "k" before the door
    // opens the port.
    void BootWithAKeyTyped() {
        pc::MachineConfig c = Config();
        c.unansweredLimitMs = 0;
        c.fossil = GetParam().driver == Driver::Fossil;
        pc::LineConfig& line = c.com[0];
        switch (GetParam().transport) {
        case Transport::Socket: {
            int pair[2];
            ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
            caller_ = pair[1];
            line.kind = pc::LineConfig::Kind::Socket;
            line.fd = pair[0];  // the line owns it from now on
            break;
        }
        case Transport::Terminal:
            ASSERT_EQ(::openpty(&caller_, &door_, nullptr, nullptr, nullptr), 0);
            line.kind = pc::LineConfig::Kind::Socket;
            line.fd = ::dup(door_);
            break;
        case Transport::TelnetServer:
            line.kind = pc::LineConfig::Kind::Telnet;
            line.port = 0;
            line.telnet = true;
            break;
        }
        if (GetParam().transport != Transport::TelnetServer) {
            ASSERT_EQ(::write(caller_, "k", 1), 1);
        }
        Reboot(c);
        if (GetParam().transport == Transport::TelnetServer) {
            caller_ = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_port = htons(uint16_t(host::line(1)->listeningPort()));
            to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            ASSERT_EQ(::connect(caller_, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
            ASSERT_EQ(::write(caller_, "k", 1), 1);  // at once, before the door takes the call
        }
    }

    int caller_ = -1, door_ = -1;
};

TEST_P(WaitingInputTest, AKeyTypedBeforeTheTerminalCheckIsNotItsAnswer) {
    BootWithAKeyTyped();
    if (GetParam().driver == Driver::Fossil) {
        ASSERT_EQ(TDDetectFOSSIL(), 1);
    }
    TDBaudRate = 38400;
    TDSerialPort = 1;
    TDCommOpen(1);
    TDCommSetPort(38400, 8, 0, 1);
    FarTerminal terminal(caller_);

    EXPECT_EQ(TDDetectANSI(), 1) << "the key was taken for the answer";
    crt::delay(500);
    EXPECT_EQ(TDCommKeyPressed(), 0) << "the report came in as keys";
    TDCommClose();
}

INSTANTIATE_TEST_SUITE_P(Lines, WaitingInputTest,
                         ::testing::Values(Setup{Transport::Socket, Driver::Uart},
                                           Setup{Transport::Socket, Driver::Fossil},
                                           Setup{Transport::Terminal, Driver::Uart},
                                           Setup{Transport::Terminal, Driver::Fossil},
                                           Setup{Transport::TelnetServer, Driver::Uart},
                                           Setup{Transport::TelnetServer, Driver::Fossil}),
                         SetupName);

}  // namespace
}  // namespace doortest
