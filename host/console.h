#pragma once
// The sysop's console on the host: draws the machine's text screen and hands the host's keys
// to the machine. Back-ends: the sysop's terminal (ncursesw), none, and a scripted console
// for tests.
#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/line_config.h"
#include "host/pollable.h"
#include "host/tty_keys.h"

namespace host {

// The screen a console shows: the machine's text page (80 x 25 cells, each a character and
// its attribute byte) and its cursor.
struct TextScreen {
    const uint8_t* cells = nullptr;
    int cursorRow = 0, cursorColumn = 0;  // 0-based
    uint16_t cursorShape = 0;             // start line in the high byte, end line in the low
    bool cursorHidden = false;
    bool monochrome = false;  // the monochrome adapter's rules for the attributes
    bool pictureOn = true;    // false while the program has the picture switched off
    bool textMode = true;
};

// What the sysop's terminal needs of the machine it is plugged into (deadlines in its timer
// list among it).
class ConsoleHost : public DeadlineSource {
public:
    virtual ~ConsoleHost() = default;
    virtual TextScreen screen() const = 0;
    // The machine's key words (scan code and character) of what the terminal delivered at
    // one time.
    virtual std::vector<uint16_t> keyWords(std::span<const TermInput> batch) const = 0;
    // A key into the machine's keyboard buffer; false when it is full.
    virtual bool pushKey(uint16_t keyWord) = 0;
    virtual bool keyboardHasRoom() const = 0;
    // While the text console waits for the sysop's line, the machine's other host sides go
    // on (the caller's line).
    virtual void pumpOthers() = 0;
    // A line for the machine's log.
    virtual void log(std::string_view text) = 0;
};

// The scripted console's text streams (tests): what the program wrote, and what it will read
// (a byte at a time; input ends once `ended` and nothing is left).
struct ConsoleScript {
    std::string output;
    std::deque<uint8_t> input;
    bool ended = false;
};

class Console : public Pollable {
public:
    // Called when the program sets up the local screen.
    virtual void start() = 0;
    // Brings the host's screen up to date with video memory (only changed cells).
    virtual void refresh() = 0;
    // Ends the screen; what stood on it stays readable for the sysop.
    virtual void stop() = 0;
    // Hands the terminal to a child program (the shell) and takes it back afterwards.
    virtual void suspend() = 0;
    virtual void resume() = 0;
    // Whether a sysop terminal is shown at all.
    virtual bool shown() const = 0;
    // The console's keyboard input has ended (no terminal, or its end of file).
    virtual bool inputEnded() const = 0;
    // Where console output goes when no screen is shown (log file), and before the screen
    // is set up (host standard output).
    virtual void writeText(const char* text, size_t length, bool error) = 0;
    // Line and key input before the screen is set up (host standard input). -1 at end.
    virtual int readByte() = 0;
    // One key before the screen is set up, taken as soon as it is typed (as DOS's getch and
    // getche take it: no Enter behind it), shown by the terminal's echo when `echo`.
    // Consoles without a keyboard give their next byte.
    virtual int readKey(bool echo) {
        (void)echo;
        return readByte();
    }
    // The sysop's terminal descriptor (for a child program such as the shell), or -1.
    virtual int terminalFd() const = 0;
    // Console text goes to the machine's log (no sysop terminal).
    virtual bool writesToLog() const { return false; }
    // The program rings the bell on the local screen (teletype output of 07h).
    virtual void bell() {}
};

// The sysop's terminal (/dev/tty, so that standard input and output stay free for a
// caller's line), drawing what `machine` shows; null when there is no terminal to open, or
// when `callerOnStdio` and the controlling terminal is the one on the standard streams (the
// caller's).
std::unique_ptr<Console> makeTtyConsole(ConsoleHost& machine, bool callerOnStdio = false);
std::unique_ptr<Console> makeNullConsole(const std::string& logFile);
std::unique_ptr<Console> makeScriptedConsole(ConsoleScript& script);

// Whether a caller's line (`lines`: what stands behind each COM port) is the process's
// controlling terminal, whatever form the board gave it in (standard streams, a descriptor,
// a device name). Device names are looked at, never opened.
bool callerOnControllingTerminal(std::span<const LineConfig> lines);

}  // namespace host
