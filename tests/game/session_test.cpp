// Whole local sessions through the door kit: keys typed at the sysop's keyboard, files and
// the local screen checked afterwards.
#include <cstring>
#include <vector>

#include "game_fixture.h"
#include "key_feeder.h"

namespace {

// Indexed by category number, so 1 is P and 6 is G. The blank fills index 0, an entry of cat that
// the loops here skip because they start at 1.
const char kCategoryKeys[] = " PFSCNG";

// Each test queues its keys first and then runs the whole session inside play(). A feeder step
// runs while the game waits for a key, so it can read the screen or cat at that moment and choose
// the key from what it finds. Files and stored records are checked after play() returns.
class SessionTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        feeder.attach();
        writeFile("node.cfg", "GAP\r\n.\r\nThe Board\r\nSam Sysop\r\n0\r\n");
        writeFile("zqn.ctl", "Sam Sysop\r\nThe Board\r\n1\r\n3\r\n");
        for (int i = 1; i <= 6; ++i)
            writeFile("data" + std::to_string(i) + ".dat",
                      "What is two plus two, in letters?\r\nFour\r\nAnd three times three?\r\nNine\r\n");
    }
    // Runs the session with "zqn21" put in front as the program name. ZqnMain's return value is
    // passed to crt::exit, so a normal return ends the run the same way an exit call does, and the
    // code comes back to the test.
    int play(std::vector<std::string> args = {"node.cfg", "LOCAL"}) {
        args.insert(args.begin(), "zqn21");
        storage_ = args;
        argv_.clear();
        // The pointers lead into storage_, so its strings must stay unchanged until the session
        // has ended.
        for (std::string& a : storage_) argv_.push_back(a.data());
        argv_.push_back(nullptr);
        return crt::runUntilExit([&] { crt::exit(ZqnMain(static_cast<int>(storage_.size()), argv_.data())); });
    }
    // The key of the first category that the reels put on offer.
    static uint16_t offeredCategory() {
        // The lowest category with a value wins: reels 2, 4, 6 put 50 in those three entries, and
        // the key is F. The reels are random, so a test cannot name the key beforehand.
        for (int c = 1; c <= 6; ++c)
            if (cat[c] != 0) return pc::keyboard::forChar(static_cast<uint8_t>(kCategoryKeys[c]));
        return 0;
    }
    // The file holds 100 records of 107 bytes, hence 10700; record 1 starts at byte 107.
    static UserRecords storedRecord(int i) {
        const std::string file = readFile("userbase.dat");
        EXPECT_EQ(file.size(), 10700u);
        return zqn::UnpackUserRecord(reinterpret_cast<const uint8_t*>(file.data()) + 107 * i);
    }
    // The leading 0 lets categories 1 to 6 index the array directly.
    static int16_t position(const UserRecords& r, int c) {
        const int16_t p[] = {0, r.LastQues1, r.LastQues2, r.LastQues3, r.LastQues4, r.LastQues5, r.LastQues6};
        return p[c];
    }

    KeyFeeder feeder;
    std::vector<std::string> storage_;
    std::vector<char*> argv_;
};

TEST_F(SessionTest, OneTurnRightAnswerIsScoredSavedAndRanked) {
    int chosen = 0;
    std::string maskRow, topTenRow, boardRow;
    feeder.keys("Ann Smith\r");  // local logon
    feeder.keys("\r");           // title screen
    feeder.keys("S");
    feeder.step([&] {
        boardRow = ScreenRow(11);
        const uint16_t key = offeredCategory();
        // Keeps the first category on offer, the same one whose key offeredCategory() returned, so
        // the value and position checked later belong to the question asked.
        for (int c = 1; c <= 6; ++c)
            if (cat[c] != 0 && !chosen) chosen = c;
        return key;
    });
    // The mask is read before the first letter is typed. This step supplies the "f" and the queued
    // "OUR" completes the answer, which also shows that case does not matter.
    feeder.step([&] {
        maskRow = ScreenRow(21);
        return pc::keyboard::forChar('f');
    });
    feeder.keys("OUR\r");
    feeder.keys("Y");
    feeder.step([&] {
        topTenRow = ScreenRow(9);  // the top ten waits for Enter before the kit shuts down
        return pc::keyboard::forChar('\r');
    });

    EXPECT_EQ(play(), 0);
    EXPECT_TRUE(feeder.done());
    ASSERT_NE(chosen, 0);
    // cat still holds the turn's values after the session, so the expected score is read from it.
    const int16_t value = cat[chosen];

    EXPECT_EQ(boardRow.substr(21, 36), "Spin       Instructions         Quit");
    EXPECT_EQ(maskRow.substr(4, 4), "****");
    EXPECT_NE(topTenRow.find("Ann Smith"), std::string::npos);

    const UserRecords r = storedRecord(0);
    EXPECT_EQ(val(r.Used), 1);
    EXPECT_STREQ(r.Name, "Ann Smith");
    EXPECT_EQ(val(r.Score), value);
    EXPECT_EQ(val(r.TimesOnToday), 1);
    // One question was drawn from position 0, so the stored position is 1.
    EXPECT_EQ(position(r, chosen), 1);
    EXPECT_EQ(val(storedRecord(1).Used), 0);

    EXPECT_FALSE(exists("inuse.flg"));
    // The end of a play removes the question files, which is why SetUp writes them anew for each
    // test.
    for (int i = 1; i <= 6; ++i) EXPECT_FALSE(exists("data" + std::to_string(i) + ".dat"));
    EXPECT_NE(readFile("scores.dat").find("\x1b[9;14H\x1b[33mAnn Smith"), std::string::npos);
    // The kit's shutdown ran after the clean-up: the local screen is blank.
    EXPECT_EQ(ScreenRow(9), std::string(80, ' '));
}

