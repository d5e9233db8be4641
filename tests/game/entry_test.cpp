// The program entry: command words, the in-use flag, and the ways out.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <vector>

#include "game_fixture.h"
#include "crt/files.h"

namespace {

class EntryTest : public GameTest {
protected:
    // Runs the program's main with `args` as a whole program: its result goes through the
    // normal exit, so the at-exit steps run.
    int run(std::vector<std::string> args) {
        args.insert(args.begin(), "zqn21");
        storage_ = args;
        argv_.clear();
        for (std::string& a : storage_) argv_.push_back(a.data());
        argv_.push_back(nullptr);
        return crt::runUntilExit([&] { crt::exit(ZqnMain(static_cast<int>(storage_.size()), argv_.data())); });
    }
    std::vector<std::string> storage_;
    std::vector<char*> argv_;
};

TEST(MatchCommand, WholeWordsInAnyCase) {
    struct Case {
        const char* word;
        zqn::Command command;
    } cases[] = {
        {"config", zqn::Command::Config}, {"Config", zqn::Command::Config},
        {"CONFIG", zqn::Command::Config}, {"CONFIGX", zqn::Command::None},
        {"CONFI", zqn::Command::None},    {"reset", zqn::Command::Reset},
        {"ScOrEs", zqn::Command::Scores}, {"SCORES.CFG", zqn::Command::None},
        {"", zqn::Command::None},         {nullptr, zqn::Command::None},
    };
    for (const Case& c : cases) EXPECT_EQ(zqn::MatchCommand(c.word), c.command) << (c.word ? c.word : "(none)");
}

TEST_F(EntryTest, ConfigWritesTheControlFileAndRemovesTheFlag) {
    writeFile("zqn.ctl", "Old\r\nOld\r\n1\r\n1\r\n");
    pc::scriptInput("Sam\nBoard\n4\n2\nY");
    EXPECT_EQ(run({"Config"}), 0);
    EXPECT_EQ(readFile("zqn.ctl"), "Sam\r\nBoard\r\n4\r\n2\r\n");
    EXPECT_FALSE(exists("inuse.flg"));
}

TEST_F(EntryTest, ScoresWithoutAPathPrintsTheUsageAndEndsWithZero) {
    writeFile("zqn.ctl", "Sam\r\nBoard\r\n4\r\n2\r\n");
    for (auto args : {std::vector<std::string>{"SCORES"}, std::vector<std::string>{"scores", "a.zqn", "b.zqn"}}) {
        pc::scriptedOutput().clear();
        EXPECT_EQ(run(args), 0);
        EXPECT_NE(pc::scriptedOutput().find(
                      "A proper call to SCORES is:\nZQN21 SCORES C:\\BBS\\BULL\\SCORES.ZQN\n"
                      "where the third argument is the path\nto the bulletin you want created.\n"),
                  std::string::npos);
        EXPECT_FALSE(exists("inuse.flg"));
        EXPECT_FALSE(exists("a.zqn"));
    }
}

TEST_F(EntryTest, ScoresWritesTheBulletinOnly) {
    writeFile("zqn.ctl", "Sam\r\nBoard\r\n4\r\n2\r\n");
    EXPECT_EQ(run({"scores", "bulletin.zqn"}), 0);
    EXPECT_TRUE(exists("bulletin.zqn"));
    EXPECT_NE(readFile("bulletin.zqn").find("\x1b[9;14H\x1b[33mZQN v2.13\x1b[9;53H-100000"), std::string::npos);
    EXPECT_FALSE(exists("scores.dat"));
    EXPECT_TRUE(exists("userbase.dat"));  // a fresh base was created to rank
    EXPECT_FALSE(exists("inuse.flg"));
}

TEST_F(EntryTest, CommandWhileInUseRunsNothingAndKeepsTheFlag) {
    writeFile("inuse.flg", "Zarquin is in use.");
    // The in-use path hands the arguments to the kit, which finds no configuration "CONFIG".
    EXPECT_EQ(run({"config"}), 1);
    EXPECT_TRUE(exists("inuse.flg"));
    EXPECT_FALSE(exists("zqn.ctl"));
    EXPECT_FALSE(exists("scores.dat"));
    EXPECT_STREQ(TDDoorName, "Zarquin 2.13");
}

TEST_F(EntryTest, FlagThatCannotBeCreatedExclusivelyMeansInUse) {
    // A flag that cannot be opened for reading but exists (another node's, just made).
    std::filesystem::create_directories("inuse.flg/x");
    EXPECT_EQ(run({"config"}), 1);  // the in-use path: the kit finds no configuration "CONFIG"
    EXPECT_FALSE(exists("zqn.ctl"));
    EXPECT_TRUE(std::filesystem::is_directory("inuse.flg"));
}

TEST_F(EntryTest, FailedKitStartUpStillCleansUp) {
    writeFile("data1.dat", "Q\nA\n");
    writeFile("data6.dat", "Q\nA\n");
    pc::scriptEndInput();
    EXPECT_EQ(run({}), 1);  // no configuration file named
    EXPECT_FALSE(exists("inuse.flg"));
    EXPECT_FALSE(exists("data1.dat"));
    EXPECT_FALSE(exists("data6.dat"));
    // Nothing to rank: no top ten of placeholders is written, and no user base is created.
    EXPECT_FALSE(exists("scores.dat"));
    EXPECT_FALSE(exists("userbase.dat"));
}

TEST_F(EntryTest, FailedKitStartUpRanksTheStoredUserBase) {
    ReadUserBase();
    UserBase[3].Used = 1;
    std::strcpy(UserBase[3].Name, "Stored Caller");
    UserBase[3].Score = 700;
    ASSERT_EQ(WriteUserBase(), 0);
    zqn::ResetGameState();
    pc::scriptEndInput();
    EXPECT_EQ(run({}), 1);
    EXPECT_NE(readFile("scores.dat").find("\x1b[9;14H\x1b[33mStored Caller\x1b[9;57H700"), std::string::npos);
}

TEST_F(EntryTest, NearCommandWordIsTheKitsConfigurationName) {
    pc::scriptEndInput();
    EXPECT_EQ(run({"CONFIGX"}), 1);
    EXPECT_FALSE(exists("zqn.ctl"));
    EXPECT_FALSE(exists("inuse.flg"));
}

// A start that holds the flag removes the temporary files that a killed run left beside
// the game's files, and nothing else: not another program's, not a live writer's.
TEST_F(EntryTest, AStartThatHoldsTheFlagRemovesTheGamesStaleTemporaries) {
    const char* stale[] = {".userbase.dat.zqn21-AAAAAA", ".scores.dat.zqn21-BBBBBB", ".zqn.ctl.zqn21-CCCCCC",
                           ".data1.dat.zqn21-DDDDDD", ".DATA6.DAT.zqn21-EeEeEe"};
    const char* others[] = {".notes.txt.zqn21-FFFFFF", "userbase.dat.zqn21-GGGGGG", ".userbase.dat.zqn21-HHHHH",
                            ".question.dat.zqn21-IIIIII", ".userbase.dat.backup", ".scores.dat.before"};
    for (const char* name : stale) writeFile(name, "half written");
    for (const char* name : others) writeFile(name, "someone else's");
    writeFile(".userbase.dat.zqn21-LiVe00", "being written");
    int live = ::open(".userbase.dat.zqn21-LiVe00", O_RDONLY);
    ASSERT_EQ(::flock(live, LOCK_EX), 0);
    pc::scriptEndInput();
    EXPECT_EQ(run({"scores"}), 0);  // a command that holds the flag and ends at once
    for (const char* name : stale) EXPECT_FALSE(exists(name)) << name;
    for (const char* name : others) EXPECT_TRUE(exists(name)) << name;
    EXPECT_TRUE(exists(".userbase.dat.zqn21-LiVe00"));
    ::close(live);
}

// The in-use path holds nothing: what stands in the directory stays.
TEST_F(EntryTest, TheInUsePathLeavesTheTemporaries) {
    writeFile("inuse.flg", "Zarquin is in use.");
    writeFile(".userbase.dat.zqn21-AAAAAA", "another node's, being written");
    EXPECT_EQ(run({"config"}), 1);
    EXPECT_TRUE(exists(".userbase.dat.zqn21-AAAAAA"));
}

void ExitAtOnce() { crt::exit(0); }

// The flag goes at every end of the run, also at one that passes by a command's own way
// out (an exit deep inside, such as Ctrl-C at a prompt); but only while it is this run's.
TEST_F(EntryTest, TheFlagGoesAtEveryEndWhileItIsTheRunsOwn) {
    writeFile("inuse.flg", "Zarquin is in use.");
    EXPECT_EQ(crt::runUntilExit([] {
                  zqn::HoldDirectory();
                  ExitAtOnce();
              }),
              0);
    EXPECT_FALSE(exists("inuse.flg"));

    writeFile("inuse.flg", "Zarquin is in use.");
    EXPECT_EQ(crt::runUntilExit([] {
                  zqn::HoldDirectory();
                  crt::remove("inuse.flg");  // the session's clean-up removes it...
                  std::ofstream("inuse.flg") << "another node's";  // ...and another node starts
                  ExitAtOnce();
              }),
              0);
    EXPECT_EQ(readFile("inuse.flg"), "another node's");
}

}  // namespace
