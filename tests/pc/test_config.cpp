/*
 * Checks how ZQN_ variables become a machine configuration: defaults, accepted spellings, and the
 * errors for values that are refused. Accepted settings mostly go through parse(), which expects
 * success; refused ones call configFromVariables() directly and look at the error text. Variables
 * are passed as a map, so the tests need not touch the process environment; only
 * ReadsTheEnvironment sets real variables, and it removes them again. Some checks reach the host's
 * file system, because drives must be existing directories and serial lines are tested for being
 * terminals.
 */
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "pc/machine.h"
#include "gtest/gtest.h"

namespace {

using Kind = pc::LineConfig::Kind;
using Vars = std::map<std::string, std::string>;

// For settings that must be accepted. A refusal is recorded as a failure with its error text, but
// the configuration is still returned, so the caller's own checks run as well.
pc::MachineConfig parse(const Vars& vars) {
    pc::MachineConfig c;
    std::string error;
    EXPECT_TRUE(pc::configFromVariables(vars, c, error)) << error;
    return c;
}

TEST(MachineConfig, DefaultsWithNothingSet) {
    pc::MachineConfig c = parse({});
    EXPECT_EQ(c.console, pc::ConsoleKind::Tty);
    EXPECT_EQ(c.adapter, pc::Adapter::VGA);
    // Mode 3 is 80-column colour text; the mono adapter below starts in mode 7, the monochrome
    // text mode, without a setting of its own.
    EXPECT_EQ(c.initialVideoMode, 3);
    EXPECT_EQ(c.multitasker, pc::Multitasker::None);
    EXPECT_FALSE(c.fossil);
    EXPECT_FALSE(c.virtualClock);
    EXPECT_EQ(c.logFile, "zqn21.log");
    // With no drive set, C: is the root of the host's file system.
    EXPECT_EQ(c.drives.at('C'), "/");
    for (const auto& line : c.com) EXPECT_EQ(line.kind, Kind::Absent);
}

TEST(MachineConfig, ChoicesOfConsoleVideoMultitaskerAndFossil) {
    pc::MachineConfig c = parse({{"ZQN_CONSOLE", "none"}, {"ZQN_VIDEO", "mono"},
                                 {"ZQN_MULTITASKER", "os2-2.1"}, {"ZQN_FOSSIL", "1"},
                                 {"ZQN_LOG", "/tmp/node1.log"}});
    EXPECT_EQ(c.console, pc::ConsoleKind::None);
    EXPECT_EQ(c.adapter, pc::Adapter::Mono);
    EXPECT_EQ(c.initialVideoMode, 7);
    EXPECT_EQ(c.multitasker, pc::Multitasker::OS2_21);
    EXPECT_TRUE(c.fossil);
    EXPECT_EQ(c.logFile, "/tmp/node1.log");
    EXPECT_EQ(parse({{"ZQN_MULTITASKER", "desqview"}}).multitasker, pc::Multitasker::DESQview);
    EXPECT_EQ(parse({{"ZQN_MULTITASKER", "windows"}}).multitasker, pc::Multitasker::Windows);
    EXPECT_EQ(parse({{"ZQN_MULTITASKER", "os2-2.0"}}).multitasker, pc::Multitasker::OS2_20);
    // Values are matched without regard to case: "CGA" here, "cga" in the environment test.
    EXPECT_EQ(parse({{"ZQN_VIDEO", "CGA"}}).adapter, pc::Adapter::CGA);
}

TEST(MachineConfig, TelnetOnAHandedOverSocketIsOnUnlessTurnedOff) {
    EXPECT_TRUE(parse({}).handOverTelnet);
    EXPECT_TRUE(parse({{"ZQN_DOOR32_TELNET", "1"}}).handOverTelnet);
    EXPECT_FALSE(parse({{"ZQN_DOOR32_TELNET", "0"}}).handOverTelnet);
}

struct LineCase {
    const char* value;
    Kind kind;
    int fd, port;
    const char* address;
    const char* device;
    bool telnet;
    pc::Charset charset;
    bool pace;
};

TEST(MachineConfig, WhatStandsBehindAComPort) {
    using pc::Charset;
    // Telnet handling starts on for "telnet:" and off for "connect:" and "fd:"; the options "raw"
    // and "telnet" turn it round. The brackets of an IPv6 address keep its colons apart from the
    // port's and are not stored: "telnet:[::1]:2323" gives "::1" and 2323. "localhost" is stored
    // as 127.0.0.1.
    const LineCase cases[] = {
        {"stdio", Kind::Stdio, -1, 0, "127.0.0.1", "", false, Charset::Default, false},
        {"stdio,utf8", Kind::Stdio, -1, 0, "127.0.0.1", "", false, Charset::Utf8, false},
        {"stdio,charset=cp437", Kind::Stdio, -1, 0, "127.0.0.1", "", false, Charset::Cp437, false},
        {"fd:0", Kind::Socket, 0, 0, "127.0.0.1", "", false, Charset::Default, false},
        {"fd:1,telnet,pace", Kind::Socket, 1, 0, "127.0.0.1", "", true, Charset::Default, true},
        {"telnet:2323", Kind::Telnet, -1, 2323, "127.0.0.1", "", true, Charset::Default, false},
        {"telnet:0.0.0.0:23,raw", Kind::Telnet, -1, 23, "0.0.0.0", "", false, Charset::Default, false},
        {"telnet:[::1]:2323", Kind::Telnet, -1, 2323, "::1", "", true, Charset::Default, false},
        {"connect:127.0.0.1:8888", Kind::Connect, -1, 8888, "127.0.0.1", "", false, Charset::Default, false},
        {"connect:localhost:23,telnet,utf8", Kind::Connect, -1, 23, "127.0.0.1", "", true, Charset::Utf8, false},
        {"connect:[::1]:9000,Charset=Auto", Kind::Connect, -1, 9000, "::1", "", false, Charset::Auto, false},
        {"serial:/dev/ttyS0,pace", Kind::Serial, -1, 0, "127.0.0.1", "/dev/ttyS0", false, Charset::Default, true},
        {"none", Kind::Absent, -1, 0, "127.0.0.1", "", false, Charset::Default, false},
    };
    for (const LineCase& k : cases) {
        // The ports are counted from 0, so COM2 is com[1].
        pc::LineConfig l = parse({{"ZQN_COM2", k.value}}).com[1];
        EXPECT_EQ(l.kind, k.kind) << k.value;
        EXPECT_EQ(l.fd, k.fd) << k.value;
        EXPECT_EQ(l.port, k.port) << k.value;
        EXPECT_EQ(l.address, k.address) << k.value;
        EXPECT_EQ(l.device, k.device) << k.value;
        EXPECT_EQ(l.telnet, k.telnet) << k.value;
        EXPECT_EQ(l.charset, k.charset) << k.value;
        EXPECT_EQ(l.pace, k.pace) << k.value;
    }
}

TEST(MachineConfig, TheCallersCharacterSet) {
    using pc::Charset;
    EXPECT_EQ(parse({}).charset, Charset::Default);
    EXPECT_EQ(parse({{"ZQN_CHARSET", "auto"}}).charset, Charset::Auto);
    EXPECT_EQ(parse({{"ZQN_CHARSET", "CP437"}}).charset, Charset::Cp437);
    EXPECT_EQ(parse({{"ZQN_CHARSET", "utf8"}}).charset, Charset::Utf8);
    pc::MachineConfig c;
    std::string error;
    EXPECT_FALSE(pc::configFromVariables({{"ZQN_CHARSET", "latin1"}}, c, error));
    EXPECT_NE(error.find("ZQN_CHARSET"), std::string::npos) << error;
    // The message must list the accepted values, so that a user can mend the setting from the
    // error alone.
    EXPECT_NE(error.find("auto, cp437, utf8"), std::string::npos) << error;
    EXPECT_FALSE(pc::configFromVariables({{"ZQN_COM1", "stdio,charset=ebcdic"}}, c, error));
    EXPECT_NE(error.find("charset=auto|cp437|utf8"), std::string::npos) << error;
}

TEST(MachineConfig, AConnectionToTheBoardNamesNoHostToLookUp) {
    // A name would wait on the host's resolver, without a bound: only numbers (and localhost).
    const char* const refused[] = {"connect:bbs.example:8888", "connect:8888", "connect:127.0.0.1:0",
                                   "connect:127.0.0.1:", "connect::8888", "connect:127.0.0.1:70000"};
    // Besides host names, a missing address, a missing port, port 0 and a port above 65535 are
    // refused.
    for (const char* value : refused) {
        pc::MachineConfig c;
        std::string error;
        EXPECT_FALSE(pc::configFromVariables({{"ZQN_COM1", value}}, c, error)) << value;
        EXPECT_NE(error.find("ZQN_COM1"), std::string::npos) << value << ": " << error;
    }
}

TEST(MachineConfig, DrivesAndTheVirtualClock) {
    // mkdtemp() writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char dir[] = "/tmp/zqn-drive-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    pc::MachineConfig c = parse({{"ZQN_DRIVE_D", std::string(dir) + "/"},
                                 {"ZQN_DRIVE_C", "/tmp"},
                                 {"ZQN_CLOCK", "virtual:2026-02-28T23:59:30"}});
    // The slash added at the end of ZQN_DRIVE_D is gone from the stored path.
    EXPECT_EQ(c.drives.at('D'), dir);
    EXPECT_EQ(c.drives.at('C'), "/tmp");
    EXPECT_TRUE(c.virtualClock);
    EXPECT_GT(c.virtualPacing, 0);  // a whole run idles in step with its connections
    EXPECT_EQ(c.clockStart.month, 2);
    EXPECT_EQ(c.clockStart.second, 30);
    // Without a start date "virtual" is enough to select the virtual clock.
    EXPECT_TRUE(parse({{"ZQN_CLOCK", "virtual"}}).virtualClock);
    EXPECT_FALSE(parse({{"ZQN_CLOCK", "real"}}).virtualClock);
    rmdir(dir);
}

