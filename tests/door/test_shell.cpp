// The sysop's shell: what the caller and the sysop see while it runs, and the drive, the
// directory and both screens as they were afterwards.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "chat_fixture.h"
#include "crt/dos.h"

namespace {

namespace fs = std::filesystem;
using doortest::ChatTest;

// Drive D: is a scratch directory; the door works in its "node1" when the shell starts.
class ShellTest : public ChatTest {
protected:
    // The scratch directory becomes the working directory before Boot, so the machine starts on
    // the drive mapped to it. Drives count from A: as 0, which makes D: number 3.
    void SetUp() override {
        ChatTest::SetUp();
        oldCwd_ = fs::current_path();
        // mkdtemp replaces the six X's in place, so the string must be writable and afterwards
        // holds the name of the new directory.
        std::string pattern = (fs::temp_directory_path() / "zqnShellXXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        fs::create_directories(dir_ / "node1");
        fs::create_directories(dir_ / "other");
        fs::current_path(dir_ / "node1");
        Boot(DriveConfig());
        ASSERT_EQ(crt::getdisk(), 3);
        // These records are static and outlive the fixture object, so without a reset a test could
        // pass on what an earlier one left.
        g_hookRuns = 0;
        g_hookScreen.clear();
    }
    void TearDown() override {
        ChatTest::TearDown();
        // The process leaves the scratch directory before deleting it, and the error_code form
        // keeps a failed removal from throwing.
        fs::current_path(oldCwd_);
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    pc::MachineConfig DriveConfig() const {
        pc::MachineConfig c = Config();
        c.drives['D'] = dir_.string();
        return c;
    }

    // The sysop's work in the shell: another drive, another directory, a scribbled screen.
    static void Wander() {
        ++g_hookRuns;
        // Screen and cursor are copied first, because the fill at the end of this function
        // overwrites what the shell showed on entry.
        g_hookScreen = Screen();
        g_hookCursor = Cursor();
        crt::chdir("D:\\OTHER");
        // Disk 2 is C:, so the next chdir acts there. Both D:'s own directory and the current
        // drive have now moved, and SysopShell has to put back both.
        crt::setdisk(2);
        crt::chdir("\\");
        UIFill(1, 1, 25, 80, '#', 0x4F);
    }
    static inline int g_hookRuns = 0;
    static inline std::vector<uint8_t> g_hookScreen;
    static inline std::pair<int, int> g_hookCursor;

    fs::path dir_;

private:
    fs::path oldCwd_;
};

TEST_F(ShellTest, TheHookRunsOnABlankScreenAndEverythingComesBack) {
    PaintDoorScreen();
    const std::vector<uint8_t> before = Screen();
    TDDropToDOS = Wander;
    ASSERT_EQ(Run(SysopShell), crt::kReturnedNormally);

    // This one must stop the test: had the hook not run, the recorded screen would be empty and
    // the row checks would have nothing to read.
    ASSERT_EQ(g_hookRuns, 1);
    EXPECT_EQ(RowOf(g_hookScreen, 1), "Type EXIT to return to the door.....");
    for (int r = 2; r <= 25; ++r) EXPECT_EQ(RowOf(g_hookScreen, r), "") << r;
    EXPECT_EQ(AttrOf(g_hookScreen, 25, 80), 0x07) << "the status bar is blanked too";
    EXPECT_EQ(g_hookCursor, std::pair(2, 1));

    EXPECT_EQ(crt::getdisk(), 3);
    EXPECT_EQ(fs::current_path(), dir_ / "node1");

    const std::vector<uint8_t> after = Screen();
    for (int r = 1; r <= 23; ++r) {
        // Columns 79 and 80 of row 23 and all of row 24 stay uncompared; row 25 is checked only
        // for its help text, below.
        const int lastColumn = r == 23 ? 78 : 80;
        for (int c = 1; c <= lastColumn; ++c) {
            // A cell takes two bytes, character then attribute, while rows and columns count from
            // 1: row 2, column 3 is at ((1 * 80) + 2) * 2 = 164.
            const size_t at = size_t(((r - 1) * 80 + c - 1) * 2);
            ASSERT_EQ(after[at], before[at]) << "character at row " << r << " column " << c;
            ASSERT_EQ(after[at + 1], before[at + 1]) << "attribute at row " << r << " column " << c;
        }
    }
    EXPECT_EQ(Text(25, 33, 15), "[HOME] For Help");
    EXPECT_EQ(Cursor(), std::pair(12, 30));
    EXPECT_EQ(UIFore, 3);
    EXPECT_EQ(UIBack, 0);
}

// Without a sysop terminal the command interpreter cannot be shown: nothing starts, and
// the door goes on at once with its screens and working place as they were.
TEST_F(ShellTest, WithoutASysopTerminalNothingStarts) {
    const fs::path marker = dir_ / "shell-ran";
    const fs::path shell = dir_ / "shell.sh";
    {
        std::ofstream(shell) << "#!/bin/sh\ntouch '" << marker.string() << "'\n";
    }
    fs::permissions(shell, fs::perms::owner_all);
    const char* oldShell = getenv("SHELL");
    // Copied into a string because setenv may invalidate the pointer getenv returned; later that
    // pointer is only tested for null.
    const std::string savedShell = oldShell ? oldShell : "";
    setenv("SHELL", shell.c_str(), 1);

    pc::MachineConfig c = DriveConfig();
    c.console = pc::ConsoleKind::None;
    c.logFile = (dir_ / "zqn21.log").string();
    Boot(c);
    PaintDoorScreen();
    const std::string row5 = Row(5);
    const int64_t start = pc::timebase::nowMicros();
    const int result = Run(SysopShell);
    // SHELL is restored before the first assertion, since a failing ASSERT returns at once and
    // would leave later tests with a script that TearDown deletes.
    if (oldShell)
        setenv("SHELL", savedShell.c_str(), 1);
    else
        unsetenv("SHELL");

    ASSERT_EQ(result, crt::kReturnedNormally);
    EXPECT_FALSE(fs::exists(marker));
    // Less than a tenth of a second, so a pause or a wait for a key would fail here.
    EXPECT_LT(pc::timebase::nowMicros() - start, 100'000);
    EXPECT_EQ(crt::getdisk(), 3);
    EXPECT_EQ(fs::current_path(), dir_ / "node1");
    EXPECT_EQ(Row(5), row5);
    EXPECT_EQ(Cursor(), std::pair(12, 30));
}

class RemoteShellTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        GoRemote(DriveConfig());
    }
};

TEST_F(RemoteShellTest, TheCallerIsToldAndGetsTheScreenBack) {
    struct Case {
        int16_t ansi;
        std::string sent;
    };
    const std::string told = "\n\rYour sysop has dropped to DOS.....\n\r";
    const Case cases[] = {
        {1, "\x1b[0;1;33;40m" + told + "\x1b[2J\x1b[1;1H" + SparseRepaint(true) + "\x1b[0;37;40m \b\x1b[3;10H"},
        {0, told + "\x0c" + SparseRepaint(false) + " \b"},
    };
    // An empty hook, so the shell ends at once and the line carries only what SysopShell itself
    // sends.
    TDDropToDOS = [] {};
    for (const Case& c : cases) {
        TDAnsiColor = c.ansi;
        PaintSparseScreen();
        SetLocalColor(7, 0);
        // Drops what painting the screen and setting the colour sent, leaving only SysopShell's
        // output to compare.
        line_->takeSent();
        ASSERT_EQ(Run(SysopShell), crt::kReturnedNormally);
        EXPECT_EQ(line_->takeSent(), c.sent) << "ANSI " << c.ansi;
    }
}

// What the caller types while the shell runs waits for the door, which reads it afterwards.
TEST_F(RemoteShellTest, TheCallersLineStaysOpenAndUnreadWhileTheShellRuns) {
    // The hook is a lambda without captures and cannot reach line_, hence the static copy of the
    // pointer.
    static host::ScriptedLine* line;
    line = line_;
    TDDropToDOS = [] {
        line->feed("ok\r");
        // The idle waits come after the input is fed, giving a loop that wrongly reads the line
        // during the shell the chance to swallow it.
        for (int i = 0; i < 20; ++i) pc::idleWait(5);
    };
    ASSERT_EQ(Run(SysopShell), crt::kReturnedNormally);
    EXPECT_EQ(port_open, 1);
    EXPECT_EQ(line_->hangups(), 0);
    char answer[10];
    EXPECT_STREQ(TDGets(answer, sizeof answer), "ok");
}

}  // namespace
