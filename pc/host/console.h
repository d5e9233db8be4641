#pragma once
// The sysop's console on the host: draws the machine's text video memory and turns the
// host's keys into BIOS key words. Back-ends: the sysop's terminal (ncursesw), none, and a
// scripted console for tests.
#include <memory>
#include <string>

#include "pc/service.h"

namespace pc::host {

class Console : public HostPollable {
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
// caller's line); null when there is no terminal to open.
// Null when there is no terminal to open, or when `callerOnStdio` and the controlling
// terminal is the one on the standard streams (the caller's).
std::unique_ptr<Console> makeTtyConsole(bool callerOnStdio = false);
std::unique_ptr<Console> makeNullConsole(const std::string& logFile);
std::unique_ptr<Console> makeScriptedConsole();

// The machine's console.
Console& console();

}  // namespace pc::host

namespace pc::host {
// Scripted console (tests): what the program wrote on the console's text streams (code page
// 437 bytes as written), and bytes it will read from them: readByte gives -1 once the
// scripted bytes are used up. Keys after the screen is set up are pushed with
// pc::keyboard::push. The console's input has ended (and nobody can answer) only after
// scriptEndInput(). Booting with the scripted console empties both.
std::string& scriptedOutput();
void scriptInput(const std::string& bytes);
// Ends the scripted console's input (as an end of file on the sysop's terminal).
void scriptEndInput();
}  // namespace pc::host
