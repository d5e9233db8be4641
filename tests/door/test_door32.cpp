// DOOR32.SYS: the variants boards write, what the comm handle leads to (an inherited socket
// or terminal, the standard streams, nothing), the record's fields, and files that do not
// hold what their lines must.
#include <fcntl.h>
#include <pty.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "door_session_fixture.h"
#include "host/line.h"
#include "pc/standard_streams.h"

namespace {

using pctest::StandardStreamsOn;

using doortest::Lines;
namespace fs = std::filesystem;
using Kind = pc::LineConfig::Kind;

// A DOOR32.SYS of eleven lines as a board writes it, with some replaced (line -> text).
std::vector<std::string> Door32Lines(const std::map<int, std::string>& changes = {}) {
    std::vector<std::string> lines = {"2",  "-1",          "38400",   "Harbour Lights BBS 2.4",
                                      "17", "Rosalind Achebe", "Rosie", "50",
                                      "44", "1",           "3"};
    for (const auto& [n, text] : changes) lines.at(size_t(n - 1)) = text;
    return lines;
}

// What the reader left behind COM1.
struct Port {
    Kind kind = Kind::Absent;
    int fd = -1;
    bool telnet = false;
};

class Door32Test : public doortest::DoorSessionTest {
protected:
    void SetUp() override {
        DoorSessionTest::SetUp();
        null_ = ::open("/dev/null", O_RDWR);
    }
    void TearDown() override {
        pc::shutdownHost();
        ::close(null_);
        DoorSessionTest::TearDown();
    }

    // Writes the file into node1/ under `onDisk`, boots the machine afresh (so that the
    // descriptors open now count as inherited) with the standard streams on `stdioFd`, and
    // reads it through a door configuration of type DOOR32. The port is looked at before the
    // standard streams are given back.
    int Read(const std::string& bytes, int stdioFd = -1, const std::string& onDisk = "door32.sys",
             pc::MachineConfig config = Config()) {
        std::error_code ignored;
        fs::remove_all(dir_ / "node1", ignored);  // one drop file at a time, in whatever case
        Write("node1/" + onDisk, bytes);
        WriteConfig("DOOR32", DosDir("node1"));
        StandardStreamsOn streams(stdioFd >= 0 ? stdioFd : null_);
        Boot(config);
        int result = RunReadDoorConfig({"zqn21", "door.cfg"});
        port_ = {};
        if (host::Line* line = host::line(1)) {
            port_ = {line->lineConfig().kind, line->lineConfig().fd, line->lineConfig().telnet};
        }
        pc::shutdownHost();
        return result;
    }
    std::string Path() const { return UpperDosDir("node1") + "\\DOOR32.SYS"; }

    int null_ = -1;
    Port port_;
};

// The variants boards write on Linux: the file's name in any case, LF or CR LF, a twelfth
// empty line, and comm type and handle that do or do not say where the caller is.
TEST_F(Door32Test, TheHandleIsTrustedOverTheCommType) {
    enum class Handle { Socket, Terminal, None, Zero, NotOpen };
    struct Case {
        const char* what;
        const char* type;
        Handle handle;
        bool crlf, extraLine;
        const char* onDisk;
        bool callerOnStdio;  // the standard streams are a socket of the caller's
        Kind kind;
        bool telnet;
    } cases[] = {
        {"telnet type, the real socket, LF", "2", Handle::Socket, false, false, "door32.sys", false,
         Kind::Socket, true},
        {"CR LF and a twelfth empty line", "2", Handle::Socket, true, true, "DOOR32.SYS", false, Kind::Socket,
         true},
        {"local type but a real socket", "0", Handle::Socket, false, false, "Door32.Sys", false, Kind::Socket,
         true},
        {"serial type on a terminal", "1", Handle::Terminal, false, false, "door32.sys", false, Kind::Socket,
         false},
        {"local type, no handle, caller on the standard streams", "0", Handle::None, false, false,
         "door32.sys", true, Kind::Stdio, true},
        {"telnet type, no handle, caller on the standard streams", "2", Handle::None, true, false,
         "door32.sys", true, Kind::Stdio, true},
        {"telnet type with handle 0, the standard input", "2", Handle::Zero, true, false, "door32.sys", true,
         Kind::Socket, true},
        {"a handle that is not open", "2", Handle::NotOpen, true, false, "door32.sys", true, Kind::Stdio,
         true},
    };
    int caller[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, caller), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh connection for each: a line closes the descriptor it was handed when it goes.
        int ours = -1, handle = -1;
        switch (c.handle) {
        case Handle::Socket: {
            int pair[2];
            ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
            ours = pair[0];
            handle = pair[1];
            break;
        }
        case Handle::Terminal: ASSERT_EQ(::openpty(&ours, &handle, nullptr, nullptr, nullptr), 0); break;
        case Handle::None: handle = -1; break;
        case Handle::Zero: handle = 0; break;
        case Handle::NotOpen: handle = 250; break;
        }
        std::string bytes = Lines(Door32Lines({{1, c.type}, {2, std::to_string(handle)}}), c.crlf);
        if (c.extraLine) bytes += c.crlf ? "\r\n" : "\n";
        TDResetSession();
        pc::scriptedOutput().clear();
        ASSERT_EQ(Read(bytes, c.callerOnStdio ? caller[1] : -1, c.onDisk), crt::kReturnedNormally)
            << ConsoleText();
        EXPECT_EQ(port_.kind, c.kind);
        if (c.kind == Kind::Socket) {
            EXPECT_EQ(port_.fd, handle);
        }
        EXPECT_EQ(port_.telnet, c.telnet);
        EXPECT_EQ(TDSerialPort, 1);
        EXPECT_EQ(TDBaudRate, 38400);
        EXPECT_STREQ(TDUserName, "Rosalind Achebe");
        if (ours >= 0) ::close(ours);
    }
    for (int fd : caller) ::close(fd);
}

