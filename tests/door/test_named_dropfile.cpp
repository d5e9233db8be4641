// A drop file named on the command line in place of a door configuration file: the directory
// part is the drop-file directory, the name selects the reader, the door program's names and
// no locked rate stay, LOCAL and the interrupt line work as with a configuration file.
#include <cstring>
#include <string>

#include "door_session_fixture.h"

namespace {

using doortest::DoorSysLines;
using doortest::Lines;

// The tests pass an argument list, program name first, and compare the result:
// crt::kReturnedNormally when the door may go on, 1 when it stopped with an error message.
class NamedDropFileTest : public doortest::DoorSessionTest {
protected:
    void SetUp() override {
        DoorSessionTest::SetUp();
        TDDropFileOnCommandLine = 1;
        std::strcpy(TDBBSName, "The Rusty Anchor");  // from the game's control file
        std::strcpy(TDSysopName, "Dale Ruthven");
        // The value is nonzero so that the 0 expected later proves the field was cleared.
        TDLockedBaudRate = 19200;  // whatever it held: no rate is locked
    }
    // Expected texts go through this because the door reports paths in upper case; slashes, dots
    // and digits pass unchanged.
    static std::string Upper(std::string s) {
        for (char& ch : s)
            if (ch >= 'a' && ch <= 'z') ch = char(ch - 'a' + 'A');
        return s;
    }
};

TEST_F(NamedDropFileTest, ALinuxPathInAnyCase) {
    // The file on disk and the argument differ in case in both directory and name, so opening the
    // path exactly as given would fail on a case-sensitive file system.
    Write("Node1/door.sys", Lines(DoorSysLines(), false));
    const std::string path = (dir_ / "node1" / "DOOR.sys").string();
    ASSERT_EQ(RunReadDoorConfig({"zqn21", path}), crt::kReturnedNormally) << ConsoleText();
    EXPECT_STREQ(TDUserName, "MARGARET OKONKWO");
    EXPECT_EQ(TDBaudRate, 14400);
    EXPECT_EQ(std::string(doorfilepath), Upper((dir_ / "node1").string()) + "/");
    EXPECT_STREQ(TDBBSName, "The Rusty Anchor");
    EXPECT_STREQ(TDSysopName, "Dale Ruthven");
    EXPECT_EQ(TDLockedBaudRate, 0);
}

TEST_F(NamedDropFileTest, TheNameSaysWhichBoardWroteIt) {
    const char* names[] = {"DOOR.SYS",    "door32.sys", "Dorinfo1.Def", "callinfo.bbs",
                           "SFDOORS.DAT", "pcboard.sys", "CHAIN.TXT",   "tribbs.sys"};
    // None of these files exists, so "not found" proves that the name was recognised; an unknown
    // name gets the message tested in NamesThatAreNoDropFile.
    for (const char* name : names) {
        SCOPED_TRACE(name);
        pc::scriptedOutput().clear();
        EXPECT_EQ(RunReadDoorConfig({"zqn21", std::string("C:\\BBS\\NODE7\\") + name}), 1);
        EXPECT_EQ(ConsoleText(), "\xfe ERROR: C:\\BBS\\NODE7\\" + Upper(name) + " not found!\a\a\n");
    }
}

TEST_F(NamedDropFileTest, ANameAloneIsInTheCurrentDirectory) {
    Write("door.sys", Lines(DoorSysLines()));
    ASSERT_EQ(RunReadDoorConfig({"zqn21", "door.sys"}), crt::kReturnedNormally) << ConsoleText();
    EXPECT_STREQ(doorfilepath, "");
    EXPECT_STREQ(TDAlias, "Quilter");
}

TEST_F(NamedDropFileTest, APcboardSysFindsItsUsersFileBesideIt) {
    // A blank file is enough to get past PCBOARD.SYS itself, so the error names USERS in the same
    // directory.
    Write("node2/PCBOARD.SYS", std::string(128, ' '));
    pc::scriptedOutput().clear();
    EXPECT_EQ(RunReadDoorConfig({"zqn21", (dir_ / "node2" / "PCBOARD.SYS").string()}), 1);
    EXPECT_EQ(ConsoleText(), "\xfe ERROR: " + Upper((dir_ / "node2").string()) + "/USERS not found!\a\a\n");
}

TEST_F(NamedDropFileTest, NamesThatAreNoDropFile) {
    // In turn: a foreign name, a directory without a name, a known name with a further extension,
    // an empty argument, and a known name without its extension.
    for (const char* path : {"/srv/bbs/node1/notes.txt", "/srv/bbs/node1/", "DOOR.SYS.BAK", "", "door"}) {
        SCOPED_TRACE(path);
        pc::scriptedOutput().clear();
        EXPECT_EQ(RunReadDoorConfig({"zqn21", path}), 1);
        EXPECT_EQ(ConsoleText(), "\xfe ERROR: " + Upper(path) + " is not a drop file this door reads!\a\a\n");
    }
}

TEST_F(NamedDropFileTest, ADirectoryTooLongForTheFieldIsRefusedNotCut) {
    // With its two slashes the directory has 85 + 2 = 87 characters, over the limit of 80.
    const std::string dir = "/" + std::string(85, 'n') + "/";
    EXPECT_EQ(RunReadDoorConfig({"zqn21", dir + "door.sys"}), 1);
    EXPECT_EQ(ConsoleText(),
              "\xfe ERROR: The directory of " + Upper(dir) + "DOOR.SYS is longer than 80 characters!\a\a\n");
    EXPECT_STREQ(doorfilepath, "");
}

TEST_F(NamedDropFileTest, LocalLogonReadsNoDropFile) {
    pc::scriptInput("Sysop Local\n");
    // The path does not exist, so a normal return shows that it was not opened; the user name
    // comes from the scripted input.
    ASSERT_EQ(RunReadDoorConfig({"zqn21", "/nowhere/DOOR.SYS", "local"}), crt::kReturnedNormally)
        << ConsoleText();
    EXPECT_STREQ(TDUserName, "Sysop Local");
    EXPECT_EQ(TDBaudRate, 0);
}

TEST_F(NamedDropFileTest, TheInterruptLineIsTheSecondArgument) {
    Write("node1/DOOR.SYS", Lines(DoorSysLines({{1, "COM0:"}})));
    const std::string path = (dir_ / "node1" / "DOOR.SYS").string();
    ASSERT_EQ(RunTDInitialize({"zqn21", path, "5"}), crt::kReturnedNormally) << ScreenText();
    EXPECT_EQ(TDNonStandardIRQ, 5);
    Boot(Config());
    TDDropFileOnCommandLine = 1;
    EXPECT_EQ(RunTDInitialize({"zqn21", path, "16"}), 1);
    EXPECT_NE(ScreenText().find("\xfe ERROR: Invalid Nonstandard IRQ!"), std::string::npos) << ScreenText();
}

}  // namespace
