// The user base: the record's bytes, the fresh base, finding and enrolling callers, the
// daily count, and files that are short or damaged.
#include <cstring>

#include <sys/stat.h>

#include "game_fixture.h"
#include "pc/clock.h"
#include "crt/dos.h"

namespace {

// The tests drive the game's globals in the order a session would: the caller's name goes into
// TDUserName, CheckForUser picks a record number, AssignUser fills User from it, and UserToBase
// puts User back into the UserBase table. WriteUserBase then takes the table to userbase.dat.
class UserBaseTest : public GameTest {
protected:
    static void setCaller(const char* name) { std::strcpy(TDUserName, name); }
    // Fills a slot of the table in memory only; nothing reaches the file until WriteUserBase.
    // RecNum is left alone, so a test that needs it calls ReadUserBase first. Clearing the whole
    // name field keeps the tail of a longer old name out of the record.
    static void makeUser(int i, const char* name, int32_t score) {
        UserBase[i].Used = 1;
        std::memset(UserBase[i].Name, 0, sizeof UserBase[i].Name);
        std::strcpy(UserBase[i].Name, name);
        UserBase[i].Score = score;
    }
};

TEST_F(UserBaseTest, RecordBytesAreLittleEndianFieldByField) {
    UserRecords r{};
    r.RecNum = 0x0102;
    r.Used = 1;
    std::strcpy(r.Name, "Ann");
    r.TimesOnToday = -2;
    r.Score = -100000;  // FFFE7960
    r.LastPlay.da_year = 2024;
    r.LastPlay.da_day = 31;
    r.LastPlay.da_mon = 12;
    r.LastQues1 = 1;
    r.LastQues6 = 0x0A0B;
    uint8_t b[kUserRecordSize];
    zqn::PackUserRecord(r, b);
    EXPECT_EQ(b[0], 0x02);
    EXPECT_EQ(b[1], 0x01);
    EXPECT_EQ(b[2], 0x01);
    EXPECT_EQ(b[3], 0x00);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b + 4), 3), "Ann");
    EXPECT_EQ(b[7], 0);
    // The name field takes 81 bytes from offset 4, so the daily count starts at 85; -2 is FFFE,
    // low byte first.
    EXPECT_EQ(b[85], 0xFE);
    EXPECT_EQ(b[86], 0xFF);
    EXPECT_EQ(b[87], 0x60);
    EXPECT_EQ(b[88], 0x79);
    EXPECT_EQ(b[89], 0xFE);
    EXPECT_EQ(b[90], 0xFF);
    // 2024 is 07E8, so E8 comes first and 07 after it.
    EXPECT_EQ(b[91], 2024 & 0xFF);
    EXPECT_EQ(b[92], 2024 >> 8);
    EXPECT_EQ(b[93], 31);
    EXPECT_EQ(b[94], 12);
    EXPECT_EQ(b[95], 1);
    EXPECT_EQ(b[96], 0);
    // The six question numbers take two bytes each from offset 95, which puts the last at 95 + 5 *
    // 2 = 105.
    EXPECT_EQ(b[105], 0x0B);
    EXPECT_EQ(b[106], 0x0A);

    // The round trip is compared as packed bytes, so padding inside the struct cannot affect the
    // result.
    const UserRecords back = zqn::UnpackUserRecord(b);
    uint8_t again[kUserRecordSize];
    zqn::PackUserRecord(back, again);
    EXPECT_EQ(std::memcmp(b, again, sizeof b), 0);
    EXPECT_EQ(val(back.Score), -100000);
    EXPECT_EQ(val(back.LastQues6), 0x0A0B);
}

