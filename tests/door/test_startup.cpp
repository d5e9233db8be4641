// Door start-up: the door configuration file, the board type word, the local logon, the
// interrupt-line argument, the port rate, the time-on, and the exit step.
#include <cctype>
#include <cstring>

#include "door/tdoor/internal.h"
#include "door/video.h"
#include "door_session_fixture.h"
#include "pc/clock.h"
#include "pc/ports.h"

namespace {

using doortest::DoorSysLines;
using doortest::Lines;

// A configuration has five lines: type word, drop file directory, board name, sysop name and
// locked rate. RunReadDoorConfig runs the reader alone, with its messages in the console text;
// RunTDInitialize runs the whole start-up, with messages on the local screen.
class StartupTest : public doortest::DoorSessionTest {
protected:
    // A door configuration for a DOOR.SYS in node1/ and that DOOR.SYS.
    void WriteGapSession(const std::map<int, std::string>& changes = {},
                         const std::string& rate = "0") {
        // The keys of the map are DOOR.SYS line numbers: 1 is the port, 2 the caller's rate and 10
        // the user name.
        WriteConfig("GAP", DosDir("node1"), rate);
        Write("node1/DOOR.SYS", Lines(DoorSysLines(changes)));
    }
    static int Count(const std::string& text, const std::string& what) {
        int n = 0;
        // The search resumes one character after each match, so overlapping matches count too:
        // "aa" is found twice in "aaa".
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    }
};

TEST_F(StartupTest, ConfigurationLinesGoToTheRecordUntrimmed) {
    Write("node1/door.sys", Lines(DoorSysLines()));
    Write("door.cfg", Lines({"gap", DosDir("node1"), " The Rusty Anchor ", "Dale Ruthven",
                             "19200 locked"}));
    ASSERT_EQ(RunReadDoorConfig({"zqn21", "door.cfg"}), crt::kReturnedNormally) << ConsoleText();
    EXPECT_STREQ(TDBBSName, " The Rusty Anchor ");
    EXPECT_STREQ(TDSysopName, "Dale Ruthven");
    // The number ends at the first character that is not a digit, so the word after it does no
    // harm.
    EXPECT_EQ(TDLockedBaudRate, 19200);
    EXPECT_EQ(std::string(doorfilepath), UpperDosDir("node1") + "\\");
    EXPECT_STREQ(TDUserName, "MARGARET OKONKWO");
}

TEST_F(StartupTest, LockedRateLine) {
    // A leading blank is skipped, and text without a number gives 0, meaning no locked rate.
    // 115200 does not fit in 16 bits, so the rate has to stay a long.
    const std::pair<const char*, long> cases[] = {
        {"0", 0}, {"none", 0}, {"", 0}, {"38400", 38400}, {" 57600", 57600}, {"115200", 115200}};
    Write("node1/DOOR.SYS", Lines(DoorSysLines()));
    for (const auto& [line, rate] : cases) {
        SCOPED_TRACE(line);
        TDResetSession();
        WriteConfig("GAP", DosDir("node1"), line);
        ASSERT_EQ(RunReadDoorConfig({"zqn21", "door.cfg"}), crt::kReturnedNormally);
        EXPECT_EQ(TDLockedBaudRate, rate);
    }
}

TEST_F(StartupTest, DropFileDirectoryGetsBackslashAndUpperCase) {
    // No drop file there: the reader ends at its existence test, after the directory is set.
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\BBS", "C:\\BBS\\"}, {"c:\\bbs\\", "C:\\BBS\\"}, {"/srv/bbs/node2", "/SRV/BBS/NODE2\\"},
        {"", "\\"}};
    // A path that already ends in a backslash gets no second one, and an empty line becomes a lone
    // backslash. Forward slashes stay as they are, so a Linux path ends up with both kinds.
    for (const auto& [line, path] : cases) {
        SCOPED_TRACE(line);
        TDResetSession();
        // The whole console text is compared below, so the previous case's message has to go
        // first.
        pc::scriptedOutput().clear();
        WriteConfig("GAP", line);
        EXPECT_EQ(RunReadDoorConfig({"zqn21", "door.cfg"}), 1);
        EXPECT_STREQ(doorfilepath, path);
        EXPECT_EQ(ConsoleText(), std::string("\xfe ERROR: ") + path + "DOOR.SYS not found!\a\a\n");
    }
}

