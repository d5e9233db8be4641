// The sysop's status bar on rows 24 and 25.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <utility>
#include <string>

#include "door_io_fixture.h"

namespace {

using doortest::DoorIOTest;

// Checks the two-row bar that DrawStatusLine paints on rows 24 and 25. SetUp puts known names and
// a security level into the door's globals; a test then changes the globals it is about, draws,
// and reads the screen back as text, attributes and cursor state. Bar builds the expected row, so
// a full-row comparison also proves that the gaps between the texts are blank.
class StatusLineTest : public DoorIOTest {
protected:
    void SetUp() override {
        DoorIOTest::SetUp();
        std::strcpy(TDUserName, "Margaret Okonkwo");
        std::strcpy(TDDoorName, "Zarquin");
        TDSecurityLevel = 110;
    }
    // An 80-column row with each text at its column.
    static std::string Bar(std::initializer_list<std::pair<int, const char*>> texts) {
        // Columns count from 1 and string indices from 0, so column 66 lands at index 65. A text
        // has to end by column 80: past that, replace would lengthen the row and the comparison
        // would fail.
        std::string row(80, ' ');
        for (const auto& [col, text] : texts) row.replace(size_t(col - 1), std::strlen(text), text);
        return row;
    }
    static bool BarIsGrey() {
        // 112 is 0x70, black on light grey, expected in all 160 cells, blanks included.
        for (int r = 24; r <= 25; ++r)
            for (int c = 1; c <= 80; ++c)
                if (Attr(r, c) != 112) return false;
        return true;
    }
};

TEST_F(StatusLineTest, LocalCall) {
    SetClock(14, 7, 59);
    DrawStatusLine();
    EXPECT_EQ(Text(24), Bar({{2, "Margaret Okonkwo"}, {37, "Zarquin"}, {66, "Time On  :   7"}}));
    EXPECT_EQ(Text(25), Bar({{2, "Security Level: 110"}, {33, "[HOME] For Help"},
                             {52, "(LOCAL)"}, {66, "Time Left:  53"}}));
    EXPECT_TRUE(BarIsGrey());
}

TEST_F(StatusLineTest, ConnectionSpeed) {
    struct Case {
        int32_t baud;
        int16_t fossil;
        const char* text;
        int column;
    };
    // The columns fit 55 minus half the length, rounded down: 7 characters give 52, 8 give 51.
    const Case cases[] = {{2400, 1, "(2400F)", 52},
                          {2400, 0, "(2400)", 52},
                          {19200, 1, "(19200F)", 51},
                          {115200, 0, "(115200)", 51}};
    for (const Case& c : cases) {
        TDBaudRate = c.baud;
        TDFOSSIL = c.fossil;
        DrawStatusLine();
        const std::string text = c.text;
        // One cell on either side must be blank. The cases share a screen, so the F that "(2400F)"
        // leaves in column 58 has to be gone when "(2400)" ends in 57.
        EXPECT_EQ(Text(25, c.column - 1, int(text.size()) + 2), " " + text + " ") << text;
    }
}

TEST_F(StatusLineTest, NegativeTimeLeftKeepsItsSign) {
    TDMinutesLeft = -2;
    DrawStatusLine();
    EXPECT_EQ(Text(25, 66, 15), "Time Left:  -2 ");
    TDMinutesLeft = -120;
    DrawStatusLine();
    // Four characters outgrow the usual three-wide number, and the text then ends exactly in
    // column 80.
    EXPECT_EQ(Text(25, 66, 15), "Time Left: -120");
}

TEST_F(StatusLineTest, HelpBar) {
    help = 1;
    DrawStatusLine();
    EXPECT_EQ(Text(24), Bar({{2, "[F6] Take 5 Minutes"}, {30, "[ALT]+[D] Drop To DOS"},
                             {65, "[F9] Quit Door"}}));
    EXPECT_EQ(Text(25), Bar({{2, "[F7] Give 5 Minutes"}, {30, "[F10] Chat Mode"}}));
    EXPECT_TRUE(BarIsGrey());
}

TEST_F(StatusLineTest, CursorIsPutBackAndShown) {
    UICursorMove(12, 34);
    DrawStatusLine();
    EXPECT_EQ(Cursor(), std::pair(12, 34));
    EXPECT_EQ(UIIsCursorOn(), 1);
}

TEST_F(StatusLineTest, SwitchedOffTouchesNothing) {
    statusline = 0;
    // Both rows get a pattern the bar would not draw, and the cursor is hidden because drawing
    // would show it.
    UIFill(24, 1, 25, 80, 'x', 0x1E);
    UICursorOff();
    UICursorMove(3, 3);
    DrawStatusLine();
    EXPECT_EQ(Text(24), std::string(80, 'x'));
    EXPECT_EQ(Attr(25, 80), 0x1E);
    EXPECT_EQ(UIIsCursorOn(), 0);
}

TEST_F(StatusLineTest, LongNamesAreClippedToTheirRow) {
    std::memset(TDUserName, 'u', 80);
    std::memset(TDDoorName, 'd', 80);
    // Both screens' last door row, to prove nothing spills over from row 24.
    UIFill(23, 1, 23, 80, '-', 7);
    DrawStatusLine();
    EXPECT_EQ(Row(23), std::string(80, '-'));
    // The door name would start at column 0: it is cut at the left edge and overwrites
    // the user name; the time on is written last.
    EXPECT_EQ(Text(24, 1, 65), std::string(65, 'd'));
    EXPECT_EQ(Text(24, 66, 14), "Time On  :   0");
    // Centred on column 40, 80 letters cover columns 0 to 79, so column 80 still shows the user
    // name.
    EXPECT_EQ(Char(24, 80), 'u') << "the user name's last column, cut there";
    EXPECT_EQ(Text(25, 1, 20), " Security Level: 110") << "no wrap into row 25";
}

TEST_F(StatusLineTest, LongUserNameStopsAtTheEndOfItsRow) {
    // An empty door name leaves the user name uncovered up to the time at column 66.
    TDDoorName[0] = '\0';
    std::memset(TDUserName, 'u', 80);
    DrawStatusLine();
    EXPECT_EQ(Text(24, 2, 64), std::string(64, 'u'));
    EXPECT_EQ(Char(24, 80), 'u');
    EXPECT_EQ(Char(25, 1), ' ') << "79 characters fit; the 80th is cut, not wrapped";
}

TEST_F(StatusLineTest, FullFieldWithoutTerminatorIsReadOnlyToItsEnd) {
    std::memset(TDDoorName, 'd', sizeof TDDoorName);  // no NUL at all
    DrawStatusLine();
    EXPECT_EQ(Text(24, 1, 65), std::string(65, 'd'));
}

}  // namespace