TEST_F(UserBaseTest, FirstPlayCreatesAFreshBaseAndTakesRecordZero) {
    ReadUserBase();
    const std::string file = readFile("userbase.dat");
    // Reading with no file present writes one at once: 100 records of 107 bytes.
    ASSERT_EQ(file.size(), 10700u);
    for (int i = 0; i < 100; ++i) {
        const auto r = zqn::UnpackUserRecord(reinterpret_cast<const uint8_t*>(file.data()) + 107 * i);
        EXPECT_EQ(val(r.RecNum), i);
        EXPECT_EQ(val(r.Used), 0);
        EXPECT_STREQ(r.Name, "ZQN v2.13");
        EXPECT_EQ(val(r.Score), -100000);
        EXPECT_EQ(val(r.LastPlay.da_year), 2024);
        EXPECT_EQ(val(r.LastPlay.da_mon), 5);
        EXPECT_EQ(val(r.LastPlay.da_day), 10);
    }
    setCaller("Ann Smith");
    ASSERT_EQ(CheckForUser(), 0);
    AssignUser(0);
    EXPECT_EQ(val(User.Score), 0);
    User.Score = 150;
    // Score was changed in User, not in the table, so without this store the write below would
    // miss the 150.
    UserToBase(User.RecNum);
    ASSERT_EQ(WriteUserBase(), 0);

    zqn::ResetGameState();
    ReadUserBase();
    EXPECT_EQ(val(UserBase[0].Used), 1);
    EXPECT_STREQ(UserBase[0].Name, "Ann Smith");
    EXPECT_EQ(val(UserBase[0].Score), 150);
    for (int i = 1; i < 100; ++i) EXPECT_EQ(val(UserBase[i].Used), 0) << i;
}

TEST_F(UserBaseTest, WrittenAndReadBackRecordsAreByteIdentical) {
    ReadUserBase();
    for (int i = 0; i < 5; ++i) {
        std::string name = "Caller " + std::to_string(i);
        setCaller(name.c_str());
        // Each stored caller marks a record as used, so the next new name gets the following one
        // and the loop fills records 0 to 4. The scores run from -2000 to 2000, which covers both
        // signs and zero.
        AssignUser(CheckForUser());
        User.Score = 1000 * i - 2000;
        User.LastQues3 = static_cast<int16_t>(i + 7);
        User.TimesOnToday = static_cast<int16_t>(i);
        UserToBase(User.RecNum);
    }
    UserRecords before[100];
    std::memcpy(before, UserBase, sizeof before);
    ASSERT_EQ(WriteUserBase(), 0);
    // Wiping the table makes sure the comparison sees what was read from the file, not what was
    // still in memory.
    std::memset(UserBase, 0, sizeof UserBase);
    ReadUserBase();
    for (int i = 0; i < 100; ++i) {
        uint8_t a[kUserRecordSize], b[kUserRecordSize];
        zqn::PackUserRecord(before[i], a);
        zqn::PackUserRecord(UserBase[i], b);
        EXPECT_EQ(std::memcmp(a, b, sizeof a), 0) << "record " << i;
    }
}

TEST_F(UserBaseTest, CallerIsFoundIgnoringTheCaseOfLettersOnly) {
    ReadUserBase();
    makeUser(0, "Ann Smith", 10);
    // E9 and C9 differ by 20 hex, just as small and capital ASCII letters do, so folding by that
    // bit alone would wrongly match the two names.
    makeUser(1, "Bob-\xE9z", 20);
    struct Case {
        const char* caller;
        int16_t record;
    } cases[] = {
        {"Ann Smith", 0}, {"ANN SMITH", 0}, {"ann smith", 0},
        {"Ann  Smith", 2},  // another name: the first free record
        {"bob-\xE9Z", 1},
        {"Bob-\xC9z", 2},   // only A-Z fold; code page 437 letters must match exactly
        {"Ann Smit", 2},
    };
    // CheckForUser only looks and claims nothing, so each case meets the same table, with record 2
    // as the first free one.
    for (const Case& c : cases) {
        setCaller(c.caller);
        EXPECT_EQ(CheckForUser(), c.record) << c.caller;
    }
}

