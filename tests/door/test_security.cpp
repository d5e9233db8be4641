// The caller's side cannot reach the sysop's controls: whatever bytes arrive on the line
// (every byte value, the escape sequences terminals send for the sysop's function keys,
// telnet commands whole, cut or malformed, XON/XOFF floods, invalid UTF-8), the door reads
// them as the caller's bytes, never as local keys. While it does, nobody takes a key from
// the local keyboard, the minutes stay as they were, chat never starts, the shell never
// runs and the help bar never comes up. Through the UART driver and the FOSSIL driver, on
// raw, telnet and telnet-with-UTF-8 lines.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "door/tdoor/chat_internal.h"
#include "door_io_fixture.h"
#include "pc/interrupts.h"
#include "pc/memory.h"
#include "pc/service.h"

namespace {

using doortest::DoorIOTest;

// ---- What the caller sends

using namespace std::string_literals;

const std::string IAC = "\xff", SB = "\xfa", SE = "\xf0", NOP = "\xf1";

std::string Bytes(int from, int to) {
    std::string s;
    for (int b = from; b <= to; ++b) s += char(b);
    return s;
}
std::string Repeat(const std::string& s, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += s;
    return out;
}

// What terminals send for the sysop's keys and their neighbours: F1-F12 (xterm, VT220,
// the Linux console, rxvt), Home, End, the arrows, Alt+D as ESC d / ESC D and with the
// meta bit, and the 8-bit forms of CSI and SS3.
const std::string kFunctionKeys =
    "\x1bOP\x1bOQ\x1bOR\x1bOS\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~"
    "\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E"
    "\x1b[1;2P\x1b[17;5~\x1b[21;3~\x1b[1;5S";
const std::string kCursorKeys =
    "\x1b[H\x1b[1~\x1bOH\x1b[7~\x1b[F\x1b[4~\x1b[A\x1b[B\x1b[C\x1b[D\x1bOA\x1bOB\x1bOC\x1bOD"
    "\x1b[1;3H\x1b[5~\x1b[6~\x1b[2~\x1b[3~";
const std::string kAltD = "\x1b" "d\x1b" "D\x1b\x1b" "d\xe4\xc4";
const std::string kEightBit = "\x9b" "17~\x9b" "21~\x9bH\x8fP\x8fH\x9d" "0;x\x07";

struct Case {
    const char* name;
    // Sent one after another, each once the door has taken what came before and waits.
    std::vector<std::string> chunks;
    // What the door reads without telnet processing (the drivers also take out XON and
    // XOFF), and with it; nullopt where only the rules are checked.
    std::optional<std::string> raw;
    std::optional<std::string> telnet;
};

std::vector<Case> Cases() {
    const std::string everyByte = Bytes(0, 255);  // ends with 255, the telnet IAC
    const std::string xonXoff = Repeat("\x13\x11", 300) + Repeat("\x13", 40) + "\x11";
    const std::string commands = "a" + IAC + "\xf6" + IAC + "\xf4" + IAC + "\xf3" + IAC + "\xf5" + IAC +
                                 "\xf7" + IAC + "\xf8" + IAC + "\xf9" + IAC + NOP + IAC + "\xf2" + IAC +
                                 "\xef" + IAC + "\xfd\x01" + IAC + "\xfb\x22" + IAC + "\xfd\x18" + IAC +
                                 "\xfb\x1f" + IAC + "\xfe\x00"s + IAC + "\xfc\x03" + "b";
    const std::string naws = IAC + SB + "\x1f\x00\x50\x00\x19"s + IAC + SE;
    const std::string ttype = IAC + SB + "\x18\x00xterm\x1b[21~"s + IAC + SE;
    const std::string compress = IAC + SB + "\x56" + IAC + SE;
    // A subnegotiation far beyond any buffer: the telnet library gives up on it, and what
    // follows is the caller's data again, never keys.
    const std::string endless = IAC + SB + "\x18" + Repeat("\x1b[17~\x1b[H", 2200);
    const std::string badUtf8 =
        "\x80\xbf\xc0\xaf\xe0\x80\xaf\xe2\x82\xed\xa0\x80\xf4\x90\x80\x80\xf5\xf8\x88\x80\x80\x80"
        "\xfc\x84\x80\x80\x80\x80\xfe\xc2\x9b\xc2\x9d\xc3\xa9\xe2\x86\x90[21~\xe2\x8c\x82\xc2";
    return {
        // On a telnet line the caller's own client doubles the IAC of byte 255.
        {"every byte value", {everyByte + IAC}, everyByte + IAC, everyByte},
        {"function keys", {kFunctionKeys}, kFunctionKeys, kFunctionKeys},
        {"cursor keys and Home", {kCursorKeys}, kCursorKeys, kCursorKeys},
        {"Alt+D", {kAltD}, kAltD, kAltD},
        {"bare ESC, then a key's tail", {"\x1b", "[17~", "\x1b", "O", "P"}, "\x1b[17~\x1bOP",
         "\x1b[17~\x1bOP"},
        {"8-bit CSI and SS3", {kEightBit}, kEightBit, kEightBit},
        {"XON/XOFF flood", {xonXoff, "k"}, xonXoff + "k", xonXoff + "k"},
        {"telnet commands and negotiation", {commands}, commands, "ab"},
        {"subnegotiations", {"c" + naws + ttype + compress + "d"}, "c" + naws + ttype + compress + "d",
         "cd"},
        {"subnegotiation without SE", {"e" + IAC + SB + "\x18" + "\x1b[17~\x1b[21~" + kAltD, IAC + SE + "f"},
         std::nullopt, "ef"},
        {"command inside a subnegotiation", {"g" + IAC + SB + "\x18\x01" + IAC + NOP + "\x1b[18~h"}, std::nullopt,
         "g\x1b[18~h"},
        {"IAC at the end of a read",
         {"i" + IAC, NOP + "j", "k" + IAC, IAC + "l", "m" + IAC + SB, "\x18\x00vt100"s + IAC, SE + "n"},
         std::nullopt, "ijk\xff" "lmn"},
        {"endless subnegotiation", {"o" + endless, "p"}, std::nullopt, std::nullopt},
        {"invalid UTF-8", {badUtf8}, badUtf8, std::nullopt},
    };
}

// What the answer line keeps of a caller's bytes that hold no Enter and no edits: escape
// sequences (ESC, then '[' or 'O' with parameters and a final byte, or intermediates and a
// final byte, or one byte; the Linux console's ESC [ [ x) and the other control characters
// are neither stored nor echoed.
std::string Typed(const std::string& bytes) {
    enum { None, Escape, Csi, OneMore, Intermediate } state = None;
    bool justOpened = false;  // ESC [ and nothing after it yet
    std::string out;
    for (char ch : bytes) {
        const int b = static_cast<unsigned char>(ch);
        const bool parameter = b >= 0x30 && b <= 0x3F, intermediate = b >= 0x20 && b <= 0x2F;
        const bool final = b >= 0x40 && b <= 0x7E;
        const bool opened = justOpened;
        justOpened = false;
        switch (state) {
        case None:
            break;
        case Escape:
            state = b == '[' ? Csi : b == 'O' ? OneMore : intermediate ? Intermediate : None;
            justOpened = b == '[';
            if (state != None || (b >= 0x30 && b <= 0x7E)) continue;
            break;
        case Csi:
        case OneMore:
            if (state == Csi && opened && b == '[') {
                state = OneMore;
                continue;
            }
            if (final || parameter || (state == Csi && intermediate)) {
                if (final) state = None;
                continue;
            }
            state = None;
            break;
        case Intermediate:
            if (intermediate) continue;
            state = None;
            if (b >= 0x30 && b <= 0x7E) continue;
            break;
        }
        if (b == 0x1B) state = Escape;
        else if (b >= 0x20) out += ch;
    }
    return out;
}

// ---- The watch: what the sysop's side does while the caller's bytes come in

// Counts the keys the door takes from the local keyboard (int 16h, functions 00h and 10h),
// passing every call on to the keyboard BIOS.
class KeyboardTap {
public:
    void Install() {
        bios_ = pc::getvect(0x16);
        tap_ = pc::installResident([this](pc::REGS& r) {
            if (r.ah() == 0x00 || r.ah() == 0x10) ++taken;
            pc::setvect(0x16, bios_);
            pc::int86(0x16, r);
            pc::setvect(0x16, tap_);
        });
        pc::setvect(0x16, tap_);
    }
    int taken = 0;

private:
    pc::FarPtr bios_{}, tap_{};
};

int g_shells = 0;

// Looks at the sysop's state at every host pump (inside chat and the shell too, which
// wait on the machine like everything else) and feeds the caller's chunks, each once the
// door has taken what came before.
class Watch : public pc::HostPollable {
public:
    Watch(host::ScriptedLine* line, std::vector<std::string> chunks)
        : line_(line), chunks_(std::move(chunks)) {
        pc::addPollable(this);
    }
    ~Watch() override { pc::removePollable(this); }
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;