TEST_F(Door32Test, LocalTypeWithNobodyOnTheStandardStreamsIsALocalSession) {
    ASSERT_EQ(Read(Lines(Door32Lines({{1, "0"}, {3, "0"}}))), crt::kReturnedNormally) << ConsoleText();
    EXPECT_EQ(port_.kind, Kind::Absent);
    EXPECT_EQ(TDSerialPort, 0);
    EXPECT_EQ(TDBaudRate, 0);
}

TEST_F(Door32Test, ACallerTypeWithNoCallerAnywhereStopsTheDoor) {
    for (const char* type : {"1", "2"}) {
        SCOPED_TRACE(type);
        pc::scriptedOutput().clear();
        EXPECT_EQ(Read(Lines(Door32Lines({{1, type}, {2, "-1"}}))), 1);
        EXPECT_EQ(ConsoleText(), "\xfe ERROR: " + Path() + ", line 2: comm type " + type +
                                     " needs a caller, but handle -1 leads to none, nor do the standard "
                                     "streams!\a\a\n");
        EXPECT_EQ(port_.kind, Kind::Absent);
    }
}

TEST_F(Door32Test, AConfiguredPortWins) {
    int sockets[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
    pc::MachineConfig c = Config();
    c.com[0].kind = Kind::Scripted;
    ASSERT_EQ(Read(Lines(Door32Lines({{1, "0"}, {2, std::to_string(sockets[1])}})), -1, "door32.sys", c),
              crt::kReturnedNormally)
        << ConsoleText();
    EXPECT_EQ(port_.kind, Kind::Scripted);
    EXPECT_EQ(TDSerialPort, 1);
    for (int fd : sockets) ::close(fd);
}

TEST_F(Door32Test, TelnetOnAHandedOverSocketCanBeTurnedOff) {
    int sockets[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
    pc::MachineConfig c = Config();
    c.handOverTelnet = false;
    ASSERT_EQ(Read(Lines(Door32Lines({{2, std::to_string(sockets[1])}})), -1, "door32.sys", c),
              crt::kReturnedNormally);
    EXPECT_EQ(port_.kind, Kind::Socket);
    EXPECT_FALSE(port_.telnet);
    ::close(sockets[0]);
}

TEST_F(Door32Test, TheRecordsFields) {
    struct Case {
        std::map<int, std::string> changes;
        const char *name, *alias;
        int security, minutes, ansi, node;
        long baud;
    } cases[] = {
        {{}, "Rosalind Achebe", "Rosie", 50, 44, 1, 3, 38400},
        {{{3, "115200"}, {8, " 255 "}, {10, "0"}, {11, "12"}}, "Rosalind Achebe", "Rosie", 255, 44, 0, 12, 115200},
        {{{3, "0"}, {10, "2"}}, "Rosalind Achebe", "Rosie", 50, 44, 1, 3, 38400},  // a nominal rate
        {{{7, ""}}, "Rosalind Achebe", "Rosalind Achebe", 50, 44, 1, 3, 38400},
        {{{6, ""}}, "Rosie", "Rosie", 50, 44, 1, 3, 38400},
        // More minutes than the field holds are held at its largest value, never wrapped.
        {{{9, "99999"}}, "Rosalind Achebe", "Rosie", 50, 32767, 1, 3, 38400},
        {{{9, "4294967356"}}, "Rosalind Achebe", "Rosie", 50, 32767, 1, 3, 38400},
        {{{9, "-70000"}}, "Rosalind Achebe", "Rosie", 50, -32768, 1, 3, 38400},
        {{{9, "32767"}}, "Rosalind Achebe", "Rosie", 50, 32767, 1, 3, 38400},
        {{{6, std::string(90, 'N')}}, "", "Rosie", 50, 44, 1, 3, 38400},  // cut to 80, below
    };
    int caller[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, caller), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.changes));
        TDResetSession();
        ASSERT_EQ(Read(Lines(Door32Lines(c.changes)), caller[1]), crt::kReturnedNormally) << ConsoleText();
        std::string name = *c.name ? c.name : std::string(80, 'N');
        EXPECT_EQ(std::string(TDUserName), name);
        EXPECT_STREQ(TDAlias, c.alias);
        EXPECT_EQ(TDSecurityLevel, c.security);
        EXPECT_EQ(TDMinutesLeft, c.minutes);
        EXPECT_EQ(TDAnsiColor, c.ansi);
        EXPECT_EQ(TDNode, c.node);
        EXPECT_EQ(TDBaudRate, c.baud);
    }
    for (int fd : caller) ::close(fd);
}