// The record is stored as used even though no turn was taken; only the play count stays at 0.
TEST_F(SessionTest, QuittingAtOnceUsesNoPlayOfTheDay) {
    feeder.keys("Ann\r\rQ\r");
    EXPECT_EQ(play(), 0);
    EXPECT_TRUE(feeder.done());
    EXPECT_EQ(val(storedRecord(0).TimesOnToday), 0);
    EXPECT_EQ(val(storedRecord(0).Score), 0);
    EXPECT_EQ(val(storedRecord(0).Used), 1);
}

TEST_F(SessionTest, WrongAnswerLosesTheValueForAReturningCaller) {
    ReadUserBase();
    std::strcpy(TDUserName, "Ann");
    AssignUser(0);
    User.Score = 100;
    User.TimesOnToday = 1;
    UserToBase(0);
    ASSERT_EQ(WriteUserBase(), 0);
    // Clears the state in memory, so what the session knows of Ann must come from the file just
    // written.
    zqn::ResetGameState();

    int chosen = 0;
    std::string scoreRow;
    feeder.keys("aNN\r\r");
    feeder.step([&] {
        scoreRow = ScreenRow(9);
        return pc::keyboard::forChar('s');
    });
    feeder.step([&] {
        for (int c = 1; c <= 6 && !chosen; ++c)
            if (cat[c] != 0) chosen = c;
        return offeredCategory();
    });
    // The "n" turns down "five" and lets the answer be typed again; "Y" then confirms "Four ",
    // which is the text that gets judged.
    feeder.keys("five\rnFour \rY\r");  // retyped, with a trailing blank: still wrong
    EXPECT_EQ(play(), 0);
    EXPECT_TRUE(feeder.done());
    ASSERT_NE(chosen, 0);
    EXPECT_EQ(scoreRow.substr(34, 10), "100       ");
    const UserRecords r = storedRecord(0);
    // A category worth 50 would leave 50, one worth 200 would leave -100.
    EXPECT_EQ(val(r.Score), 100 - cat[chosen]);
    EXPECT_EQ(val(r.TimesOnToday), 2);
    // "aNN" found the record of "Ann" regardless of case, and the stored name took the new
    // spelling.
    EXPECT_STREQ(r.Name, "aNN");
    EXPECT_EQ(position(r, chosen), 1);
}

TEST_F(SessionTest, NoPlaysLeftGoesStraightToTheTopTen) {
    // The 0 in the fourth line leaves no plays, so the menu is not reached and no "S" or "Q" is
    // queued.
    writeFile("zqn.ctl", "Sam Sysop\r\nThe Board\r\n1\r\n0\r\n");
    writeFile("2.ans", "No more today");
    std::string waiting;
    feeder.keys("Ann\r\r");  // logon, title; the next wait is the top ten's
    feeder.step([&] {
        waiting = ScreenRow(19) + ScreenRow(9);
        return pc::keyboard::forChar('\r');
    });
    EXPECT_EQ(play(), 0);
    EXPECT_TRUE(feeder.done());
    EXPECT_NE(waiting.find("Press [Enter] to Continue:"), std::string::npos);
    EXPECT_NE(waiting.find("Ann"), std::string::npos);
    EXPECT_EQ(val(storedRecord(0).TimesOnToday), 0);
    EXPECT_EQ(val(storedRecord(0).Used), 1);
}