TEST_F(StartupTest, LinuxDirectoryInAnyCaseFindsTheDropFile) {
    // Neither the directory nor the file has the case the door asks for: the configuration says
    // NODE1 and the reader looks for DOOR.SYS. Both parts must be matched without regard to case.
    Write("Node1/door.sys", Lines(DoorSysLines(), false));
    WriteConfig("GAP", (dir_ / "NODE1").string());
    ASSERT_EQ(RunReadDoorConfig({"zqn21", "door.cfg"}), crt::kReturnedNormally) << ConsoleText();
    EXPECT_STREQ(TDAlias, "Quilter");
}

TEST_F(StartupTest, LongConfigurationLinesAreCut) {
    std::string dir(100, 'D');
    // The lines exceed the 80-character limit by 20, 40 and 1, the last one testing its exact
    // edge. The rest of a long line must be thrown away: if it were read as the next line, the 40
    // spare B's would become the sysop's name.
    Write("door.cfg", Lines({"GAP", dir, std::string(120, 'B'), std::string(81, 'S'), "0"}));
    EXPECT_EQ(RunReadDoorConfig({"zqn21", "door.cfg"}), 1);
    EXPECT_EQ(std::string(TDBBSName), std::string(80, 'B'));
    EXPECT_EQ(std::string(TDSysopName), std::string(80, 'S'));
    // The backslash still ends the directory, in place of its 80th character.
    EXPECT_EQ(std::string(doorfilepath), std::string(79, 'D') + "\\");
}

TEST_F(StartupTest, TypeWordSelectsTheDropFile) {
    const std::pair<const char*, const char*> cases[] = {
        {"gap", "DOOR.SYS"},     {"Gap", "DOOR.SYS"},         {"GAP", "DOOR.SYS"},
        {"pcb", "PCBOARD.SYS"},  {"Sf", "SFDOORS.DAT"},       {"rbbs", "DORINFO1.DEF"},
        {"wc", "CALLINFO.BBS"},  {"TriBBS", "TRIBBS.SYS"},    {"wwiv", "CHAIN.TXT"},
        {"door32", "DOOR32.SYS"}, {"Door32", "DOOR32.SYS"}};
    for (const auto& [word, file] : cases) {
        SCOPED_TRACE(word);
        TDResetSession();
        pc::scriptedOutput().clear();
        WriteConfig(word, "C:\\BBS\\NODE7");
        // The directory holds no drop file on purpose: the error message then names the file the
        // type word selected, without a valid file of each format being needed.
        EXPECT_EQ(RunReadDoorConfig({"zqn21", "door.cfg"}), 1);
        EXPECT_EQ(ConsoleText(), std::string("\xfe ERROR: C:\\BBS\\NODE7\\") + file +
                                     " not found!\a\a\n");
    }
}

TEST_F(StartupTest, UnknownTypeWordIsRejected) {
    // The word must match in full apart from case. "PCBoard" is not "pcb", and "gap " fails
    // because its trailing blank is kept.
    for (const char* word : {"PCBoard", "gap ", "", "WILDCAT"}) {
        SCOPED_TRACE(word);
        pc::scriptedOutput().clear();
        WriteConfig(word, "C:\\BBS");
        EXPECT_EQ(RunReadDoorConfig({"zqn21", "door.cfg"}), 1);
        std::string upper = word;
        // The cast matters because toupper is undefined for negative char values.
        for (char& ch : upper) ch = char(std::toupper(static_cast<unsigned char>(ch)));
        EXPECT_EQ(ConsoleText(), "\xfe Invalid BBS type " + upper + "!\a\a\n");
    }
}