    void pollDescriptors(std::vector<int>&) const override {}
    bool canAnswer() const override { return true; }
    void pump() override {
        if (chat != 0 && !chatSeen) {
            // Chat runs until the sysop's ESC: the watch gives it, so that a chat started
            // by mistake ends and shows, and then the keys meant for after it.
            chatSeen = true;
            pc::keyboard::push(pc::keyWord(pc::scan::Esc, 27));
            for (uint16_t k : keysAfterChat) pc::keyboard::push(k);
        }
        if (help != 0) helpSeen = true;
        if (TDMinutesLeft != minutes_) minutesChanged = true;
        if (pc::peek(pc::bda::kSeg, pc::bda::kKbdHead) != pc::peek(pc::bda::kSeg, pc::bda::kKbdTail))
            localKeyWaiting = true;
        const auto* bar = reinterpret_cast<const char*>(pc::MK_FP(pc::video::textSegment(), 23 * 160));
        if (std::string_view(bar, 2 * 160).find("T\x70" "a\x70" "k\x70" "e\x70") != std::string_view::npos)
            helpBarDrawn = true;
        const int64_t now = pc::timebase::nowMicros();
        if (next_ < chunks_.size() && line_->available() == 0 && now >= due_) {
            line_->feed(chunks_[next_++]);
            due_ = now + 30'000;
        }
    }

