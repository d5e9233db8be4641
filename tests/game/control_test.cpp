// The control file and the sysop's set-up dialogue on the local console.
#include <csignal>
#include <cstring>

#include "game_fixture.h"

namespace {

class ControlTest : public GameTest {
protected:
    static void setValues(const char* sysop, const char* bbs, int16_t turns, int16_t perDay) {
        std::strcpy(SysOpName, sysop);
        std::strcpy(BBSName, bbs);
        MaxTurns = turns;
        TimesPerDay = perDay;
    }
    static std::string out() { return pc::scriptedOutput(); }
    // A fresh machine (its console, its signals) in the same directory.
    static void freshMachine() {
        pc::MachineConfig c;
        c.console = pc::ConsoleKind::Scripted;
        c.virtualClock = true;
        c.clockStart = pc::DateTime{2024, 5, 10, 12, 0, 0, 0};
        pc::boot(c);
        crt::resetRuntime();
        pc::scriptedOutput().clear();
    }
};

// The file has CR LF line ends, but only the "\n" comes back in the name fields. The negative
// count shows that the sign survives both ways.
TEST_F(ControlTest, WrittenValuesReadBackTheSame) {
    setValues("Sam Sysop", "The Board", 5, -2);
    WriteCTL();
    EXPECT_EQ(readFile("zqn.ctl"), "Sam Sysop\r\nThe Board\r\n5\r\n-2\r\n");
    // Clears the state in between, so that the checks that follow look at what ReadControl took
    // from the file.
    zqn::ResetGameState();
    ReadControl();
    EXPECT_STREQ(SysOpName, "Sam Sysop\n");  // the line end stays in the field
    EXPECT_STREQ(BBSName, "The Board\n");
    EXPECT_EQ(MaxTurns, 5);
    EXPECT_EQ(TimesPerDay, -2);
}

// "many" has no number, so MaxTurns keeps its 3. In " 7 plays" the leading space and the words
// after the number are passed over, which gives 7 in place of 1.
TEST_F(ControlTest, LinesThatHoldNoNumberKeepTheSetting) {
    writeFile("zqn.ctl", "Sam\r\nBoard\r\nmany\r\n 7 plays\r\n");
    MaxTurns = 3;
    TimesPerDay = 1;
    ReadControl();
    EXPECT_EQ(MaxTurns, 3);
    EXPECT_EQ(TimesPerDay, 7);
    EXPECT_EQ(out(), "");  // nothing reported, no dialogue
}

// 80 of the 120 characters are kept and the other 40 are skipped with their line end, so "Board"
// is still read as the second line. The cut name has no "\n", because the field was full before
// the line end came.
TEST_F(ControlTest, OverlongNamesInTheFileAreCutAndTheFileStaysInStep) {
    writeFile("zqn.ctl", std::string(120, 's') + "\r\nBoard\r\n4\r\n2\r\n");
    ReadControl();
    EXPECT_EQ(std::string(SysOpName), std::string(80, 's'));
    EXPECT_STREQ(BBSName, "Board\n");
    EXPECT_EQ(MaxTurns, 4);
    EXPECT_EQ(TimesPerDay, 2);
}

// A control file of one endless line (here 8 MB without a line end) is read only so far:
// the name is cut as usual, the settings keep their values, and nothing holds the start.
TEST_F(ControlTest, AHugeLineIsReadOnlySoFar) {
    writeFile("zqn.ctl", std::string(8 << 20, 'z'));
    MaxTurns = 3;
    ReadControl();
    EXPECT_EQ(std::string(SysOpName), std::string(80, 'z'));
    // What is left of the long line must not be taken for the board's name.
    EXPECT_STREQ(BBSName, "");
    EXPECT_EQ(MaxTurns, 3);
    EXPECT_EQ(out(), "");
}

TEST_F(ControlTest, ConfigDialogueAsksConfirmsAndWrites) {
    pc::scriptInput("Sam Sysop\nThe Board\n5\n3\nxY");
    SetupZQN();
    EXPECT_STREQ(SysOpName, "Sam Sysop");
    EXPECT_STREQ(BBSName, "The Board");
    EXPECT_EQ(MaxTurns, 5);
    EXPECT_EQ(TimesPerDay, 3);
    EXPECT_EQ(readFile("zqn.ctl"), "Sam Sysop\r\nThe Board\r\n5\r\n3\r\n");
    const std::string o = out();
    const char* expected[] = {
        "\nEnter the SYSOP's name: ",
        "\nEnter the BBS NAME: ",
        "\nEnter the number of questions a player can\nattempt each time they enter the game: ",
        "\nEnter the number of times the user can enter the door each day: ",
        "\n\nYou entered___________________________________________________",
        ("\nSysOp Name       : Sam Sysop\nBBS Name         : The Board\n"
         "Turns per play   : 5\nPlays per day    : 3\n\nIs this correct? (Y/n)"),
    };
    size_t at = 0;
    for (const char* text : expected) {
        const size_t found = o.find(text, at);
        ASSERT_NE(found, std::string::npos) << text;
        at = found + std::strlen(text);
    }
}

TEST_F(ControlTest, NoAtTheConfirmationAsksEverythingAgain) {
    pc::scriptInput("A\nB\n1\n1\nnC\nD\n2\n9\ny");
    SetupZQN();
    EXPECT_STREQ(SysOpName, "C");
    EXPECT_STREQ(BBSName, "D");
    EXPECT_EQ(MaxTurns, 2);
    EXPECT_EQ(TimesPerDay, 9);
    const std::string o = out();
    EXPECT_NE(o.find("Enter the SYSOP's name: "), o.rfind("Enter the SYSOP's name: "));
}

TEST_F(ControlTest, ANonNumberLeavesTheValueAndTheRestOfItsLine) {
    MaxTurns = 6;
    pc::scriptInput("A\nB\nten turns\n4 per day\nY");
    SetupZQN();
    EXPECT_EQ(MaxTurns, 6);
    EXPECT_EQ(TimesPerDay, 4);
    EXPECT_STREQ(BBSName, "B");
}

TEST_F(ControlTest, LongTypedNamesAreCutAtEightyCharacters) {
    pc::scriptInput(std::string(100, 'n') + "\nB\n1\n1\nY");
    SetupZQN();
    EXPECT_EQ(std::string(SysOpName), std::string(80, 'n'));
    EXPECT_STREQ(BBSName, "B");
}

// An answer that never comes (the sysop's input ends half way) is no set-up: nothing is
// written, the settings stay as they were, the program ends with 1 and says so.
TEST_F(ControlTest, EndOfConsoleInputAtAnyPromptWritesNothing) {
    const char* const partial[] = {"", "Sam", "Sam\n", "Sam\nBoard\n", "Sam\nBoard\n4\n", "Sam\nBoard\n4\n2\n",
                                   "Sam\nBoard\n4\n2\nxq", "Sam\nBoard\n4\n2\nN"};
    for (const char* typed : partial) {
        SCOPED_TRACE(typed);
        writeFile("zqn.ctl", "Old\r\nOld Board\r\n1\r\n1\r\n");
        MaxTurns = 8;
        std::strcpy(SysOpName, "Before");
        pc::scriptedOutput().clear();
        pc::scriptInput(typed);
        pc::scriptEndInput();
        EXPECT_EQ(crt::runUntilExit(SetupZQN), 1);
        EXPECT_STREQ(SysOpName, "Before");
        EXPECT_EQ(MaxTurns, 8);
        EXPECT_EQ(readFile("zqn.ctl"), "Old\r\nOld Board\r\n1\r\n1\r\n");
        EXPECT_NE(pc::scriptedOutput().find(
                      "CONFIG was not finished: zqn.ctl is left as it was (the sysop's input ended)\n"),
                  std::string::npos)
            << pc::scriptedOutput();
        freshMachine();  // and its console for the next case
    }
}

TEST_F(ControlTest, MissingControlFileRunsTheDialogueFirst) {
    pc::scriptInput("Sam\nBoard\n3\n2\nY");
    ReadControl();
    EXPECT_EQ(MaxTurns, 3);
    EXPECT_EQ(readFile("zqn.ctl"), "Sam\r\nBoard\r\n3\r\n2\r\n");
}

TEST_F(ControlTest, ResetDeletesTheBaseAndScoresButKeepsTheRest) {
    writeFile("userbase.dat", "x");
    writeFile("scores.dat", "x");
    writeFile("zqn.ctl", "Sam\r\nBoard\r\n3\r\n2\r\n");
    writeFile("bulletin.zqn", "x");
    pc::scriptInput("qN");
    Reset();
    EXPECT_FALSE(exists("userbase.dat"));
    EXPECT_FALSE(exists("scores.dat"));
    EXPECT_TRUE(exists("zqn.ctl"));
    EXPECT_TRUE(exists("bulletin.zqn"));
    const std::string o = out();
    EXPECT_NE(o.find("\nDo you want to change anything in your setup?"), std::string::npos);
    EXPECT_NE(o.find("\nThe game has now been reset!"), std::string::npos);
    EXPECT_EQ(o.find("SYSOP's name"), std::string::npos);
}

// RESET deletes nothing until the sysop has answered every question: an end of input or a
// hang-up at any of its prompts leaves the user base, the top ten and zqn.ctl as they were.
TEST_F(ControlTest, AResetThatDoesNotFinishChangesNothing) {
    const char* const partial[] = {"", "x", "y", "ySam\n", "ySam\nBoard\n4\n2\n", "ySam\nBoard\n4\n2\nn"};
    for (const char* typed : partial) {
        SCOPED_TRACE(typed);
        writeFile("userbase.dat", "the callers' scores");
        writeFile("scores.dat", "the top ten");
        writeFile("zqn.ctl", "Old\r\nOld Board\r\n1\r\n1\r\n");
        pc::scriptInput(typed);
        pc::scriptEndInput();
        EXPECT_EQ(crt::runUntilExit(Reset), 1);
        EXPECT_EQ(readFile("userbase.dat"), "the callers' scores");
        EXPECT_EQ(readFile("scores.dat"), "the top ten");
        EXPECT_EQ(readFile("zqn.ctl"), "Old\r\nOld Board\r\n1\r\n1\r\n");
        EXPECT_NE(out().find("RESET was not finished: nothing was deleted, and zqn.ctl is left as it was"),
                  std::string::npos)
            << out();
        EXPECT_EQ(out().find("has now been reset"), std::string::npos);
        freshMachine();
    }
    // A hang-up signal at a prompt is the same.
    writeFile("userbase.dat", "the callers' scores");
    pc::scriptInput("ySam\n");
    std::raise(SIGHUP);
    EXPECT_EQ(crt::runUntilExit(Reset), 1);
    EXPECT_EQ(readFile("userbase.dat"), "the callers' scores");
    EXPECT_NE(out().find("(a hang-up signal came)"), std::string::npos) << out();
}

TEST_F(ControlTest, ResetInAnEmptyDirectoryOffersTheDialogue) {
    pc::scriptInput("yS\nB\n1\n1\nY");
    Reset();
    EXPECT_EQ(readFile("zqn.ctl"), "S\r\nB\r\n1\r\n1\r\n");
    EXPECT_NE(out().find("\nThe game has now been reset!"), std::string::npos);
}

}  // namespace