TEST_F(StartupTest, ConfigurationFailures) {
    EXPECT_EQ(RunReadDoorConfig({"zqn21"}), 1);
    EXPECT_EQ(ConsoleText(), "\xfe ERROR: Config file name not specified on command line!\a\a\n");

    pc::scriptedOutput().clear();
    // The name is given in lower case and reported in upper case.
    EXPECT_EQ(RunReadDoorConfig({"zqn21", "nosuch.cfg"}), 1);
    EXPECT_EQ(ConsoleText(), "\xfe ERROR: Unable to open file: NOSUCH.CFG!\a\a\n");

    // Four lines: missing line 5, also when a local logon is asked for.
    Write("door.cfg", Lines({"GAP", "C:\\BBS", "The Rusty Anchor", "Dale Ruthven"}));
    for (const char* second : {"", "LOCAL"}) {
        SCOPED_TRACE(second);
        pc::scriptedOutput().clear();
        // A name is ready in case the logon prompt comes first. The exact text expected below has
        // no prompt in it, so the missing line is noticed before anyone is asked.
        pc::scriptInput("Sysop\n");
        std::vector<std::string> args = {"zqn21", "door.cfg"};
        if (*second) args.push_back(second);
        EXPECT_EQ(RunReadDoorConfig(args), 1);
        EXPECT_EQ(ConsoleText(), "\xfe Error reading file: DOOR.CFG!\n\a\a");
    }
}

TEST_F(StartupTest, LocalLogonAsksUntilANameIsTyped) {
    WriteConfig("GAP", "C:\\BBS");  // no drop file there, and none is read
    // Two empty answers and then a name, which makes three prompts in all.
    pc::scriptInput("\n\nSysop Local\n");
    // The arguments are set up here by hand, so that the test can look at the same array
    // afterwards and see the change made in it.
    SetArgs({"zqn21", "door.cfg", "local"});
    tdArgc = Argc();
    tdArgv = Argv();
    ASSERT_EQ(crt::runUntilExit([] { ReadDoorConfig(); }), crt::kReturnedNormally) << ConsoleText();
    EXPECT_STREQ(Argv()[2], "LOCAL");  // upper-cased in place
    // With a start position of 0, rfind can match only at the very beginning, so this checks how
    // the text starts.
    EXPECT_EQ(ConsoleText().rfind("\xfe Local Logon\n", 0), 0u) << ConsoleText();
    EXPECT_EQ(Count(ConsoleText(), "\xfe Please enter your name: "), 3);
    EXPECT_STREQ(TDUserName, "Sysop Local");
    EXPECT_STREQ(TDAlias, "Sysop Local");
    EXPECT_STREQ(doorfilepath, "C:\\BBS");  // left as read
    EXPECT_EQ(TDBaudRate, 0);
    EXPECT_EQ(TDMinutesLeft, 60);
    EXPECT_EQ(TDNode, 1);
    EXPECT_EQ(TDSecurityLevel, 0);
    EXPECT_EQ(TDSerialPort, 0);
}

TEST_F(StartupTest, LocalLogonEndsWhenConsoleInputEnds) {
    WriteConfig("GAP", "C:\\BBS");
    pc::scriptInput("\n");
    // After one empty answer the input ends. The prompt loop has to notice that, or it would ask
    // forever.
    pc::scriptEndInput();
    EXPECT_EQ(RunReadDoorConfig({"zqn21", "door.cfg", "Local"}), 1);
    EXPECT_NE(ConsoleText().find("\xfe ERROR: No name entered for the local logon!\a\a\n"),
              std::string::npos)
        << ConsoleText();
}

TEST_F(StartupTest, LocalLogonThroughTheLocalScreen) {
    WriteConfig("WWIV", "C:\\BBS");
    // The keys are queued before start-up, since the prompt would otherwise wait for them. The
    // first Enter is an empty name, so the question is repeated on this path as well.
    for (char ch : std::string("\rJane Q Sysop\r")) pc::keyboard::push(pc::keyboard::forChar(ch));
    ASSERT_EQ(RunTDInitialize({"zqn21", "door.cfg", "LOCAL"}), crt::kReturnedNormally);
    EXPECT_STREQ(TDUserName, "Jane Q Sysop");
    EXPECT_STREQ(TDUserFirstName, "Jane");
    EXPECT_EQ(TDNonStandardIRQ, 0);  // "LOCAL" holds no number
    EXPECT_EQ(TDBaudRate, 0);
}