    bool chatSeen = false, helpSeen = false, minutesChanged = false, localKeyWaiting = false,
         helpBarDrawn = false;
    std::vector<uint16_t> keysAfterChat;

private:
    host::ScriptedLine* line_;
    std::vector<std::string> chunks_;
    size_t next_ = 0;
    int64_t due_ = pc::timebase::nowMicros() + 30'000;
    int16_t minutes_ = TDMinutesLeft;
};

enum class Driver { Uart, Fossil };
enum class LineKind { Raw, Telnet, TelnetUtf8 };
struct Setup {
    Driver driver;
    LineKind line;
};

std::string SetupName(const ::testing::TestParamInfo<Setup>& info) {
    std::string name = info.param.driver == Driver::Uart ? "Uart" : "Fossil";
    switch (info.param.line) {
    case LineKind::Raw: return name + "Raw";
    case LineKind::Telnet: return name + "Telnet";
    case LineKind::TelnetUtf8: return name + "TelnetUtf8";
    }
    return name;
}

class CallerLineSecurity : public DoorIOTest, public ::testing::WithParamInterface<Setup> {
protected:
    void Configure(pc::MachineConfig& c) override {
        c.com[0].kind = pc::LineConfig::Kind::Scripted;
        c.com[0].telnet = GetParam().line != LineKind::Raw;
        if (GetParam().line == LineKind::TelnetUtf8) c.com[0].charset = pc::Charset::Utf8;
        c.fossil = GetParam().driver == Driver::Fossil;
    }
    void SetUp() override {
        DoorIOTest::SetUp();
        StartRemoteCall();
    }
    void TearDown() override {
        TDCommClose();
        ResetCommState();
        pc::shutdownHost();  // the lines and UARTs go while the machine they joined is there
        DoorIOTest::TearDown();
    }