TEST_F(UserBaseTest, KnownCallerIsFoundBeforeAFreeRecordAndStoredInTheNewCase) {
    ReadUserBase();
    makeUser(5, "Ann Smith", 10);  // records 0..4 free: a new caller would take record 0
    setCaller("ann SMITH");
    // The free record 0 is returned although Ann's own record is 5. Only when 0 to 4 are taken
    // does the same name lead to 5, so the lower record number decides between a free record and a
    // match.
    EXPECT_EQ(CheckForUser(), 0);
    makeUser(0, "Zed", 0);
    makeUser(1, "Yan", 0);
    makeUser(2, "Xi", 0);
    makeUser(3, "Wu", 0);
    makeUser(4, "Vi", 0);
    ASSERT_EQ(CheckForUser(), 5);
    AssignUser(5);
    EXPECT_EQ(val(User.Score), 10);
    UserToBase(User.RecNum);
    EXPECT_STREQ(UserBase[5].Name, "ann SMITH");
}

TEST_F(UserBaseTest, FullBaseHasNoRecordForANewCaller) {
    ReadUserBase();
    for (int i = 0; i < 100; ++i) makeUser(i, ("U" + std::to_string(i)).c_str(), i);
    setCaller("Newcomer");
    EXPECT_EQ(CheckForUser(), -1);
    // A full base still serves the callers it knows; only a new name gets -1.
    setCaller("u42");
    EXPECT_EQ(CheckForUser(), 42);
}

TEST_F(UserBaseTest, DailyCountRestartsOnANewDate) {
    ReadUserBase();
    setCaller("Ann");
    AssignUser(0);
    User.TimesOnToday = 2;
    UserToBase(0);

    pc::timebase::advanceMs(3600 * 1000);  // later the same day
    AssignUser(0);
    EXPECT_EQ(val(User.TimesOnToday), 2);

    // Only about eleven hours have passed since the last check, so it is the calendar date that
    // restarts the count, not a full day elapsed.
    pc::timebase::set(pc::DateTime{2024, 5, 11, 0, 0, 5, 0});  // just past midnight
    AssignUser(0);
    EXPECT_EQ(val(User.TimesOnToday), 0);
    EXPECT_EQ(val(User.LastPlay.da_day), 11);

    // Same day and month of another year is another date.
    UserBase[0].LastPlay.da_year = 2023;
    // With the day set to match the clock, the year is the only part of the date that differs.
    UserBase[0].LastPlay.da_day = 11;
    AssignUser(0);
    EXPECT_EQ(val(User.TimesOnToday), 0);
}

TEST_F(UserBaseTest, NewUserStartsAtZeroNotAtTheFreeRecordScore) {
    ReadUserBase();
    setCaller("Ann");
    // The record is passed in directly, without CheckForUser. Free records carry a score of
    // -100000, which must not become the new caller's starting score.
    AssignUser(3);
    EXPECT_EQ(val(User.Score), 0);
    EXPECT_EQ(val(User.RecNum), 3);
    EXPECT_EQ(val(User.Used), 1);
    EXPECT_STREQ(User.Name, "Ann");
}

TEST_F(UserBaseTest, ShortFileLeavesItsRecordsAndFreesTheMissingOnes) {
    ReadUserBase();
    makeUser(0, "Ann", 300);
    makeUser(1, "Bob", 200);
    ASSERT_EQ(WriteUserBase(), 0);
    std::string file = readFile("userbase.dat");
    // The cut falls at byte 157. Record 1 keeps its number, its used flag and the name Bob in
    // those 50 bytes, yet it must count as missing because it is not whole.
    writeFile("userbase.dat", file.substr(0, 107 + 50));  // record 0 whole, record 1 cut

    zqn::ResetGameState();
    ReadUserBase();
    EXPECT_STREQ(UserBase[0].Name, "Ann");
    EXPECT_EQ(val(UserBase[0].Used), 1);
    for (int i = 1; i < 100; ++i) {
        EXPECT_EQ(val(UserBase[i].Used), 0) << i;
        EXPECT_EQ(val(UserBase[i].RecNum), i);
        EXPECT_EQ(val(UserBase[i].Score), -100000);
    }
    setCaller("Ann");
    EXPECT_EQ(CheckForUser(), 0);
    setCaller("Cy");
    EXPECT_EQ(CheckForUser(), 1);
}