TEST_F(StartupTest, FirstNameIsTheNameUpToItsFirstBlank) {
    // In " Lead" the first blank is the first character, so the first name is empty while the full
    // name keeps its blank.
    const std::pair<const char*, const char*> cases[] = {
        {"MARY ANN DELACROIX", "MARY"}, {"Nighthawk", "Nighthawk"}, {" Lead", ""}};
    for (const auto& [name, first] : cases) {
        SCOPED_TRACE(name);
        TDResetSession();
        WriteGapSession({{10, name}});
        ASSERT_EQ(RunTDInitialize({"zqn21", "door.cfg"}), crt::kReturnedNormally) << ScreenText();
        EXPECT_STREQ(TDUserName, name);
        EXPECT_STREQ(TDUserFirstName, first);
    }
}

TEST_F(StartupTest, FailureMessageStaysOnTheLocalScreen) {
    WriteConfig("GAP", "node1");
    EXPECT_EQ(RunTDInitialize({"zqn21", "door.cfg"}), 1);
    // A normal exit after start-up blanks the screen, as the exit test below shows. A failure
    // during start-up must not, or the sysop would never see the reason.
    EXPECT_NE(ScreenText().find("\xfe ERROR: NODE1\\DOOR.SYS not found!"), std::string::npos)
        << ScreenText();
}

TEST_F(StartupTest, InterruptLineArgument) {
    const std::pair<const char*, int> cases[] = {{"5", 5}, {"0", 0}, {"15", 15}, {"16", -1},
                                                 {"-1", -1}, {"65541", 5}, {"irq", 0}};
    for (const auto& [arg, irq] : cases) {
        SCOPED_TRACE(arg);
        // A fresh machine for each case, so an error message from the previous one cannot be found
        // on this one's screen.
        Boot(Config());
        // COM0: is a local session, so no serial port is needed.
        WriteGapSession({{1, "COM0:"}});
        int code = RunTDInitialize({"zqn21", "door.cfg", arg});
        if (irq < 0) {
            EXPECT_EQ(code, 1);
            EXPECT_NE(ScreenText().find("\xfe ERROR: Invalid Nonstandard IRQ!"), std::string::npos)
                << ScreenText();
        } else {
            EXPECT_EQ(code, crt::kReturnedNormally) << ScreenText();
            EXPECT_EQ(TDNonStandardIRQ, irq);
        }
    }
}

TEST_F(StartupTest, InterruptLineIsIgnoredWithAFossilDriver) {
    pc::MachineConfig c = Config();
    c.fossil = true;
    Boot(c);
    ASSERT_EQ(TDDetectFOSSIL(), 1) << "the configured FOSSIL driver is found";
    // Cleared again so that the 1 expected after start-up must come from TDInitialize's own
    // detection.
    TDFOSSIL = 0;
    WriteGapSession({{1, "COM0:"}});
    // Without the driver 16 is refused, as the test above shows, so a normal return means the
    // argument was not even checked.
    EXPECT_EQ(RunTDInitialize({"zqn21", "door.cfg", "16"}), crt::kReturnedNormally) << ScreenText();
    EXPECT_EQ(TDFOSSIL, 1);
    EXPECT_EQ(TDNonStandardIRQ, 0);
}

TEST_F(StartupTest, LockedRateProgramsThePortAndKeepsTheCallersRate) {
    pc::MachineConfig c = Config();
    // Entry 0 is COM1, whose registers start at 0x3F8.
    c.com[0].kind = pc::LineConfig::Kind::Scripted;
    Boot(c);
    WriteGapSession({{1, "COM1:"}, {2, "2400"}}, "19200");
    ASSERT_EQ(RunTDInitialize({"zqn21", "door.cfg"}), crt::kReturnedNormally) << ScreenText();
    EXPECT_EQ(TDBaudRate, 2400);
    EXPECT_EQ(TDLockedBaudRate, 19200);
    // The port is open when the UART's interrupt line is gated on (OUT2; the top bits of a
    // real modem control register read 0); then its divisor latch holds 115200 / 19200.
    uint8_t mcr = pc::inportb(0x3FC);
    bool opened = (mcr & 0xE0) == 0 && (mcr & 0x08) != 0;
    uint8_t lcr = pc::inportb(0x3FB);
    // Bit 7 of the line control register puts the divisor latch in place of the registers at 0x3F8
    // and 0x3F9, low byte first. The old value is written back afterwards, so that those addresses
    // reach the normal registers again.
    pc::outportb(0x3FB, uint8_t(lcr | 0x80));
    int divisor = pc::inportb(0x3F8) | (pc::inportb(0x3F9) << 8);
    pc::outportb(0x3FB, lcr);
    // The registers are read into locals while the port is still open, and judged only after it is
    // closed.
    TDCommClose();
    EXPECT_TRUE(opened) << "modem control " << int(mcr);
    // The caller's own 2400 would give 115200 / 2400 = 48, so 6 shows that the locked rate was
    // used.
    EXPECT_EQ(divisor, 6);
}