TEST_F(Door32Test, FilesThatDoNotHoldWhatTheirLinesMust) {
    struct Case {
        std::string bytes;
        int line;
        const char* what;
    } cases[] = {
        {Lines(Door32Lines({{1, "3"}})), 1, "the comm type is not 0 (local), 1 (serial) or 2 (telnet)"},
        {Lines(Door32Lines({{1, "telnet"}})), 1, "the comm type is not a number"},
        {Lines(Door32Lines({{1, ""}})), 1, "the comm type is not a number"},
        {Lines(Door32Lines({{2, "socket 5"}})), 2, "the comm handle is not a number"},
        {Lines(Door32Lines({{3, "38400 baud"}})), 3, "the rate is not a number"},
        {Lines(Door32Lines({{3, "-1"}})), 3, "the rate is negative"},
        {Lines(Door32Lines({{8, ""}})), 8, "the security level is not a number"},
        {Lines(Door32Lines({{9, "44.5"}})), 9, "the time left is not a number"},
        {Lines(Door32Lines({{10, "ANSI"}})), 10, "the emulation is not a number"},
        {Lines(Door32Lines({{11, "node 3"}})), 11, "the node number is not a number"},
        {Lines(Door32Lines({{6, ""}, {7, ""}})), 6, "the caller has no name (nor an alias on line 7)"},
        {Lines(Door32Lines({{4, std::string(300, 'B')}})), 4, "the line is longer than 255 characters"},
        {Lines({"2", "-1", "38400", "Harbour Lights BBS 2.4", "17", "Rosalind Achebe", "Rosie", "50"}), 9,
         "the line is missing"},
        {"2\n-1\n38400\nHarbour Lights BBS 2.4\n17\nRosalind Achebe\nRosie\n50\n44\n1", 11,
         "the line is missing"},  // ten lines, the last without its line end
        {"", 1, "the line is missing"},
        {Lines(Door32Lines()).substr(0, 30) + "\x1a" + Lines(Door32Lines()).substr(30), 5,
         "the line is missing"},  // a text file ends at its Ctrl-Z
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TDResetSession();
        pc::scriptedOutput().clear();
        EXPECT_EQ(Read(c.bytes), 1);
        EXPECT_EQ(ConsoleText(), "\xfe ERROR: " + Path() + ", line " + std::to_string(c.line) + ": " +
                                     c.what + "!\a\a\n");
        EXPECT_EQ(port_.kind, Kind::Absent);  // nothing attached for a file that is wrong
        EXPECT_EQ(gfile, nullptr);
    }
}

TEST_F(Door32Test, AMissingFileIsNamed) {
    WriteConfig("door32", DosDir("node1"));
    EXPECT_EQ(RunReadDoorConfig({"zqn21", "door.cfg"}), 1);
    EXPECT_EQ(ConsoleText(), "\xfe ERROR: " + Path() + " not found!\a\a\n");
}

}  // namespace
