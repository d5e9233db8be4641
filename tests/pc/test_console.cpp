#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>

#include "machine_fixture.h"
#include "pc/bios.h"
#include "crt/console.h"
#include "host/console.h"
#include "pc/console.h"
#include "pc/interrupts.h"
#include "pc/memory.h"
#include "scratch_dir.h"

namespace {

using pc::scriptedOutput;

// Text memory holds two bytes per cell, the character first, so a row takes 160 bytes: row 3,
// column 10 is at offset 500. Trailing blanks are dropped, so an untouched row reads as an empty
// string.
std::string rowText(int row) {
    std::string s;
    for (int c = 0; c < 80; ++c) s += char(pc::peekb(0xB800, uint16_t(row * 160 + c * 2)));
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// The program sets up the local screen as the kit does: its first call asks for the mode.
void setUpScreen() {
    pc::REGS r;
    r.ax = 0x0F00;
    pc::int86(0x10, r);
}

void moveCursor(int row, int col) {
    pc::REGS r;
    r.ax = 0x0200;
    // The row goes in the high byte and the column in the low one: row 3, column 10 is 0x030A.
    r.dx = uint16_t((row << 8) | col);
    pc::int86(0x10, r);
}

void type(const std::string& keys) {
    for (char c : keys) pc::keyboard::push(pc::keyboard::forChar(uint8_t(c)));
}

using Console = pctest::Machine;

TEST_F(Console, BeforeTheScreenIsSetUpTextGoesToTheHostStreams) {
    crt::con::printf("\xfe Local Logon %d\n", 7);
    crt::con::errWrite("oops\n");
    EXPECT_EQ(scriptedOutput(), "\xfe Local Logon 7\noops\n");
    EXPECT_EQ(rowText(0), "");
    EXPECT_FALSE(pc::video::screenSetUp());
}

TEST_F(Console, AfterItTextIsTeletypedAtTheCursor) {
    setUpScreen();
    moveCursor(3, 10);
    crt::con::puts("AB\nC");
    EXPECT_EQ(rowText(3), std::string(10, ' ') + "AB");
    EXPECT_EQ(rowText(4), "C");  // a line end is CR LF
    EXPECT_EQ(pc::video::cursorRow(), 4);
    EXPECT_EQ(pc::video::cursorColumn(), 1);
    EXPECT_EQ(scriptedOutput(), "");
}

TEST_F(Console, OutputAtTheBottomScrollsTheScreen) {
    setUpScreen();
    crt::con::puts("first line");
    moveCursor(24, 0);
    crt::con::printf("%s\n", "bottom");
    EXPECT_EQ(rowText(0), "");
    EXPECT_EQ(rowText(23), "bottom");
    EXPECT_EQ(rowText(24), "");
    EXPECT_EQ(pc::video::cursorRow(), 24);
}

TEST_F(Console, PerrorNamesTheSystemError) {
    errno = ENOENT;
    crt::con::perror("Error from spawnle");
    EXPECT_EQ(scriptedOutput(), "Error from spawnle: No such file or directory\n");
}

TEST_F(Console, LinesFromTheHostStreams) {
    pc::scriptInput("hello\r\nabcdef\nlast");
    char line[4];
    char big[32];
    ASSERT_TRUE(crt::con::gets(big, sizeof big));
    EXPECT_STREQ(big, "hello");
    ASSERT_TRUE(crt::con::gets(line, sizeof line));
    EXPECT_STREQ(line, "abc");  // the rest of a long line is dropped
    ASSERT_TRUE(crt::con::gets(big, sizeof big));
    EXPECT_STREQ(big, "last");  // a last line without its end
    EXPECT_FALSE(crt::con::gets(big, sizeof big));
    pc::scriptInput("y\n");
    EXPECT_EQ(crt::con::getch(), 'y');
    EXPECT_EQ(crt::con::getch(), '\r');  // Enter, as the PC's keyboard gives it
    EXPECT_EQ(crt::con::getch(), -1);
}

TEST_F(Console, LocalLinesAreEditedAndEchoed) {
    setUpScreen();
    type("abc\bd");
    pc::keyboard::push(pc::keyWord(pc::scan::F1, 0));  // function keys are not text
    type("\r");
    char line[16];
    ASSERT_TRUE(crt::con::gets(line, sizeof line));
    EXPECT_STREQ(line, "abd");
    EXPECT_EQ(rowText(0), "abd");
    EXPECT_EQ(pc::video::cursorRow(), 1);
    EXPECT_EQ(pc::video::cursorColumn(), 0);

    type("\bwxyz\r");  // Backspace on an empty line does nothing; a full line takes no more
    char small[3];
    ASSERT_TRUE(crt::con::gets(small, sizeof small));
    EXPECT_STREQ(small, "wx");
    EXPECT_EQ(rowText(1), "wx");
}

TEST_F(Console, LocalInputEnds) {
    setUpScreen();
    type("ok");
    pc::scriptEndInput();
    char line[16];
    EXPECT_FALSE(crt::con::inputEnded());  // keys still wait
    EXPECT_TRUE(crt::con::gets(line, sizeof line));
    EXPECT_STREQ(line, "ok");
    EXPECT_TRUE(crt::con::inputEnded());
    EXPECT_FALSE(crt::con::gets(line, sizeof line));
    EXPECT_EQ(crt::con::getch(), -1);
}

TEST_F(Console, GetchGivesExtendedKeysInTwoParts) {
    setUpScreen();
    pc::keyboard::push(pc::keyWord(pc::scan::F1, 0));
    type("\rq");
    EXPECT_EQ(crt::con::getch(), 0);
    EXPECT_EQ(crt::con::getch(), pc::scan::F1);
    EXPECT_EQ(crt::con::getch(), '\r');
    EXPECT_EQ(crt::con::getche(), 'q');
    EXPECT_EQ(rowText(0), "q");  // getche echoes, getch does not
}

TEST(ConsoleNone, TextGoesToTheLogAndInputHasEnded) {
    pctest::ScratchDir dir;
    pc::MachineConfig c = pctest::testConfig();
    c.console = pc::ConsoleKind::None;
    c.logFile = "door.log";
    pc::boot(c);
    crt::con::puts("\xfe before\n");
    setUpScreen();
    crt::con::errWrite("after\n");
    EXPECT_EQ(rowText(0), "");  // no screen is shown: nothing teletyped
    EXPECT_EQ(crt::con::getch(), -1);
    char line[8];
    EXPECT_FALSE(crt::con::gets(line, sizeof line));
    EXPECT_TRUE(crt::con::inputEnded());
    EXPECT_FALSE(pc::console().canAnswer());
    pc::shutdownHost();
    std::ifstream log(dir / "door.log");
    std::stringstream text;
    text << log.rdbuf();
    // Each line of it a line of the log's own, code page 437 as UTF-8.
    const std::string stamp = "2026-03-14 12:00:00 zqn21[" + std::to_string(::getpid()) + "]: ";
    EXPECT_EQ(text.str(), stamp + "■ before\n" + stamp + "after\n");
}

}  // namespace
