// Input: key codes, the sysop keys, line editing, and the caller's time and idle limits on
// the virtual clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/service.h"

#include "door_io_fixture.h"

namespace {

using doortest::DoorIOTest;

// The tests share these two helpers. They work on what TDGetch and TDGets leave behind: text on
// the screen and time gone by on the host's clock.
class InputTest : public DoorIOTest {
protected:
    // Where on the door's area a text stands, or an empty pair.
    static std::pair<int, int> Find(const std::string& text) {
        // Rows 24 and 25 hold the status bar, so the search stops at 23. Each row is searched by
        // itself, which means a text that wraps onto the next row is not found. The topmost match
        // wins.
        for (int r = 1; r <= 23; ++r) {
            size_t at = Text(r).find(text);
            if (at != std::string::npos) return {r, int(at) + 1};
        }
        // The empty pair is (0, 0). Rows and columns count from 1, so it cannot be a real place,
        // and the tests compare with it to mean "not on the screen".
        return {};
    }
    static double SecondsSince(int64_t micros) {
        return double(pc::timebase::nowMicros() - micros) / 1e6;
    }
};

TEST_F(InputTest, KeyCodes) {
    struct Case {
        uint16_t key;
        int code;
    };
    // A key without a character comes back as 256 plus its scan code: Up is 72, so 328; F1 is 59,
    // so 315. A key with a character comes back as that character, and 0xE1 must stay 225 and not
    // turn negative as a signed char would.
    const Case cases[] = {{pc::keyWord(pc::scan::F8, 0), 322},
                          {pc::keyWord(pc::scan::Up, 0), 328},
                          {pc::keyWord(pc::scan::F1, 0), 315},
                          {pc::keyboard::forChar('a'), 'a'},
                          {pc::keyboard::forChar('\r'), 13},
                          {pc::keyWord(0x35, 0xE1), 0xE1}};
    for (const Case& c : cases) {
        pc::keyboard::push(c.key);
        EXPECT_EQ(TDGetch(), c.code);
    }
}

// TDKeyPressed says 1 for F6, yet TDGetch carries F6 out and goes on to the next key. A 1 is
// therefore no promise that TDGetch returns without waiting. The 55 at the end is the starting 60
// less one F6.
TEST_F(InputTest, KeyPressedSeesAWaitingKeyWithoutTakingIt) {
    EXPECT_EQ(TDKeyPressed(), 0);
    PressKey(pc::scan::F6);
    EXPECT_EQ(TDKeyPressed(), 1) << "a sysop key counts as a key";
    Type("q");
    EXPECT_EQ(TDGetch(), 'q');
    EXPECT_EQ(TDMinutesLeft, 55);
}

// From 60 minutes: 55, 50, then back to 55. One TDGetch carries out the three sysop keys in the
// order they were pressed, and the bar shows the new time by the time it returns.
TEST_F(InputTest, F6AndF7TakeAndGiveFiveMinutes) {
    PressKey(pc::scan::F6);
    PressKey(pc::scan::F6);
    PressKey(pc::scan::F7);
    Type("x");
    EXPECT_EQ(TDGetch(), 'x');
    EXPECT_EQ(TDMinutesLeft, 55);
    EXPECT_EQ(Text(25, 66, 14), "Time Left:  55");
}

TEST_F(InputTest, HomeFlipsTheHelpBar) {
    PressKey(pc::scan::Home);
    // An ordinary key must follow Home, because TDGetch does not return for a sysop key and would
    // wait on until a limit ended the call.
    Type("x");
    EXPECT_EQ(TDGetch(), 'x');
    EXPECT_EQ(help, 1);
    EXPECT_EQ(Text(24, 2, 19), "[F6] Take 5 Minutes");
    PressKey(pc::scan::Home);
    Type("y");
    EXPECT_EQ(TDGetch(), 'y');
    EXPECT_EQ(help, 0);
    EXPECT_EQ(Text(25, 33, 15), "[HOME] For Help");
}

// The hook below captures nothing, so it counts in a variable at namespace scope, which the test
// sets to zero first.
int g_shells = 0;

TEST_F(InputTest, AltDOpensTheShellAlsoDuringChat) {
    g_shells = 0;
    TDDropToDOS = [] { ++g_shells; };
    for (int inChat : {0, 1}) {
        chat = int16_t(inChat);
        PressKey(pc::scan::ofLetter('D'));
        Type("z");
        EXPECT_EQ(TDGetch(), 'z') << "chat " << inChat;
    }
    EXPECT_EQ(g_shells, 2);
}

TEST_F(InputTest, F10StartsChatUnlessItRuns) {
    PressKey(pc::scan::F10);
    // Esc has to be queued ahead of the z: the chat started by F10 reads from the same keyboard,
    // and TDGetch gets to the z after the chat is over.
    PressKey(pc::scan::Esc, 27);  // the sysop ends the chat
    Type("z");
    EXPECT_EQ(TDGetch(), 'z');
    EXPECT_EQ(chat, 0);

    // With the chat flag already set, F10 must leave the screen and cursor as they were. The six
    // letters of "screen" start in column 5, so the cursor stands in column 11.
    chat = 1;
    TDPuts("\x1b[5;5Hscreen");
    const std::string before = Row(5);
    PressKey(pc::scan::F10);
    Type("y");
    EXPECT_EQ(TDGetch(), 'y');
    EXPECT_EQ(chat, 1);
    EXPECT_EQ(Row(5), before) << "no chat screen drawn";
    EXPECT_EQ(Cursor(), std::pair(5, 11));
}

TEST_F(InputTest, F9EndsTheCallAtOnceWithoutAMessage) {
    PressKey(pc::scan::F9);
    const int64_t start = pc::timebase::nowMicros();
    // runUntilExit gives the exit code when the function ends the program, and kReturnedNormally
    // when it simply returns. A 0 here means TDGetch itself ended the call.
    EXPECT_EQ(crt::runUntilExit([] { TDGetch(); }), 0);
    // Half a second leaves no room for the pause of a second or more that follows the time-up
    // message.
    EXPECT_LT(SecondsSince(start), 0.5);
    for (int r = 1; r <= 23; ++r) EXPECT_EQ(Row(r), "") << r;
}

// Time on counts whole minutes, rounded down. From 23:59:30 to 0:00:45 is 75 seconds, so 1 minute
// on and 59 left; to 0:59:29 is 59 minutes 59 seconds, still 59.
TEST_F(InputTest, TimeOnAcrossMidnight) {
    SetClock(23, 59, 30);
    StartCallNow();
    SetClock(0, 0, 45, 19);
    EXPECT_EQ(TDTimeOn(), 1);
    EXPECT_EQ(TDTimeLeft(), 59);
    SetClock(0, 59, 29, 19);
    EXPECT_EQ(TDTimeOn(), 59);
}

// With no minutes left, a key that is already waiting is still handed over before the limit ends
// the call. The next test shows how long that grace lasts for a caller's key.
TEST_F(InputTest, AWaitingKeyIsReturnedEvenWhenTheTimeIsUp) {
    TDMinutesLeft = 0;
    Type("a");
    int key = 0;
    EXPECT_EQ(crt::runUntilExit([&] { key = TDGetch(); }), crt::kReturnedNormally);
    EXPECT_EQ(key, 'a');
}

TEST_F(InputTest, ACallersKeyDoesNotKeepTheCallGoingOnceTheTimeIsWellPast) {
    struct Case {
        int secondsPast;
        bool ends;
    };
    // The grace ends at five seconds: at 4 the key is returned, at 5 the call ends. The 300 shows
    // that it does not come back later.
    for (Case c : {Case{4, false}, Case{5, true}, Case{300, true}}) {
        SCOPED_TRACE(c.secondsPast);
        TDMinutesLeft = 0;
        // Each round starts the call afresh, so that the seconds past the limit do not add up from
        // case to case.
        StartCallNow();
        pc::timebase::advanceMs(int64_t(c.secondsPast) * 1000);
        TDBaudRate = 2400;  // the key is the caller's
        int key = 0;
        const int code = crt::runUntilExit([&] {
            // As if a caller's byte were waiting: the ring holds one.
            inbuff[eibuff] = 'a';
            // The ring has 1024 places and the mask wraps the index: after 1023 comes 0. The byte
            // must be stored before the end index moves past it.
            eibuff = uint16_t((eibuff + 1) & 1023);
            key = TDGetch();
        });
        TDBaudRate = 0;
        // When the call ended, the byte was not taken. Making the two indexes equal empties the
        // ring for the next round.
        sibuff = eibuff;
        EXPECT_EQ(code, c.ends ? 0 : crt::kReturnedNormally);
        // The key keeps its starting 0 when TDGetch ends the call, since the assignment is not
        // reached.
        EXPECT_EQ(key, c.ends ? 0 : 'a');
        EXPECT_EQ(Find("Sorry, your time has expired!") != std::pair(0, 0), c.ends);
        // Without this the 300-second case would find the message left by the 5-second case and
        // pass without showing its own.
        UIFill(1, 1, 23, 80, ' ', 7);
    }
}

// A full minute past the limit, far beyond the grace for a caller's key, F7 from the sysop's
// keyboard is still carried out: 0 plus 5 gives 5 minutes, and the call goes on.
TEST_F(InputTest, TheSysopsKeysStillCountOnceTheTimeIsPast) {
    TDMinutesLeft = 0;
    pc::timebase::advanceMs(60'000);
    PressKey(pc::scan::F7);
    Type("y");
    int key = 0;
    EXPECT_EQ(crt::runUntilExit([&] { key = TDGetch(); }), crt::kReturnedNormally);
    EXPECT_EQ(key, 'y');
    EXPECT_EQ(TDMinutesLeft, 5);
}

// F6 takes 3 minutes down to -2; the value is not held at zero. With no key left to read, the
// limit is then seen at once, and the wait measured is just the pause after the message.
TEST_F(InputTest, TimeRunsOutAsSoonAsTheWaitStartsAfterF6) {
    TDMinutesLeft = 3;
    PressKey(pc::scan::F6);
    const int64_t start = pc::timebase::nowMicros();
    EXPECT_EQ(crt::runUntilExit([] { TDGetch(); }), 0);
    const auto at = Find("Sorry, your time has expired!");
    ASSERT_NE(at, std::pair(0, 0));
    EXPECT_EQ(at, std::pair(2, 1)) << "after a line feed";
    EXPECT_EQ(Attr(2, 1), 0x0E) << "yellow on black";
    EXPECT_EQ(TDMinutesLeft, -2);
    const double waited = SecondsSince(start);
    EXPECT_GE(waited, 1.0) << "the pause";
    EXPECT_LT(waited, 2.0);
}

TEST_F(InputTest, ThreeIdlePeriodsEndTheCall) {
    const int64_t start = pc::timebase::nowMicros();
    EXPECT_EQ(crt::runUntilExit([] { TDGetch(); }), 0);
    const double waited = SecondsSince(start);
    // Three periods of 61 seconds and one second more make 184 seconds. That is 3 whole minutes,
    // the figure the bar shows below.
    EXPECT_GE(waited, 3 * 61 + 1);
    EXPECT_LT(waited, 3 * 61 + 3);
    EXPECT_NE(Find("Keyboard input time has expired!"), std::pair(0, 0));
    EXPECT_EQ(Text(24, 66, 14), "Time On  :   3") << "repainted while waiting";
}

// Midnight comes 90 seconds in, during the second idle period. A deadline kept as a time of day
// could not be reached after the clock went back to zero, so the upper bound and the message are
// both checked.
TEST_F(InputTest, IdlePeriodsRunOnPastMidnight) {
    SetClock(23, 58, 30);
    StartCallNow();
    const int64_t start = pc::timebase::nowMicros();
    EXPECT_EQ(crt::runUntilExit([] { TDGetch(); }), 0);
    EXPECT_LT(SecondsSince(start), 3 * 61 + 3);
    EXPECT_NE(Find("Keyboard input time has expired!"), std::pair(0, 0));
}

// Five bytes hold four characters and the terminator. The e and f are dropped without an echo, and
// Enter still ends the line and moves the cursor to the next row.
TEST_F(InputTest, GetsKeepsRoomForTheTerminator) {
    char line[5] = "????";
    UICursorMove(5, 10);
    Type("abcdef\r");
    EXPECT_STREQ(TDGets(line, sizeof line), "abcd");
    EXPECT_EQ(Text(5, 10, 5), "abcd ") << "the fifth is not echoed";
    EXPECT_EQ(Cursor(), std::pair(6, 1));
}

TEST_F(InputTest, GetsBackspaceAndExtendedKeys) {
    char line[20];
    UICursorMove(5, 10);
    PressKey(pc::scan::Backspace, 8);
    EXPECT_EQ(Cursor(), std::pair(5, 10));
    Type("ab");
    PressKey(pc::scan::Backspace, 8);
    PressKey(pc::scan::Up);
    PressKey(pc::scan::F8);
    PressKey(pc::scan::Esc, 27);
    Type("\r");
    // Sysop keys without a character are stored as the low byte of their code: Up, 328, becomes 72
    // or H, and F8, 322, becomes 66 or B. Esc is kept too, unlike one from the caller. The b was
    // erased.
    EXPECT_STREQ(TDGets(line, sizeof line), "aHB\x1b");
    EXPECT_EQ(Text(5, 10, 4), "aHB\x1b");
}

TEST_F(InputTest, DelIsABackspaceFromTheSysopsKeyboardToo) {
    char line[20];
    UICursorMove(5, 10);
    Type("abc");
    PressKey(pc::scan::Backspace, 127);  // Ctrl+Backspace
    Type("\r");
    EXPECT_STREQ(TDGets(line, sizeof line), "ab");
    EXPECT_EQ(Text(5, 10, 3), "ab ");
}

TEST_F(InputTest, BackspaceErasesTheLinesOnlyCharacter) {
    char line[8];
    UICursorMove(5, 10);
    Type("a");
    PressKey(pc::scan::Backspace, 8);
    Type("b\r");
    EXPECT_STREQ(TDGets(line, sizeof line), "b");
    // The blanks on both sides show that the erasing stayed in column 10 and did not reach left of
    // where the line began.
    EXPECT_EQ(Text(5, 9, 3), " b ");
}

TEST_F(InputTest, BackspaceOnAnEmptyLineSendsNothing) {
    char line[8];
    UICursorMove(5, 10);
    PressKey(pc::scan::Backspace, 8);
    PressKey(pc::scan::Backspace, 8);
    Type("\r");
    EXPECT_STREQ(TDGets(line, sizeof line), "");
    EXPECT_EQ(Row(5), "");
    EXPECT_EQ(Cursor(), std::pair(6, 1));
}

// The game's clean-up waits for a key as an at-exit step. When the time is used up there,
// TDGetch ends that step only: the next step still runs, once.
int g_cleanupFinished = 0;
int g_shutdownRuns = 0;

TEST_F(InputTest, TimeUpInsideAnExitStepEndsOnlyThatStep) {
    g_cleanupFinished = 0;
    g_shutdownRuns = 0;
    // Exit steps run in reverse order of registration, so this one, registered first, runs after
    // the step that waits for a key.
    crt::atexit([] { ++g_shutdownRuns; });
    crt::atexit([] {
        TDGetch();
        ++g_cleanupFinished;
    });
    TDMinutesLeft = 0;
    EXPECT_EQ(crt::runUntilExit([] { crt::exit(0); }), 0);
    // Still 0 because TDGetch does not return to the step once the time is up, so the line after
    // it is skipped.
    EXPECT_EQ(g_cleanupFinished, 0);
    EXPECT_EQ(g_shutdownRuns, 1);
    EXPECT_NE(Find("Sorry, your time has expired!"), std::pair(0, 0));
}

}  // namespace

namespace {

using doortest::RemoteDoorIOTest;

using RemoteInputTest = RemoteDoorIOTest;

// TDGetch hands over the caller's bytes as they come: ESC [ A stays three keys and is not turned
// into 328 for Up, and 0xFF is 255, not -1. Escape sequences are dealt with in TDGets.
TEST_F(RemoteInputTest, CallersBytesArriveUndecoded) {
    caller_->feed("\x1b[A\xff");
    EXPECT_EQ(TDGetch(), 27);
    EXPECT_EQ(TDGetch(), '[');
    EXPECT_EQ(TDGetch(), 'A');
    EXPECT_EQ(TDGetch(), 0xFF);
}

TEST_F(RemoteInputTest, TheSysopsKeyWins) {
    caller_->feed("r");
    // The byte reaches the UART, and its time-out the interrupt service, as time goes by.
    for (int i = 0; i < 20 && TDCommKeyPressed() == 0; ++i) pc::idleWait(5);
    EXPECT_EQ(TDKeyPressed(), 1);
    // The caller's r is already waiting when the l is typed, so the l comes first because of its
    // side, not its age.
    Type("l");
    EXPECT_EQ(TDGetch(), 'l');
    EXPECT_EQ(TDGetch(), 'r');
    EXPECT_EQ(TDKeyPressed(), 0);
}

// Whose key it is: the sysop's keyboard wins when both have one; a key TDGetch returns after
// it carried out a sysop key counts as the sysop's, whichever side typed it.
TEST_F(RemoteInputTest, EachKeyIsReportedForTheSideItCameFrom) {
    struct Step {
        const char* name;
        const char* caller;
        std::vector<uint16_t> sysop;
        std::vector<std::pair<int, bool>> expected;  // key, from the sysop
    };
    const uint16_t f6 = pc::keyWord(pc::scan::F6, 0);
    for (const Step& c : std::vector<Step>{
             {"the caller alone", "c", {}, {{'c', false}}},
             {"the sysop alone", "", {pc::keyboard::forChar('s')}, {{'s', true}}},
             {"both: the sysop first", "c", {pc::keyboard::forChar('s')}, {{'s', true}, {'c', false}}},
             {"the caller's key after F6", "c", {f6}, {{'c', true}}},
         }) {
        SCOPED_TRACE(c.name);
        caller_->feed(c.caller);
        // Waits up to 100 ms for the caller's byte, so that both sides have a key waiting before
        // the first read. The test on the string skips the wait when the caller sends nothing.
        for (int i = 0; i < 20 && *c.caller && TDCommKeyPressed() == 0; ++i) pc::idleWait(5);
        for (uint16_t k : c.sysop) pc::keyboard::push(k);
        for (auto [key, fromSysop] : c.expected) {
            // Starts as the opposite of what is expected, so the check passes only if TDGetchFrom
            // really sets it.
            bool sysop = !fromSysop;
            EXPECT_EQ(TDGetchFrom(sysop), key);
            EXPECT_EQ(sysop, fromSysop) << char(key);
        }
        EXPECT_EQ(TDKeyPressed(), 0);
    }
}

// The only character of the line erased, by the caller's BS or DEL, and another typed.
TEST_F(RemoteInputTest, BackspaceErasesTheLinesOnlyCharacter) {
    for (const char* erase : {"\b", "\x7f"}) {
        char line[10];
        // Reading what was received empties it, so the comparison below sees this round's echo
        // alone.
        Received();
        caller_->feed(std::string("a") + erase + "b\r");
        EXPECT_STREQ(TDGets(line, sizeof line), "b");
        // An erase goes out as backspace, space, backspace: back over the letter, blank it, back
        // again. Enter is echoed as line feed first, then carriage return.
        EXPECT_EQ(Received(), "a\b \bb\n\r");
    }
}

TEST_F(RemoteInputTest, GetsEchoesToTheCaller) {
    char line[10];
    caller_->feed("ab\bc\r");
    EXPECT_STREQ(TDGets(line, sizeof line), "ac");
    EXPECT_EQ(Received(), "ab\b \bc\n\r");
}

// Today's clients send DEL for Backspace, and escape sequences for the cursor and function
// keys: the answer line erases on DEL, and neither echoes nor stores a sequence or any other
// control character of the caller's.
TEST_F(RemoteInputTest, GetsTakesDelAsBackspaceAndIgnoresTheTerminalsSequences) {
    struct Case {
        const char* name;
        std::vector<std::string> chunks;  // each a burst of its own, 1 s apart
        std::string line;
        std::string echo;
    };
    // ESC, [ and 30 of the digits, 32 bytes, are swallowed before the sequence is given up. The
    // other 10 digits and the p then count as text, so a sequence without end cannot eat the whole
    // line.
    const std::string csiRun = "\x1b[" + std::string(40, '1');
    // Timing decides what an ESC means: a letter in the same burst belongs to it and is dropped,
    // while one arriving a second later is text. Enter ends the line even inside a sequence. Some
    // literals are split because a hex escape would also take in a following d or f. The control
    // characters carry an explicit length of 9, as the string holds a zero byte.
    const Case cases[] = {
        {"DEL", {"abc\x7f\x7f" "d\r"}, "ad", "abc\b \b\b \bd\n\r"},
        {"DEL on an empty line", {"\x7f" "e\r"}, "e", "e\n\r"},
        {"left arrow", {"ab\x1b[Dc\r"}, "abc", "abc\n\r"},
        {"cursor keys in application mode", {"\x1bOA\x1bOBx\r"}, "x", "x\n\r"},
        {"a CSI with parameters", {"\x1b[1;5Cy\x1b[15~\x1b[?25hz\r"}, "yz", "yz\n\r"},
        {"the Linux console's F1", {"\x1b[[Aq\r"}, "q", "q\n\r"},
        {"Alt and a letter", {"\x1b" "d" "e\r"}, "e", "e\n\r"},
        {"a string sequence", {"\x1b]0;title\x07" "f\x1bP1$r\x1b\\g\r"}, "fg", "fg\n\r"},
        {"control characters", {std::string("h\x01\x02\t\ni\x00\x1a\r", 9)}, "hi", "hi\n\r"},
        {"a sequence cut between bursts", {"j\x1b[", "1;2Dk\r"}, "j1;2Dk", "j1;2Dk\n\r"},
        {"a lone ESC, then a key later", {"l\x1b", "m\r"}, "lm", "lm\n\r"},
        {"a lone ESC, then Enter", {"n\x1b\r"}, "n", "n\n\r"},
        {"an unfinished sequence, then Enter", {"o\x1b[12\r"}, "o", "o\n\r"},
        {"a sequence without end", {csiRun + "p\r"}, std::string(10, '1') + "p",
         std::string(10, '1') + "p\n\r"},
        {"code page 437 letters stay", {"\x82t\xe9\r"}, "\x82t\xe9", "\x82t\xe9\n\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Received();
        struct Bursts : pc::HostPollable {
            host::ScriptedLine* line;
            std::vector<std::string> chunks;
            size_t next = 0;
            int64_t due = 0;
            void pollDescriptors(std::vector<int>&) const override {}
            bool canAnswer() const override { return true; }
            void pump() override {
                // The first chunk goes out at the first pump, as due starts at 0; each later one
                // waits a second from the one before.
                if (next < chunks.size() && pc::timebase::nowMicros() >= due) {
                    line->feed(chunks[next++]);
                    due = pc::timebase::nowMicros() + 1'000'000;
                }
            }
        } bursts;
        bursts.line = caller_;
        bursts.chunks = c.chunks;
        pc::addPollable(&bursts);
        char line[64] = "";
        // Should TDGets end the call at a limit, this turns it into a failed comparison instead of
        // ending the test program. The line was set to empty so that it can be compared even then.
        EXPECT_EQ(crt::runUntilExit([&] { TDGets(line, sizeof line); }), crt::kReturnedNormally);
        EXPECT_STREQ(line, c.line.c_str());
        // The host was given a pointer to a local object, so it must be taken out before the round
        // ends and the object is gone.
        pc::removePollable(&bursts);
        EXPECT_EQ(Received(), c.echo);
    }
}

TEST_F(RemoteInputTest, CarrierLossEndsTheCallWithoutAMessage) {
    caller_->setCarrier(false);
    Type("k");  // even with a key waiting
    EXPECT_EQ(crt::runUntilExit([] { TDGetch(); }), 0);
    // The time-up message lands in row 2, after a line feed, so these two rows would show a
    // message if one were sent.
    EXPECT_EQ(Row(1), "");
    EXPECT_EQ(Row(2), "");
}

TEST_F(RemoteInputTest, CarrierLostWhileWaiting) {
    struct HangUp : pc::HostPollable {
        host::ScriptedLine* line;
        int64_t at;
        void pollDescriptors(std::vector<int>&) const override {}
        bool canAnswer() const override { return true; }
        void pump() override {
            if (pc::timebase::nowMicros() >= at) line->setCarrier(false);
        }
    } hangUp;
    hangUp.line = caller_;
    // Twenty seconds is well inside the first idle period of 61, so an end between 20 and 21
    // seconds can be put down to the lost carrier and not to a limit.
    hangUp.at = pc::timebase::nowMicros() + 20'000'000;
    pc::addPollable(&hangUp);
    const int64_t start = pc::timebase::nowMicros();
    EXPECT_EQ(crt::runUntilExit([] { TDGetch(); }), 0);
    pc::removePollable(&hangUp);
    const double waited = double(pc::timebase::nowMicros() - start) / 1e6;
    EXPECT_GE(waited, 20.0);
    EXPECT_LT(waited, 21.0);
    EXPECT_EQ(Row(2), "");
}

}  // namespace