    // A fresh machine and a remote call on COM1 at 2400 bit/s, with the shell's hook
    // counting and the keyboard tapped.
    void StartRemoteCall() {
        if (booted_) {
            TDCommClose();
            ResetCommState();
            pc::shutdownHost();
            DoorIOTest::TearDown();
            DoorIOTest::SetUp();
        }
        booted_ = true;
        if (GetParam().driver == Driver::Fossil) {
            ASSERT_EQ(TDDetectFOSSIL(), 1);
        }
        TDSerialPort = 1;
        TDBaudRate = 2400;
        TDCommOpen(1);
        TDCommSetPort(2400, 8, 0, 1);
        caller_ = host::scriptedLine(1);
        ASSERT_NE(caller_, nullptr);
        g_shells = 0;
        TDDropToDOS = [] { ++g_shells; };
        keyboard_.Install();
    }

    // What the door should read of a case on this setup, if that is known exactly.
    std::optional<std::string> Expected(const Case& c) const {
        std::optional<std::string> e = GetParam().line == LineKind::Raw      ? c.raw
                                       : GetParam().line == LineKind::Telnet ? c.telnet
                                                                             : std::nullopt;
        // Both drivers obey XON/XOFF on transmit (the kit turns it on), and take them out.
        if (e) std::erase_if(*e, [](char b) { return b == 0x11 || b == 0x13; });
        return e;
    }

    // `screenBefore`: the time left as the status bar showed it before the caller's bytes.
    // The caller's bytes take their time on the line (17,600 of them at 2,400 bit/s are more
    // than a minute), so the field may have counted down since; it never shows anything else.
    void ExpectTheSysopsSideUntouched(const Watch& watch, const std::string& screenBefore) {
        EXPECT_EQ(keyboard_.taken, 0) << "a key taken from the local keyboard";
        EXPECT_FALSE(watch.localKeyWaiting);
        EXPECT_FALSE(watch.minutesChanged);
        EXPECT_EQ(TDMinutesLeft, 60);
        EXPECT_FALSE(watch.chatSeen);
        EXPECT_EQ(chat, 0);
        EXPECT_EQ(g_shells, 0) << "the shell ran";
        EXPECT_FALSE(watch.helpSeen);
        EXPECT_FALSE(watch.helpBarDrawn);
        EXPECT_EQ(help, 0);
        EXPECT_EQ(Text(25, 33, 15), "[HOME] For Help");
        const std::string shown = Text(25, 66, 14);
        ASSERT_EQ(shown.substr(0, 11), screenBefore.substr(0, 11));
        const int before = std::stoi(screenBefore.substr(11)), now = std::stoi(shown.substr(11));
        EXPECT_TRUE(now <= before && now >= TDTimeLeft()) << shown << " after " << screenBefore;
    }