TEST_F(UserBaseTest, DamagedRecordNumbersAndFlagsAreNotTakenAtTheirWord) {
    ReadUserBase();
    makeUser(0, "Ann", 300);
    UserBase[0].RecNum = 57;  // would send Ann's next store over record 57
    UserBase[1].Used = 7;     // neither free nor a user's
    std::memset(UserBase[1].Name, 'x', sizeof UserBase[1].Name);  // no terminator
    ASSERT_EQ(WriteUserBase(), 0);

    zqn::ResetGameState();
    ReadUserBase();
    // The record's position in the file decides its number, whatever number was stored there.
    EXPECT_EQ(val(UserBase[0].RecNum), 0);
    // A nonzero flag is read as used, and the name is cut to 80 characters so that the last of its
    // 81 bytes can hold the terminator.
    EXPECT_EQ(val(UserBase[1].Used), 1);
    EXPECT_EQ(std::strlen(UserBase[1].Name), 80u);
    std::strcpy(TDUserName, "Newcomer");
    EXPECT_EQ(CheckForUser(), 2);  // the damaged record is not handed out as free
}

TEST_F(UserBaseTest, FailedRewriteIsReportedAndGivesMinusOne) {
    // A directory in the file's place: the new file cannot take its name.
    std::filesystem::create_directories("userbase.dat/keep");
    makeUser(0, "Ann", 5);
    EXPECT_EQ(WriteUserBase(), -1);
    EXPECT_NE(pc::scriptedOutput().find("*** FILE WRITE ERROR ***"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_directory("userbase.dat/keep"));
}

// A user base set up as a link (shared with another directory, say) is neither followed nor
// replaced: the link and its target stay as they were, and the console says why.
TEST_F(UserBaseTest, ALinkedUserBaseIsNotWrittenThrough) {
    ReadUserBase();
    const std::string shared = readFile("userbase.dat");
    std::filesystem::create_directories("elsewhere");
    std::filesystem::rename("userbase.dat", "elsewhere/userbase.dat");
    std::filesystem::create_symlink("elsewhere/userbase.dat", "userbase.dat");
    ReadUserBase();  // read through the link
    makeUser(0, "Ann", 5);
    // Reading through the link is allowed, but the write is refused, so Ann's change stays in
    // memory.
    EXPECT_EQ(WriteUserBase(), -1);
    EXPECT_NE(pc::scriptedOutput().find(
                  "userbase.dat is a symbolic link: the user base is not written through it\n*** FILE WRITE ERROR ***\n"),
              std::string::npos)
        << pc::scriptedOutput();
    EXPECT_TRUE(std::filesystem::is_symlink("userbase.dat"));
    EXPECT_EQ(readFile("elsewhere/userbase.dat"), shared);
}

// A FIFO in the user base's place is not read (it would hold the start) and not replaced.
TEST_F(UserBaseTest, AFifoInTheUserBasesPlaceIsNeitherReadNorReplaced) {
    ASSERT_EQ(::mkfifo("userbase.dat", 0600), 0);
    ReadUserBase();
    EXPECT_TRUE(zqn::UserBaseLoaded);  // a fresh table in memory
    // The last record is checked to show that the table was filled to its end.
    EXPECT_EQ(val(UserBase[99].Score), -100000);
    EXPECT_EQ(WriteUserBase(), -1);
    EXPECT_TRUE(std::filesystem::is_fifo("userbase.dat"));
}

}  // namespace
