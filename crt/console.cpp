// The program's console (standard input and output as DOS gives them). Until the program
// sets up the local screen they are the host console's text streams; from then on, while a
// screen is shown, output is teletype output at the cursor and input reads the local
// keyboard with echo, as on the PC. Ctrl-C or Ctrl-\ at the shell's terminal ends the
// program at its console input, through the normal exit, as DOS's Ctrl-C check did (with exit
// code 1: what it was asked for is not done).
#include "crt/console.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "crt/runtime.h"
#include "crt/state.h"
#include "pc/bios.h"
#include "pc/console_slot.h"
#include "pc/dos_console.h"
#include "pc/interrupts.h"

namespace crt::con {
namespace {

using pc::REGS;

// The second byte of an extended key that getch returned 0 for.
int& pendingScan() { return state().pendingScan; }

bool onScreen() { return pc::consoleOnScreen(); }

// The sysop pressed Ctrl-C or Ctrl-\ (or the process got SIGINT or SIGQUIT): the program
// ends here, and its at-exit steps run, instead of taking the end of input for an answer.
// What it was doing is not done: the exit code says so.
void endOnInterrupt() {
    if (interruptRequested()) crt::exit(1);
}

void teletype(uint8_t ch) { pc::consoleTeletype(ch); }

void emit(const char* text, size_t length, bool error) { pc::consoleWrite(text, length, error); }

void echo(const char* text) { emit(text, std::strlen(text), false); }

// One key word from the local keyboard, or -1 once the console's keyboard has ended.
int localKey() {
    for (;;) {
        REGS r;
        r.ax = 0x0100;
        pc::int86(0x16, r);
        if (!r.zero()) break;
        endOnInterrupt();
        if (pc::console().inputEnded()) return -1;
    }
    REGS r;
    r.ax = 0x0000;
    pc::int86(0x16, r);
    return r.ax;
}

}  // namespace

void write(const char* text, size_t length) { emit(text, length, false); }

void puts(const char* text) { emit(text, std::strlen(text), false); }

int vprintf(const char* format, va_list args) {
    va_list again;
    va_copy(again, args);
    char small[512];
    int n = std::vsnprintf(small, sizeof small, format, args);
    if (n < 0) {
        va_end(again);
        return n;
    }
    if (size_t(n) < sizeof small) {
        emit(small, size_t(n), false);
    } else {
        std::string big(size_t(n) + 1, '\0');
        std::vsnprintf(big.data(), big.size(), format, again);
        emit(big.data(), size_t(n), false);
    }
    va_end(again);
    return n;
}

int printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = vprintf(format, args);
    va_end(args);
    return n;
}

void errWrite(const char* text) { emit(text, std::strlen(text), true); }

void perror(const char* prefix) {
    int error = errno;
    std::string line;
    if (prefix && *prefix) line = std::string(prefix) + ": ";
    line += std::strerror(error);
    line += '\n';
    errWrite(line.c_str());
}

namespace {
int keyBeforeScreen(bool echo) {
    endOnInterrupt();
    int b = pc::console().readKey(echo);
    if (b < 0) endOnInterrupt();
    return b == '\n' ? '\r' : b;  // Enter is CR, as the PC's keyboard gives it
}
}  // namespace

int getch() {
    if (pendingScan() >= 0) {
        int scan = pendingScan();
        pendingScan() = -1;
        return scan;
    }
    if (!onScreen()) return keyBeforeScreen(false);
    int key = localKey();
    if (key < 0) return -1;
    if ((key & 0xFF) == 0) {
        pendingScan() = key >> 8;
        return 0;
    }
    return key & 0xFF;
}

int getche() {
    if (pendingScan() < 0 && !onScreen()) return keyBeforeScreen(true);  // the terminal echoes
    bool screen = onScreen();
    int k = getch();
    if (k > 0 && screen && pendingScan() < 0) teletype(uint8_t(k));
    return k;
}

bool gets(char* buffer, size_t size) {
    size_t n = 0;
    auto store = [&](int ch) {
        if (n + 1 < size) buffer[n++] = char(ch);
    };
    auto finish = [&] {
        if (size > 0) buffer[n] = '\0';
    };
    if (!onScreen()) {
        endOnInterrupt();
        bool any = false;
        for (;;) {
            int b = pc::console().readByte();
            if (b < 0) {
                endOnInterrupt();
                break;
            }
            any = true;
            if (b == '\n') break;
            if (b != '\r') store(b);
        }
        finish();
        return any;
    }
    bool typed = false;
    for (;;) {
        int key = localKey();
        if (key < 0) break;
        typed = true;
        int ch = key & 0xFF;
        if (ch == '\r') {
            echo("\n");
            finish();
            return true;
        }
        if (ch == '\b') {
            if (n > 0) {
                --n;
                echo("\b \b");
            }
            continue;
        }
        if (ch == 0 || (ch < 0x20 && ch != '\t')) continue;  // function keys, control keys
        if (n + 1 < size) {
            store(ch);
            teletype(uint8_t(ch));
        }
    }
    finish();
    return typed;
}

bool inputEnded() {
    if (onScreen()) return pc::console().inputEnded() && !pc::keyboard::hasKey();
    return pc::console().inputEnded();
}

}  // namespace crt::con