struct BadCase {
    const char* name;
    const char* value;
};

TEST(MachineConfig, MalformedValuesAreErrorsNamingTheirVariable) {
    // Near misses of valid settings: "os2" lacks its version, "serial:ttyS0" is not an absolute
    // path, "stdio" takes no number, and a drive is a single letter with an absolute, existing
    // directory. 30 February shows that the clock's start is checked as a calendar date, not only
    // by its form.
    const BadCase cases[] = {
        {"ZQN_CONSOLE", "curses"}, {"ZQN_VIDEO", "ega"}, {"ZQN_MULTITASKER", "os2"},
        {"ZQN_FOSSIL", "yes"}, {"ZQN_DOOR32_TELNET", "raw"}, {"ZQN_COM1", "fd:"}, {"ZQN_COM1", "fd:x"},
        {"ZQN_COM1", "fd:987654"}, {"ZQN_COM3", "telnet:0"}, {"ZQN_COM3", "telnet:70000"},
        {"ZQN_COM3", "telnet:host.example:23"}, {"ZQN_COM4", "serial:ttyS0"}, {"ZQN_COM4", "modem"},
        {"ZQN_COM1", "stdio,fast"}, {"ZQN_COM1", "stdio:1"}, {"ZQN_DRIVE_D", "relative/dir"},
        {"ZQN_DRIVE_D", "/nonexistent/zqn"}, {"ZQN_DRIVE_DD", "/tmp"},
        {"ZQN_CLOCK", "virtual:2026-02-30T00:00:00"}, {"ZQN_CLOCK", "fast"},
    };
    for (const BadCase& k : cases) {
        pc::MachineConfig c;
        std::string error;
        EXPECT_FALSE(pc::configFromVariables({{k.name, k.value}}, c, error)) << k.name << "=" << k.value;
        // rfind() with position 0 can match only at the start, so the message must begin with the
        // variable's name and a colon.
        EXPECT_EQ(error.rfind(std::string(k.name) + ":", 0), 0u) << error;
    }
}

