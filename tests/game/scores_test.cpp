// Ranking the user base into the top ten, the screen file, and the bulletin command.
#include <cstdint>
#include <cstring>
#include <vector>

#include <sys/stat.h>

#include "game_fixture.h"

namespace {

class ScoresTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        ReadUserBase();  // a fresh base of 100 free records
    }
    static void makeUser(int i, const char* name, int32_t score) {
        UserBase[i].Used = 1;
        std::strcpy(UserBase[i].Name, name);
        UserBase[i].Score = score;
    }
    static void rank() {
        SCOREFILE = "bulletin.zqn";
        GetTop10Info(1);
    }
    static std::string place(int p) { return std::string(Top10[p].Name) + " " + Top10[p].ScrStr; }
};

TEST_F(ScoresTest, FreshBaseRanksAsTenFreeRecords) {
    rank();
    for (int p = 1; p <= 10; ++p) EXPECT_EQ(place(p), "ZQN v2.13 -100000") << p;
    EXPECT_EQ(place(0), "ZQN v2.13 -100000000");
}

TEST_F(ScoresTest, HighestFirstWhateverTheRecordOrder) {
    makeUser(2, "Cy", 500);
    makeUser(0, "Ann", 300);
    makeUser(1, "Bob", -50);
    rank();
    EXPECT_EQ(place(1), "Cy 500");
    EXPECT_EQ(place(2), "Ann 300");
    EXPECT_EQ(place(3), "Bob -50");
    for (int p = 4; p <= 10; ++p) EXPECT_EQ(place(p), "ZQN v2.13 -100000") << p;
}

TEST_F(ScoresTest, TiesKeepTheLowerRecordAboveAndEqualToTenthStaysOut) {
    for (int i = 0; i < 10; ++i) makeUser(i, ("U" + std::to_string(i)).c_str(), 100);
    makeUser(10, "Late", 100);
    makeUser(11, "Top", 101);
    rank();
    EXPECT_EQ(place(1), "Top 101");
    for (int p = 2; p <= 10; ++p) EXPECT_EQ(place(p), "U" + std::to_string(p - 2) + " 100");
}

TEST_F(ScoresTest, ScreenFileBytes) {
    for (int i = 0; i < 10; ++i) makeUser(i, ("P" + std::to_string(i)).c_str(), 1000 - i);
    makeUser(0, "Ann", 123456);  // 6 characters: from column 54
    rank();
    const std::string file = readFile("bulletin.zqn");

    const std::string head =
        "\r\n\x1b[?7h\x1b[40m\x1b[2J\x1b[17C\x1b[0;1;34m";
    ASSERT_EQ(file.compare(0, head.size(), head), 0);
    // Rows 2 and 3 of the art start 19 columns in, after a line end.
    const size_t row2 = file.find("\r\n\x1b[19C", head.size());
    ASSERT_NE(row2, std::string::npos);
    EXPECT_NE(file.find("\r\n\x1b[19C", row2 + 1), std::string::npos);
    EXPECT_NE(file.find("\x1b[5;26H\x1b[31mT\x1b[3Cp \x1b[2C1\x1b[C0"), std::string::npos);

    std::string places = "\x1b[9;14H\x1b[33mAnn\x1b[9;54H123456";
    for (int p = 2; p <= 10; ++p)
        places += "\x1b[" + std::to_string(p + 8) + ";14H\x1b[36mP" + std::to_string(p - 1) +
                  "\x1b[" + std::to_string(p + 8) + ";57H" + std::to_string(1000 - (p - 1));
    places += "\x1b[0m";
    ASSERT_GE(file.size(), places.size());
    EXPECT_EQ(file.substr(file.size() - places.size()), places);
    // Art rows in code page 437 box characters, nothing outside it.
    for (unsigned char c : file.substr(0, file.find("\x1b[5;26H")))
        EXPECT_TRUE(c == '\r' || c == '\n' || c == 0x1b || (c >= 0x20 && c < 0x7f) || (c >= 0xB3 && c <= 0xDA))
            << int(c);
}

TEST_F(ScoresTest, TenDigitScoreEndsInColumnFiftyNine) {
    makeUser(0, "High", INT32_MAX);
    rank();
    EXPECT_STREQ(Top10[1].ScrStr, "2147483647");
    const std::string file = readFile("bulletin.zqn");
    EXPECT_NE(file.find("\x1b[9;50H2147483647"), std::string::npos);
}

TEST_F(ScoresTest, UnwritableScoreFileIsReported) {
    std::filesystem::create_directories("bulletin.zqn/inside");
    rank();
    EXPECT_NE(pc::scriptedOutput().find("Could not open SCOREFILE"), std::string::npos);
}

// "scores.dat" is replaced as a whole: never written through a link (whose target may lie
// outside the directory), and a FIFO in its place does not hold the end of a play.
TEST_F(ScoresTest, TheScoreFileIsReplacedNeverWrittenThroughALink) {
    std::filesystem::create_directories("outside");
    writeFile("outside/victim", "keep me");
    std::filesystem::create_symlink("outside/victim", "scores.dat");
    GetTop10Info(0);
    EXPECT_EQ(readFile("outside/victim"), "keep me");
    EXPECT_TRUE(std::filesystem::is_symlink("scores.dat"));
    EXPECT_NE(pc::scriptedOutput().find("scores.dat is a symbolic link: the top ten is not written through "
                                              "it\nCould not open SCOREFILE"),
              std::string::npos)
        << pc::scriptedOutput();

    std::filesystem::remove("scores.dat");
    ASSERT_EQ(::mkfifo("scores.dat", 0600), 0);
    GetTop10Info(0);
    EXPECT_TRUE(std::filesystem::is_fifo("scores.dat"));  // not the game's file: left alone

    std::filesystem::remove("scores.dat");
    writeFile("scores.dat", "last time's list");
    GetTop10Info(0);
    EXPECT_NE(readFile("scores.dat").find("\x1b[9;14H\x1b[33mZQN v2.13"), std::string::npos);
    int entries = 0;
    for (auto& e : std::filesystem::directory_iterator(".")) entries += e.path().filename().string()[0] == '.';
    EXPECT_EQ(entries, 0);  // nothing left beside it
}

}  // namespace
