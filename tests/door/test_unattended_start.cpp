// What a sysop of an unattended node learns from the door's start and end: each start-up
// error names the real file on standard error and in the log besides its message on the
// console; a drop file that points at a COM port without a line is a start-up error; a local
// drop file on a board that has a line is noted; and each of the kit's ways out is noted for
// the session log.
#include <string>

#include "door/tdoor/internal.h"
#include "door_io_fixture.h"
#include "door_session_fixture.h"
#include "host/log_file.h"

namespace {

using doortest::DoorSysLines;
using doortest::Lines;

class UnattendedStartTest : public doortest::DoorSessionTest {
protected:
    void SetUp() override {
        DoorSessionTest::SetUp();
        TDClearEnd();
        host::logfile::scriptedLog().clear();
        host::logfile::scriptedErrors().clear();
    }
    static std::string Errors() { return host::logfile::scriptedErrors(); }
    // Whether the console shows `message` (bells and line ends are not drawn on the screen).
    static bool Shown(std::string message) {
        std::erase(message, '\a');
        while (!message.empty() && message.back() == '\n') message.pop_back();
        std::string text = ConsoleText();
        std::erase(text, '\a');
        return text.find(message) != std::string::npos || ScreenText().find(message) != std::string::npos;
    }
    static std::string Log() { return host::logfile::scriptedLog(); }
    std::string Real(const std::string& relative) const { return (dir_ / relative).string(); }
};

TEST_F(UnattendedStartTest, EachStartUpErrorNamesTheRealFile) {
    struct Case {
        const char* what;
        std::function<void()> prepare;
        std::vector<std::string> args;
        std::string console;  // the message on the console, as ever
        std::string which;
        std::string line;     // the line on standard error and in the log
    };
    const std::string node = DosDir("Node9");
    const std::string upper = UpperDosDir("Node9");
    const Case cases[] = {
        {"no configuration named", [] {}, {"zqn21"},
         "\xfe ERROR: Config file name not specified on command line!\a\a\n", "no-config-name",
         "no door configuration file is named on the command line"},
        {"configuration missing", [] {}, {"zqn21", "node9.cfg"},
         "\xfe ERROR: Unable to open file: NODE9.CFG!\a\a\n", "config-unopenable",
         "the door configuration file " + Real("node9.cfg") + " cannot be opened"},
        {"drop file missing", [&] { Write("Node9/readme", ""); WriteConfig("GAP", node); }, {"zqn21", "door.cfg"},
         "\xfe ERROR: " + upper + "\\DOOR.SYS not found!\a\a\n", "drop-file-missing",
         Real("Node9") + "/DOOR.SYS not found"},
        {"drop file short", [&] { Write("Node9/door.sys", Lines({"COM2:", "2400"})); WriteConfig("GAP", node); },
         {"zqn21", "door.cfg"}, "\xfe Error reading file: " + upper + "\\DOOR.SYS!\n\a\a", "file-too-short",
         Real("Node9/door.sys") + " ends before all that the door reads from it: line 3 is missing (the door "
                                  "reads lines 1 to 36)"},
        {"configuration short", [&] { Write("door.cfg", Lines({"GAP", node})); }, {"zqn21", "door.cfg"},
         "\xfe Error reading file: DOOR.CFG!\n\a\a", "file-too-short",
         Real("door.cfg") + " ends before all that the door reads from it"},
        {"board type", [&] { WriteConfig("Gapp", node); }, {"zqn21", "door.cfg"},
         "\xfe Invalid BBS type GAPP!\a\a\n", "bad-board-type",
         "\"GAPP\" on line 1 of " + Real("door.cfg") + " is not a board type (GAP, PCB, SF, RBBS, WC, TRIBBS or WWIV)"},
        {"interrupt line", [&] { Write("Node9/DOOR.SYS", Lines(DoorSysLines())); WriteConfig("GAP", node); },
         {"zqn21", "door.cfg", "16"}, "\xfe ERROR: Invalid Nonstandard IRQ!\a\a\n", "bad-irq",
         "the interrupt line \"16\" on the command line is not 0 to 15"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(dir_ / "Node9");
        std::filesystem::remove(dir_ / "door.cfg");
        Boot(Config());
        TDClearEnd();
        host::logfile::scriptedLog().clear();
        c.prepare();
        EXPECT_EQ(RunTDInitialize(c.args), 1);
        EXPECT_TRUE(Shown(c.console)) << ConsoleText() << ScreenText();
        EXPECT_EQ(Errors(), "zqn21: start-up error: " + c.line + "\n");
        EXPECT_NE(Log().find("]: start-up error: " + c.line + "\n"), std::string::npos) << Log();
        EXPECT_EQ(TDEndReason(), TDEnd::StartupError);
        EXPECT_EQ(TDEndDetail(), c.which);
    }
}

// A DOOR.SYS of the wrong shape (another board's file under the name, a DOOR32.SYS say): the
// log names each line the door reads as a port or a number that holds none, and the line
// where the file ends too soon; the reading itself is as ever (such a line counts as 0).
TEST_F(UnattendedStartTest, ADoorSysOfTheWrongShapeSaysWhichLineAndWhatWasExpected) {
    const std::string node = DosDir("Node9");
    Write("Node9/DOOR.SYS", Lines({"2", "5", "38400", "The Board", "7", "Joe Caller", "Joe", "10", "60", "1", "1"}));
    WriteConfig("GAP", node);
    EXPECT_EQ(RunTDInitialize({"zqn21", "door.cfg"}), 1);
    const std::string file = Real("Node9") + "/DOOR.SYS";
    EXPECT_NE(Log().find("]: " + file + ", line 1: expected the port, such as COM1: (COM0: for a local call), but it "
                         "reads \"2\" (taken as 0)\n"),
              std::string::npos)
        << Log();
    EXPECT_NE(Log().find("]: " + file + ", line 4: expected the node's number, but it reads \"The Board\" (taken as 0)\n"),
              std::string::npos)
        << Log();
    EXPECT_EQ(Errors(), "zqn21: start-up error: " + file +
                            " ends before all that the door reads from it: line 12 is missing (the door reads lines 1 "
                            "to 36)\n");
    EXPECT_EQ(Log().find("line 2:"), std::string::npos) << "a number stands there";
}

TEST_F(UnattendedStartTest, ADropFileThatNamesAPortWithoutALineIsAStartUpError) {
    // The board's line stands behind COM2; the drop file says COM3.
    Write("node1/DOOR.SYS", Lines(DoorSysLines({{1, "COM3:"}})));
    WriteConfig("GAP", DosDir("node1"));
    EXPECT_EQ(RunTDInitialize({"zqn21", "door.cfg"}), 1);
    EXPECT_TRUE(Shown("\xfe ERROR: COM3 not installed (ZQN_COM3 is not set)!\a\a\n")) << ScreenText();
    EXPECT_EQ(Errors(),
              "zqn21: start-up error: the drop file names COM3, but ZQN_COM3 is not set: no line stands behind "
              "that port (set: ZQN_COM2 is scripted)\n");
    EXPECT_STREQ(TDEndDetail(), "port-without-line");

    // The port it names has its line: the session starts.
    Boot(Config());
    Write("node1/DOOR.SYS", Lines(DoorSysLines()));
    EXPECT_EQ(RunTDInitialize({"zqn21", "door.cfg"}), crt::kReturnedNormally) << ConsoleText();

    // A local session opens no line, so it needs none.
    pc::MachineConfig none = Config();
    none.com[1] = pc::LineConfig{};
    Boot(none);
    host::logfile::scriptedLog().clear();
    Write("node1/DOOR.SYS", Lines(DoorSysLines({{1, "COM0:"}})));
    EXPECT_EQ(RunTDInitialize({"zqn21", "door.cfg"}), crt::kReturnedNormally) << ConsoleText();
    EXPECT_EQ(Log(), "") << "no line, nothing to say about it";
}

TEST_F(UnattendedStartTest, ALocalDropFileOnABoardWithALineIsNoted) {
    WriteConfig("GAP", DosDir("node1"));
    const std::pair<const char*, const char*> cases[] = {{"COM0:", "COM2"}, {"COM1:", "COM2"}};
    for (const auto& [port, named] : cases) {
        SCOPED_TRACE(port);
        Boot(Config());
        host::logfile::scriptedLog().clear();
        Write("node1/DOOR.SYS", Lines(DoorSysLines({{1, port}, {2, "0"}})));
        EXPECT_EQ(RunTDInitialize({"zqn21", "door.cfg"}), crt::kReturnedNormally) << ConsoleText();
        EXPECT_EQ(TDBaudRate, 0);
        EXPECT_EQ(host::scriptedLine(2)->dtrRaises(), 0) << "a local session opens no port";
        EXPECT_NE(Log().find(std::string("]: the drop file says local, but ") + named +
                             " is configured as scripted (ZQN_COM2): nothing of this session goes to that line\n"),
                  std::string::npos)
            << Log();
    }
    // A local logon is the sysop's own choice: nothing to note.
    Boot(Config());
    host::logfile::scriptedLog().clear();
    for (char ch : std::string("Sam\r")) pc::keyboard::push(pc::keyboard::forChar(uint8_t(ch)));
    EXPECT_EQ(RunTDInitialize({"zqn21", "door.cfg", "local"}), crt::kReturnedNormally) << ConsoleText();
    EXPECT_EQ(Log().find("says local"), std::string::npos) << Log();
}

TEST_F(UnattendedStartTest, ALocalLogonWithNobodyAtTheKeyboardIsAStartUpError) {
    WriteConfig("GAP", DosDir("node1"));
    pc::scriptEndInput();
    EXPECT_EQ(RunTDInitialize({"zqn21", "door.cfg", "LOCAL"}), 1);
    EXPECT_STREQ(TDEndDetail(), "no-logon-name");
}

// The kit's ways out, each noted; the first note stands.
class EndNoteTest : public doortest::RemoteDoorIOTest {
protected:
    void SetUp() override {
        RemoteDoorIOTest::SetUp();
        TDClearEnd();
    }
};

TEST_F(EndNoteTest, EachWayOutIsNoted) {
    PressKey(pc::scan::F9);
    EXPECT_EQ(crt::runUntilExit([] { TDGetch(); }), 0);
    EXPECT_EQ(TDEndReason(), TDEnd::SysopKey);

    TDClearEnd();
    TDMinutesLeft = 0;
    EXPECT_EQ(crt::runUntilExit([] { TDGetch(); }), 0);
    EXPECT_EQ(TDEndReason(), TDEnd::TimeLimit);

    TDClearEnd();
    TDMinutesLeft = 60;
    StartCallNow();
    EXPECT_EQ(crt::runUntilExit([] { TDGetch(); }), 0);  // three idle periods
    EXPECT_EQ(TDEndReason(), TDEnd::Inactivity);

    TDClearEnd();
    caller_->setCarrier(false);
    EXPECT_EQ(crt::runUntilExit([] { TDGetch(); }), 0);
    EXPECT_EQ(TDEndReason(), TDEnd::CarrierLost);
    TDNoteEnd(TDEnd::Normal);
    EXPECT_EQ(TDEndReason(), TDEnd::CarrierLost) << "the first way out stands";

    TDClearEnd();
    EXPECT_EQ(crt::runUntilExit([] { TimedCommGetch(3); }), 0);  // the terminal check
    EXPECT_EQ(TDEndReason(), TDEnd::CarrierLost);
}

}  // namespace