// A serial line is a terminal device: a file, a directory or another device (/dev/zero would
// be read as keys without end) is an error that names the setting; a pseudo-terminal and a
// device that is not there yet (the line says so when it opens) are not.
TEST(MachineConfig, ASerialLineMustBeATerminalDevice) {
    for (const char* path : {"/dev/zero", "/dev/null", "/etc/passwd", "/tmp"}) {
        pc::MachineConfig c;
        std::string error;
        EXPECT_FALSE(pc::configFromVariables({{"ZQN_COM2", std::string("serial:") + path}}, c, error)) << path;
        // The whole message is compared, so a change to its wording has to be made here too.
        EXPECT_EQ(error, std::string("ZQN_COM2: \"") + path + "\" is not a terminal device (a serial port such as /dev/ttyS0)");
    }
    // O_NOCTTY keeps the pseudo-terminal from becoming the test's controlling terminal. The master
    // stays open until the loop is done: once it is closed the slave's path goes away, and the
    // case would pass as a device that is not there yet.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    // ptsname() returns a static buffer, so the name is copied into a string at once. ttyUSB97
    // plays the device that is not there.
    for (std::string path : {std::string(::ptsname(master)), std::string("/dev/ttyS0"), std::string("/dev/ttyUSB97")}) {
        pc::MachineConfig c;
        std::string error;
        EXPECT_TRUE(pc::configFromVariables({{"ZQN_COM2", "serial:" + path}}, c, error)) << path << ": " << error;
    }
    ::close(master);
}

TEST(MachineConfig, OnlyOnePortCanUseTheStandardStreams) {
    pc::MachineConfig c;
    std::string error;
    EXPECT_FALSE(pc::configFromVariables({{"ZQN_COM1", "stdio"}, {"ZQN_COM2", "stdio"}}, c, error));
    // Each setting is valid alone; the second port is the one named in the error.
    EXPECT_NE(error.find("ZQN_COM2"), std::string::npos);
}

TEST(MachineConfig, ReadsTheEnvironment) {
    // The environment belongs to the whole process: a variable left set would reach later tests
    // that read it, hence the unsetenv() calls at the end.
    setenv("ZQN_VIDEO", "cga", 1);
    setenv("ZQN_COM1", "", 1);  // empty counts as unset
    pc::MachineConfig c;
    std::string error;
    EXPECT_TRUE(pc::configFromEnvironment(c, error)) << error;
    EXPECT_EQ(c.adapter, pc::Adapter::CGA);
    EXPECT_EQ(c.com[0].kind, Kind::Absent);
    unsetenv("ZQN_VIDEO");
    unsetenv("ZQN_COM1");
}

}  // namespace