TEST_F(SessionTest, FullUserBaseKeepsEveryStoredRecord) {
    ReadUserBase();
    for (int i = 0; i < 100; ++i) {
        UserBase[i].Used = 1;
        std::snprintf(UserBase[i].Name, sizeof UserBase[i].Name, "User %d", i);
        UserBase[i].Score = i;
    }
    ASSERT_EQ(WriteUserBase(), 0);
    // The whole file is compared byte for byte later, so a change to any of the 100 records would
    // show, not just a lost name.
    const std::string before = readFile("userbase.dat");
    zqn::ResetGameState();

    std::string told;
    feeder.keys("Newcomer\r");
    // This Enter answers the notice about the full base; the next one, queued below, is for the
    // title screen.
    feeder.step([&] {
        for (int row = 1; row <= 23; ++row) told += ScreenRow(row);
        return pc::keyboard::forChar('\r');
    });
    feeder.keys("\rS");
    feeder.step([] { return offeredCategory(); });
    feeder.keys("Four\rY\r");
    EXPECT_EQ(play(), 0);
    EXPECT_NE(told.find("Userbase is full"), std::string::npos);
    EXPECT_NE(told.find("will not be saved"), std::string::npos);
    EXPECT_EQ(readFile("userbase.dat"), before);
    EXPECT_EQ(readFile("scores.dat").find("Newcomer"), std::string::npos);
}

TEST_F(SessionTest, SecondNodeGetsTheInUseScreenAndCodeThirteen) {
    writeFile("inuse.flg", "Zarquin is in use.");
    writeFile("4.ans", "Somebody is playing");
    std::string shown;
    feeder.keys("Bob\r ");  // logon; a blank is not Enter
    feeder.step([&] {
        for (int row = 1; row <= 23; ++row) shown += ScreenRow(row);
        return pc::keyboard::forChar('\r');
    });
    EXPECT_EQ(play(), 13);
    EXPECT_NE(shown.find("Somebody is playing"), std::string::npos);
    // The flag belongs to the other node. A refused session must leave it, along with the question
    // files, because the end of a normal play removes both.
    EXPECT_TRUE(exists("inuse.flg"));
    EXPECT_FALSE(exists("userbase.dat"));
    EXPECT_FALSE(exists("scores.dat"));
    EXPECT_TRUE(exists("data1.dat"));
}

// The call ends while the clean-up is already waiting at the top ten. The rest of the clean-up
// must still run, once, so the flag is gone and the exit code is 0.
TEST_F(SessionTest, KitEndingTheCallAtTheTopTenEndsOnlyThatStep) {
    std::string topTen;
    feeder.keys("Ann\r\rQ");
    feeder.step([&] {
        topTen = ScreenRow(9);
        return pc::keyWord(pc::scan::F9, 0);  // the sysop ends the door
    });
    EXPECT_EQ(play(), 0);
    EXPECT_TRUE(feeder.done());
    EXPECT_NE(topTen.find("Ann"), std::string::npos);
    // A second run of the clean-up would wait for Enter again, a wait nobody answers.
    EXPECT_EQ(pc::scriptedOutput().find("Nobody can answer"), std::string::npos);
    EXPECT_FALSE(exists("inuse.flg"));
    EXPECT_EQ(ScreenRow(19), std::string(80, ' '));  // the kit's shutdown still ran
}

TEST_F(SessionTest, MissingQuestionFileEndsTheTurnWithoutAScoreChange) {
    for (int i = 1; i <= 6; ++i) std::filesystem::remove("data" + std::to_string(i) + ".dat");
    std::string shown;
    feeder.keys("Ann\r\rS");
    feeder.step([] { return offeredCategory(); });
    feeder.step([&] {  // the sysop's key after the message on the local screen
        for (int row = 1; row <= 25; ++row) shown += ScreenRow(row);
        return pc::keyboard::forChar('x');
    });
    feeder.keys("\r");  // the top ten
    EXPECT_EQ(play(), 0);
    EXPECT_TRUE(feeder.done());
    EXPECT_NE(shown.find("Could not find DATA"), std::string::npos);
    const UserRecords r = storedRecord(0);
    EXPECT_EQ(val(r.Score), 0);
    // The play counts although no question could be asked; score and positions stay at 0.
    EXPECT_EQ(val(r.TimesOnToday), 1);
    for (int c = 1; c <= 6; ++c) EXPECT_EQ(position(r, c), 0);
}

TEST_F(SessionTest, MenuKeyIsKeptAsAnEightBitCharacter) {
    // With 3 in the third line the menu returns after the first turn, so a second menu key is
    // needed to leave. SetUp's 1 leads straight to the top ten.
    writeFile("zqn.ctl", "Sam Sysop\r\nThe Board\r\n3\r\n3\r\n");
    feeder.keys("Ann\r\r");
    feeder.function(pc::scan::Del);  // 256 + 53h: its low byte is "S"
    feeder.step([] { return offeredCategory(); });
    feeder.keys("Four\rY");
    feeder.function(pc::scan::PgDn);  // 256 + 51h: "Q"
    feeder.keys("\r");               // the top ten
    EXPECT_EQ(play(), 0);
    EXPECT_TRUE(feeder.done());
    const UserRecords r = storedRecord(0);
    EXPECT_EQ(val(r.Used), 1);
    // One play counted shows that Del started a turn: 153h cut to eight bits is 53h, "S".
    EXPECT_EQ(val(r.TimesOnToday), 1);
}

}  // namespace
