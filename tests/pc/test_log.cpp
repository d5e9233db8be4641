// The machine's log: time-stamped whole lines appended to a file, escapes that keep a line
// whole, standard error as the second place for what ends the program (never the caller's
// line), the checks of ZQN_LOG and of unknown ZQN_ variables at start, the settings named
// back, the process facts behind the in-use flag, and the waits a sysop needs to see.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "machine_fixture.h"
#include "pc/caller_wait.h"
#include "pc/com_settings.h"
#include "crt/console.h"
#include "host/console.h"
#include "pc/console.h"
#include "host/line.h"
#include "host/log_file.h"
#include "host/process_info.h"
#include "pc/log.h"
#include "crt/runtime.h"
#include "pc/service.h"
#include "scratch_dir.h"

namespace {

// Binary mode keeps each byte as written. A file that does not exist reads as an empty string.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The start of a log line as the tests expect it: the test configuration's clock, still at its
// starting second, and this process's number. A test that let a second of virtual time pass before
// logging would no longer match.
std::string stampOfTestClock() {
    return "2026-03-14 12:00:00 zqn21[" + std::to_string(::getpid()) + "]: ";
}

// Standard error sent to a file while the object lives.
class CapturedStderr {
public:
    explicit CapturedStderr(const std::string& path) {
        ::fflush(stderr);
        // The copy keeps the real standard error open while descriptor 2 points to the file; the
        // flush before it sends earlier text to its old place.
        saved_ = ::dup(STDERR_FILENO);
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(fd, STDERR_FILENO);
        ::close(fd);
    }
    // Puts the real standard error back. Tests close the scope around this object before they read
    // the file, so that later test messages do not end up there.
    ~CapturedStderr() {
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
    }

private:
    int saved_;
};

// A machine without a sysop's terminal: console text then goes to the log file as well.
pc::MachineConfig unattended(const std::string& log) {
    pc::MachineConfig c = pctest::testConfig();
    c.console = pc::ConsoleKind::None;
    c.logFile = log;
    return c;
}

TEST(Log, LinesAreTimeStampedAppendedAndStartOnALineOfTheirOwn) {
    pctest::ScratchDir dir;
    {
        std::ofstream(dir / "zqn21.log") << "an earlier node's line\n";
    }
    pc::boot(unattended("zqn21.log"));  // relative: from the directory at boot
    crt::con::puts("console text without its line end");
    pc::log::line("first");
    ASSERT_EQ(::chdir("/"), 0);  // the program may change directory; the log stays
    pc::log::line("second");
    pc::shutdownHost();
    EXPECT_EQ(readAll(dir / "zqn21.log"), "an earlier node's line\n" + stampOfTestClock() +
                                              "console text without its line end\n" + stampOfTestClock() +
                                              "first\n" + stampOfTestClock() + "second\n");
}

TEST(Log, NoTextCanStartALineOfItsOwnOrForgeAField) {
    pc::boot(pctest::testConfig());  // scripted console: the log is kept in memory
    host::logfile::scriptedLog().clear();
    pc::log::line("a\nforged line\r\x1b[2J\x7f end");
    EXPECT_EQ(host::logfile::scriptedLog(), stampOfTestClock() + "a\\x0aforged line\\x0d\\x1b[2J\\x7f end\n");

    const std::pair<std::string, std::string> cases[] = {
        {"Joe Caller", "\"Joe Caller\""},
        {"Joe\" end=normal", "\"Joe\\\" end\\x3dnormal\""},
        {"back\\slash", "\"back\\\\slash\""},
        {"two\nlines", "\"two\\x0alines\""},
        {"Andr\x82", "\"Andr\xc3\xa9\""},  // code page 437 as UTF-8
        {"", "\"\""},
    };
    for (const auto& [name, want] : cases) EXPECT_EQ(pc::log::quoted(name), want) << name;
    EXPECT_EQ(pc::log::dosText("\xfe ERROR\a"), "\xe2\x96\xa0 ERROR\\x07");
}

TEST(Log, ALogThatCannotBeWrittenFallsBackToStandardError) {
    pctest::ScratchDir dir;
    {
        CapturedStderr err(dir / "stderr");
        // The directory is missing, so the log cannot be opened. The line must reach standard
        // error with its stamp, just as it would have stood in the file.
        pc::boot(unattended(dir / "no-such-dir/zqn21.log"));
        pc::log::line("kept all the same");
        pc::shutdownHost();
    }
    EXPECT_EQ(readAll(dir / "stderr"), stampOfTestClock() + "kept all the same\n");
}

TEST(Log, AlertsGoToStandardErrorUnlessItIsTheCallersLine) {
    pctest::ScratchDir dir;
    {
        CapturedStderr err(dir / "stderr");
        pc::boot(unattended(dir / "zqn21.log"));
        pc::log::alert("start-up error: /srv/bbs/node1/DOOR.SYS not found");
        pc::shutdownHost();
    }
    EXPECT_EQ(readAll(dir / "stderr"), "zqn21: start-up error: /srv/bbs/node1/DOOR.SYS not found\n");
    EXPECT_EQ(readAll(dir / "zqn21.log"), stampOfTestClock() + "start-up error: /srv/bbs/node1/DOOR.SYS not found\n");

    // The board gave the caller's connection as a descriptor that is also standard error.
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(pair[0], STDERR_FILENO);
    pc::MachineConfig c = unattended(dir / "zqn21.log");
    c.com[0].kind = pc::LineConfig::Kind::Socket;
    c.com[0].fd = pair[0];
    pc::boot(c);
    EXPECT_TRUE(host::logfile::stderrIsCallersLine());
    pc::log::alert("for the sysop only");
    pc::shutdownHost();
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    char got[64];
    EXPECT_LT(::recv(pair[1], got, sizeof got, MSG_DONTWAIT), 1) << "nothing reached the caller";
    ::close(pair[1]);
    EXPECT_NE(readAll(dir / "zqn21.log").find("for the sysop only"), std::string::npos);
}

TEST(Log, SysopLinesGoToTheConsoleAndTheLog) {
    pc::boot(pctest::testConfig());
    pc::scriptedOutput().clear();
    host::logfile::scriptedLog().clear();
    pc::log::sysop("Waiting for a caller");
    EXPECT_EQ(pc::scriptedOutput(), "Waiting for a caller\n");
    EXPECT_EQ(host::logfile::scriptedLog(), stampOfTestClock() + "Waiting for a caller\n");

    // Without a sysop terminal the console is the log itself: the line is there once.
    pctest::ScratchDir dir;
    pc::boot(unattended("zqn21.log"));
    pc::log::sysop("once");
    pc::shutdownHost();
    EXPECT_EQ(readAll(dir / "zqn21.log"), stampOfTestClock() + "once\n");
}

// Only the machine's own records have fields: text from outside in a free line (a path, a
// drop file's line, console text) cannot make a grep for a field find that line, nor a name
// in a record a session that did not end that way.
TEST(Log, OnlyRecordsHaveFields) {
    pc::boot(pctest::testConfig());
    host::logfile::scriptedLog().clear();
    pc::log::line("start-up error: /srv/a session b/end=carrier-lost/DOOR.SYS not found");
    pc::log::record("session node=1 caller=" + pc::log::quoted("x end=carrier-lost") + " end=normal");
    const std::string log = host::logfile::scriptedLog();
    EXPECT_EQ(log, stampOfTestClock() + "start-up error: /srv/a session b/end\\x3dcarrier-lost/DOOR.SYS not found\n" +
                       stampOfTestClock() + "session node=1 caller=\"x end\\x3dcarrier-lost\" end=normal\n");
    EXPECT_EQ(log.find("end=carrier-lost"), std::string::npos);
}

// Console text in the log (a node without a sysop terminal) is cut into lines of the log's
// own, each stamped and escaped; a line left open is ended by the next line of the log, and
// by the program's end.
TEST(Log, ConsoleTextBecomesLinesOfTheLog) {
    pctest::ScratchDir dir;
    pc::boot(unattended("zqn21.log"));
    crt::con::puts("\xfe ERROR: one\r\n\n two\a\a");
    pc::log::line("between");
    crt::con::puts("\nEnter the SYSOP's name: ");
    pc::shutdownHost();
    const std::string s = stampOfTestClock();
    EXPECT_EQ(readAll(dir / "zqn21.log"), s + "\xe2\x96\xa0 ERROR: one\n" + s + " two\\x07\\x07\n" + s + "between\n" + s +
                                              "Enter the SYSOP's name: \n");
}

// ZQN_LOG with %n: a log for each node, named once the drop file has given the node; what came
// before waits for the name. A run that never learns its node logs with %n as 0.
TEST(Log, ANameWithTheNodeWaitsForIt) {
    pctest::ScratchDir dir;
    pc::boot(unattended("node%n-%%.log"));
    pc::log::line("before the drop file");
    EXPECT_FALSE(pctest::exists(dir / "node3-%.log"));
    pc::log::setNode(3);
    pc::log::line("after it");
    pc::shutdownHost();
    const std::string s = stampOfTestClock();
    EXPECT_EQ(readAll(dir / "node3-%.log"), s + "before the drop file\n" + s + "after it\n");

    pc::boot(unattended("node%n-%%.log"));
    pc::log::line("a sysop's command");
    pc::shutdownHost();
    EXPECT_EQ(readAll(dir / "node0-%.log"), s + "a sysop's command\n");
}

// Standard error is a pipe that nobody reads, full: a line for it is dropped at once, and the
// board's descriptor keeps its flags (no O_NONBLOCK put on the pipe it shares with the board).
TEST(Log, StandardErrorThatIsFullNeverHoldsTheDoor) {
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(pipe[1], STDERR_FILENO);
        int filler = ::open(("/proc/self/fd/" + std::to_string(pipe[1])).c_str(), O_WRONLY | O_NONBLOCK);
        char block[4096] = {};
        while (::write(filler, block, sizeof block) > 0) {
        }
        pc::boot(unattended("/dev/null"));
        for (int i = 0; i < 100; ++i) pc::log::alert("a start-up error nobody reads");
        const bool blocking = (::fcntl(STDERR_FILENO, F_GETFL) & O_NONBLOCK) == 0;
        ::_exit(blocking ? 0 : 3);
    }
    ASSERT_GT(child, 0);
    ::close(pipe[1]);
    int status = -1;
    for (int i = 0; i < 500 && ::waitpid(child, &status, WNOHANG) == 0; ++i) ::usleep(10'000);
    if (::waitpid(child, &status, WNOHANG) == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        ADD_FAILURE() << "a write to standard error held the door";
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ::close(pipe[0]);
}

// inetd hands the door its connection as descriptors 0, 1 and 2: standard error is the caller's
// before any line is made of it, and stays so when a drop file hands the connection over.
TEST(Log, AConnectionOnTheStandardStreamsNeverGetsTheDoorsMessages) {
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    const int savedIn = ::dup(STDIN_FILENO), savedErr = ::dup(STDERR_FILENO);
    ::dup2(pair[0], STDIN_FILENO);
    ::dup2(pair[0], STDERR_FILENO);
    pc::boot(unattended("/dev/null"));
    EXPECT_TRUE(host::logfile::stderrIsCallersLine());
    pc::log::alert("ZQN_CONSOL is not a setting");
    pc::log::standardError("zqn21: the usage\n");
    pc::shutdownHost();
    ::dup2(savedIn, STDIN_FILENO);
    ::dup2(savedErr, STDERR_FILENO);
    ::close(savedIn);
    ::close(savedErr);
    char got[64];
    EXPECT_LT(::recv(pair[1], got, sizeof got, MSG_DONTWAIT), 1) << "nothing reached the caller";

    // A connection handed over by its descriptor after the boot (DOOR32.SYS's comm handle).
    const int other = ::dup(STDERR_FILENO);
    ::dup2(pair[0], STDERR_FILENO);
    pc::boot(unattended("/dev/null"));
    EXPECT_FALSE(host::logfile::stderrIsCallersLine());  // a socket of its own, as a journal's
    pc::LineConfig handed;
    handed.kind = pc::LineConfig::Kind::Socket;
    handed.fd = pair[0];
    host::logfile::noteLine(handed);
    pc::log::alert("for the sysop only");
    pc::shutdownHost();
    ::dup2(other, STDERR_FILENO);
    ::close(other);
    EXPECT_LT(::recv(pair[1], got, sizeof got, MSG_DONTWAIT), 1) << "nothing reached the caller";
    ::close(pair[0]);
    ::close(pair[1]);
}

TEST(LogSetting, AnUnwritableLogIsAnErrorAtStart) {
    pctest::ScratchDir dir;
    ::mkdir((dir / "closed").c_str(), 0555);
    ::mkdir((dir / "a-directory").c_str(), 0755);
    std::ofstream(dir / "a-file") << "x";
    const bool root = ::geteuid() == 0;  // root writes where the modes say no
    struct Case {
        std::string path;
        bool ok;
    } cases[] = {
        {dir / "zqn21.log", true},
        {dir / "no-such-dir/zqn21.log", false},
        {dir / "a-directory", false},
        {dir / "closed/zqn21.log", root},
        {dir / "a-file/zqn21.log", false},
        {dir / "node%n.log", true},  // known once the node is: its directory is checked
        {dir / "no-such-dir/node%n.log", false},
        {dir / "node%n/zqn21.log", true},  // a directory of the node's own: nothing to check yet
    };
    for (const Case& k : cases) {
        pc::MachineConfig c;
        std::string error;
        EXPECT_EQ(pc::configFromVariables({{"ZQN_LOG", k.path}}, c, error), k.ok) << k.path;
        if (!k.ok) {
            EXPECT_EQ(error.rfind("ZQN_LOG: \"" + k.path + "\"", 0), 0u) << error;
        }
    }
    ::chmod((dir / "closed").c_str(), 0755);
}

// Guards the list of known names: a setting that is read but missing from that list would bring a
// warning here. A new setting belongs in this test too.
TEST(LogSetting, EverySettingOfTheMachineIsKnown) {
    pc::MachineConfig c;
    std::string error;
    ASSERT_TRUE(pc::configFromVariables({{"ZQN_CONSOLE", "none"}, {"ZQN_VIDEO", "vga"}, {"ZQN_MULTITASKER", "none"},
                                         {"ZQN_COM1", "stdio"}, {"ZQN_COM2", "none"}, {"ZQN_COM3", "none"},
                                         {"ZQN_COM4", "none"}, {"ZQN_FOSSIL", "0"}, {"ZQN_DOOR32_TELNET", "0"},
                                         {"ZQN_CLOCK", "real"}, {"ZQN_DRIVE_D", "/tmp"}},
                                        c, error))
        << error;
    // front() is evaluated only when the expectation fails, and then the list has an entry.
    EXPECT_TRUE(c.warnings.empty()) << c.warnings.front();
}

TEST(LogSetting, AnUnknownVariableIsReportedWithTheNearestName) {
    pc::MachineConfig c;
    std::string error;
    ASSERT_TRUE(pc::configFromVariables({{"ZQN_CONSOL", "none"}, {"ZQN_COM1", "stdio"}, {"ZQN_WHATEVER", "1"},
                                         {"ZQN_DRIVE_D", "/tmp"}, {"OTHER", "x"}},
                                        c, error))
        << error;
    EXPECT_EQ(c.console, pc::ConsoleKind::Tty) << "the misspelt setting does nothing";
    ASSERT_EQ(c.warnings.size(), 2u);
    EXPECT_EQ(c.warnings[0], "ZQN_CONSOL is not a setting of the door's machine (ignored); did you mean ZQN_CONSOLE?");
    EXPECT_EQ(c.warnings[1], "ZQN_WHATEVER is not a setting of the door's machine (ignored)");

    // The boot reports them.
    pc::MachineConfig booted = pctest::testConfig();
    booted.warnings = c.warnings;
    pc::boot(booted);
    EXPECT_NE(host::logfile::scriptedLog().find("did you mean ZQN_CONSOLE?"), std::string::npos);
    EXPECT_NE(host::logfile::scriptedErrors().find("zqn21: ZQN_WHATEVER is not a setting"), std::string::npos);
}

TEST(ComSettings, EachPortNamesItsSettingAsWritten) {
    pc::MachineConfig c;
    std::string error;
    ASSERT_TRUE(pc::configFromVariables({{"ZQN_COM1", "stdio"},
                                         {"ZQN_COM2", "telnet:2323"},
                                         {"ZQN_COM3", "telnet:[::1]:23,raw,utf8"},
                                         {"ZQN_COM4", "serial:/dev/ttyS0,pace"}},
                                        c, error));
    // Port 0 lets the system choose a free port.
    c.com[1].port = 0;  // nothing listens on 2323 in a test
    c.console = pc::ConsoleKind::Scripted;
    c.virtualClock = true;
    // COM3 and COM4 are emptied again after the parsing, so this boot opens neither the second
    // listener nor the serial device.
    c.com[2] = c.com[3] = pc::LineConfig{};
    pc::boot(c);
    EXPECT_EQ(pc::comSetting(1), "stdio");
    // The written form fills in the loopback address that the short telnet:2323 left out. The port
    // is the configured one, 0, and not the number the system chose.
    EXPECT_EQ(pc::comSetting(2), "telnet:127.0.0.1:0");
    EXPECT_EQ(pc::comSetting(3), "");
    EXPECT_EQ(pc::comSettingName(2), "ZQN_COM2");
    pc::shutdownHost();

    pc::MachineConfig d;
    ASSERT_TRUE(pc::configFromVariables({{"ZQN_COM3", "telnet:[::1]:23,raw,utf8"}, {"ZQN_COM4", "fd:2,telnet,pace"}},
                                        d, error));
    d.console = pc::ConsoleKind::Scripted;
    // Port 23 is normally reserved for privileged processes, so the parsed number is replaced here
    // too.
    d.com[2].port = 0;
    // The line gets a duplicate, so closing it cannot take away the test's own standard error.
    d.com[3].fd = ::dup(STDERR_FILENO);
    pc::boot(d);
    EXPECT_EQ(pc::comSetting(3), "telnet:[::1]:0,raw,utf8");
    EXPECT_EQ(pc::comSetting(4), "fd:" + std::to_string(d.com[3].fd) + ",telnet,pace");
    pc::shutdownHost();
}

TEST(HostInfo, AProcessIsRunningUntilItIsGone) {
    EXPECT_EQ(host::process::processId(), long(::getpid()));
    EXPECT_FALSE(host::process::hostName().empty());
    EXPECT_EQ(host::process::processState(host::process::processId()), host::process::ProcessState::Gone)
        << "this process did not make the flag it finds";
    EXPECT_EQ(host::process::processState(0), host::process::ProcessState::Gone);
    const pid_t child = ::fork();
    if (child == 0) {
        ::pause();
        ::_exit(0);
    }
    ASSERT_GT(child, 0);
    EXPECT_EQ(host::process::processState(child), host::process::ProcessState::Running) << "the same program";
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_EQ(host::process::processState(child), host::process::ProcessState::Gone);
}

// A line the program never opened brings it no caller: a local session on a board that gives
// the caller on standard streams ends its waits as if nobody were there.
TEST(Unanswered, AConnectedLineThatIsNeverOpenedCannotAnswer) {
    pc::MachineConfig c = pctest::testConfig();
    c.console = pc::ConsoleKind::None;
    c.logFile = "/dev/null";
    c.unansweredLimitMs = 2000;
    c.com[0].kind = pc::LineConfig::Kind::Scripted;
    pc::boot(c);
    host::Line* line = host::line(1);
    ASSERT_TRUE(line->carrier());
    EXPECT_FALSE(line->canAnswer());
    EXPECT_FALSE(pc::endedUnanswered());
    const int64_t start = pc::timebase::sinceStartMicros();
    EXPECT_EQ(crt::runUntilExit([] {
                  for (int i = 0; i < 10'000'000; ++i) pc::idlePoll();  // a local key loop
              }),
              0);
    EXPECT_LT(pc::timebase::sinceStartMicros() - start, 2'100'000);
    EXPECT_TRUE(pc::endedUnanswered());

    pc::boot(c);
    line = host::line(1);
    line->setDtr(true);  // the port is opened: the caller can answer
    EXPECT_TRUE(line->canAnswer());
    EXPECT_EQ(crt::runUntilExit([] {
                  for (int i = 0; i < 1000; ++i) pc::idleWait(10);
              }),
              crt::kReturnedNormally);
    pc::shutdownHost();
}

TEST(CallerWait, TheSysopSeesWhereTheServerListens) {
    pc::MachineConfig c = pctest::testConfig();
    c.com[0].kind = pc::LineConfig::Kind::Telnet;
    c.com[0].port = 0;
    c.com[0].telnet = true;
    pc::boot(c);
    host::Line* server = host::line(1);
    const int port = server->listeningPort();
    ASSERT_GT(port, 0);
    // The caller is already there: the wait takes it at once.
    int client = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(uint16_t(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    pc::scriptedOutput().clear();
    pc::setLineDtr(*server, true);
    EXPECT_TRUE(server->carrier());
    const std::string line = "Waiting for a caller on 127.0.0.1:" + std::to_string(port);
    EXPECT_EQ(pc::scriptedOutput(), line + "\n");
    EXPECT_EQ(host::logfile::scriptedLog(), stampOfTestClock() + line + "\n");
    ::close(client);
    pc::shutdownHost();
}

}  // namespace