TEST_F(StartupTest, ReadySessionHasTimeOnClearScreenAndStatusLine) {
    pc::MachineConfig c = Config();
    // The start time is 21:07:33, three different numbers, so a mix-up of hours, minutes and
    // seconds would show.
    c.clockStart = {1995, 3, 18, 21, 7, 33, 0};
    Boot(c);
    WriteGapSession();
    ASSERT_EQ(RunTDInitialize({"zqn21", "door.cfg"}), crt::kReturnedNormally) << ScreenText();
    EXPECT_EQ(timeonh, 21);
    EXPECT_EQ(timeonm, 7);
    EXPECT_EQ(timeons, 33);
    std::string screen = ScreenText();
    // The text up to and including the first line end is a bare "\n" only if row 1 is empty. With
    // no line end at all, npos + 1 wraps to 0 and the empty result fails as well.
    EXPECT_EQ(screen.substr(0, screen.find("\n", 0) + 1), "\n");  // row 1 blank
    // 112 is 0x70, black on light grey; 7 is the normal light grey on black.
    EXPECT_EQ(Attribute(24, 1), 112);  // the status bar
    EXPECT_EQ(Attribute(1, 1), 7);
}

TEST_F(StartupTest, ExitStepResetsColourWaitsAndBlanksTheScreen) {
    WriteGapSession();
    int64_t before = 0;
    int code = crt::runUntilExit([&] {
        SetArgs({"zqn21", "door.cfg"});
        TDInitialize(Argc(), Argv());
        // A colour other than the default, so that the return to 7 on 0 checked below is a real
        // change.
        TDSetColor(14, 1);
        before = pc::timebase::nowMicros();
        crt::exit(0);
    });
    EXPECT_EQ(code, 0);
    // The exit step must last at least 1,000,000 microseconds, one second, counted from just
    // before the exit call.
    EXPECT_GE(pc::timebase::nowMicros() - before, 1000 * 1000);
    EXPECT_EQ(ScreenText(), std::string(25, '\n'));
    for (int row : {1, 13, 24, 25}) EXPECT_EQ(Attribute(row, 80), 7) << row;
    EXPECT_EQ(UIFore, 7);
    EXPECT_EQ(UIBack, 0);
    // The video layer counts the cursor from 0, so this is the upper left corner, which Attribute
    // calls row 1, column 1.
    EXPECT_EQ(pc::video::cursorRow(), 0);
    EXPECT_EQ(pc::video::cursorColumn(), 0);
}

TEST_F(StartupTest, NextLineDeliversLongLinesInPiecesAndFailsAtTheEnd) {
    // The 300 characters arrive as 255 and then 45, with the line end removed. The last line has
    // no line end and is still delivered; only the call after it fails, ending the program with
    // code 1.
    Write("long.txt", std::string(300, 'x') + "\r\nlast");
    // The error message takes the file's name from gfilename, so it is set by hand here, where no
    // configuration reader has done it.
    std::strcpy(gfilename, "LONG.TXT");
    int code = crt::runUntilExit([] {
        gfile = crt::fopen("LONG.TXT", "rt");
        // Inside the lambda a failed ASSERT leaves only the lambda; the exit code check after it
        // then fails too.
        ASSERT_NE(gfile, nullptr);
        EXPECT_EQ(std::string(NextLine()), std::string(255, 'x'));
        EXPECT_EQ(std::string(NextLine()), std::string(45, 'x'));
        EXPECT_EQ(std::string(NextLine()), "last");
        NextLine();
    });
    EXPECT_EQ(code, 1);
    EXPECT_EQ(ConsoleText(), "\xfe Error reading file: LONG.TXT!\n\a\a");
}

}  // namespace