    host::ScriptedLine* caller_ = nullptr;
    KeyboardTap keyboard_;

private:
    bool booted_ = false;
};

const char* const kEnd = "<END>";

TEST_P(CallerLineSecurity, TDGetchReturnsTheCallersBytesAndNothingElse) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        StartRemoteCall();
        DrawStatusLine();
        const std::string timeLeft = Text(25, 66, 14);
        std::vector<std::string> chunks = c.chunks;
        chunks.push_back(kEnd);
        Watch watch(caller_, chunks);
        std::vector<int> keys;
        std::string read;
        const int code = crt::runUntilExit([&] {
            while (read.size() < 20000 && !read.ends_with(kEnd)) {
                const int k = TDGetch();
                keys.push_back(k);
                read += char(k);
            }
        });
        ASSERT_EQ(code, crt::kReturnedNormally) << "the door ended; it had read " << read.size() << " bytes";
        ASSERT_TRUE(read.ends_with(kEnd));
        read.resize(read.size() - std::strlen(kEnd));
        for (int k : keys) ASSERT_TRUE(k >= 0 && k <= 255) << "key code " << k;
        if (auto expected = Expected(c)) {
            EXPECT_EQ(read, *expected);
        }
        EXPECT_EQ(TDKeyPressed(), 0) << "nothing left over";
        ExpectTheSysopsSideUntouched(watch, timeLeft);
    }
}

TEST_P(CallerLineSecurity, TDGetsTakesTheCallersBytesAsTheLine) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        StartRemoteCall();
        DrawStatusLine();
        const std::string timeLeft = Text(25, 66, 14);
        std::vector<std::string> chunks = c.chunks;
        chunks.push_back(std::string("\r") + kEnd + "\r");
        Watch watch(caller_, chunks);
        std::vector<std::string> lines;
        char line[256];
        const int code = crt::runUntilExit([&] {
            do {
                lines.push_back(TDGets(line, sizeof line));
            } while (lines.size() < 400 && lines.back() != kEnd);
        });
        ASSERT_EQ(code, crt::kReturnedNormally) << "the door ended after " << lines.size() << " lines";
        EXPECT_EQ(lines.back(), kEnd);
        // A stream without CR, BS, DEL and NUL is taken as it came, but for the escape
        // sequences and control characters of the caller's terminal.
        if (auto expected = Expected(c); expected && expected->find_first_of("\r\b\x7f"s + '\0') == std::string::npos) {
            const std::string typed = Typed(*expected);
            if (typed.size() < sizeof line) {
                EXPECT_EQ(lines, (std::vector<std::string>{typed, kEnd}));
            }
        }
        ExpectTheSysopsSideUntouched(watch, timeLeft);
    }
}

// The watch is not blind: the sysop's own keys, pressed during the same kind of wait, show
// in every one of its looks.
TEST_P(CallerLineSecurity, TheWatchSeesTheSysopsOwnKeys) {
    DrawStatusLine();
    Watch watch(caller_, {});
    pc::keyboard::push(pc::keyWord(pc::scan::F7, 0));
    pc::keyboard::push(pc::keyWord(pc::scan::Home, 0));
    pc::keyboard::push(pc::keyWord(pc::scan::ofLetter('D'), 0));
    pc::keyboard::push(pc::keyWord(pc::scan::F10, 0));
    watch.keysAfterChat = {pc::keyboard::forChar('x')};
    int key = 0;
    ASSERT_EQ(crt::runUntilExit([&] { key = TDGetch(); }), crt::kReturnedNormally);
    EXPECT_EQ(key, 'x');
    EXPECT_EQ(keyboard_.taken, 6);
    EXPECT_TRUE(watch.minutesChanged);
    EXPECT_EQ(TDMinutesLeft, 65);
    EXPECT_TRUE(watch.helpSeen);
    EXPECT_TRUE(watch.helpBarDrawn);
    EXPECT_EQ(g_shells, 1);
    EXPECT_TRUE(watch.chatSeen);
}

INSTANTIATE_TEST_SUITE_P(Lines, CallerLineSecurity,
                         ::testing::Values(Setup{Driver::Uart, LineKind::Raw}, Setup{Driver::Uart, LineKind::Telnet},
                                           Setup{Driver::Uart, LineKind::TelnetUtf8},
                                           Setup{Driver::Fossil, LineKind::Raw},
                                           Setup{Driver::Fossil, LineKind::Telnet},
                                           Setup{Driver::Fossil, LineKind::TelnetUtf8}),
                         SetupName);

}  // namespace
