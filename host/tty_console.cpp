// The sysop's terminal: the machine's text screen drawn with ncursesw on /dev/tty, keys turned
// into BIOS key words. Standard input and output are never touched: on a board they may be
// the caller's line. Before the program sets up the local screen the terminal is a plain
// text console (cooked lines in, UTF-8 text out).
#include <fcntl.h>
#include <termios.h>
#include <langinfo.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <deque>

#include "host/console.h"
#include "host/cp437.h"
#include "host/signals.h"
#include "host/tty_keys.h"

#define NCURSES_WIDECHAR 1
#define NCURSES_NOMACROS 1
#include <ncursesw/curses.h>

namespace host {
namespace {

constexpr int kRows = 25, kCols = 80;
// While the program runs, 25 pictures a second at most; before it sleeps, at once.
constexpr int64_t kPumpRedrawMicros = 40'000;
constexpr int kEscDelayMs = 25;
// Keys typed faster than the program takes them (a paste) wait on this side, up to this many.
constexpr size_t kMaxKeysWaiting = 512;

bool localeIsUtf8() {
    const char* set = nl_langinfo(CODESET);
    return set && (std::strcmp(set, "UTF-8") == 0 || std::strcmp(set, "utf8") == 0);
}

void useUtf8Locale() {
    std::setlocale(LC_CTYPE, "");
    if (!localeIsUtf8()) std::setlocale(LC_CTYPE, "C.UTF-8");
}

bool writeAll(int fd, const std::string& text) {
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        left -= size_t(n);
    }
    return true;
}

// PC colour numbers 0-7 as curses colours.
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

bool keyCodeToTermKey(int code, TermKey& key) {
    if (code >= KEY_F(1) && code <= KEY_F(60)) {
        key = functionKey(code - KEY_F0);
        return true;
    }
    switch (code) {
    case KEY_UP: key = TermKey::Up; return true;
    case KEY_DOWN: key = TermKey::Down; return true;
    case KEY_LEFT: key = TermKey::Left; return true;
    case KEY_RIGHT: key = TermKey::Right; return true;
    case KEY_HOME: case KEY_A1: case KEY_FIND: key = TermKey::Home; return true;
    case KEY_END: case KEY_C1: case KEY_SELECT: key = TermKey::End; return true;
    case KEY_PPAGE: case KEY_A3: key = TermKey::PgUp; return true;
    case KEY_NPAGE: case KEY_C3: key = TermKey::PgDn; return true;
    case KEY_IC: key = TermKey::Ins; return true;
    case KEY_DC: key = TermKey::Del; return true;
    case KEY_BACKSPACE: key = TermKey::Backspace; return true;
    case KEY_ENTER: key = TermKey::Enter; return true;
    case KEY_BTAB: key = TermKey::BackTab; return true;
    case KEY_B2: key = TermKey::KeypadCentre; return true;
    default: return false;
    }
}

class TtyConsole : public Console {
public:
    TtyConsole(ConsoleHost& machine, int fd)
        : machine_(machine), fd_(fd), redraw_(machine.deadline("the sysop's screen", DeadlineKind::WhileRunning)) {}
    ~TtyConsole() override {
        stop();
        ::close(fd_);
    }

    void pollDescriptors(std::vector<int>& fds) const override {
        if (state_ == State::Screen && !ended_) fds.push_back(fd_);
    }
    bool tellsWhen() const override { return true; }  // its keys come on fd_
    // Keys of a burst beyond the BIOS buffer go in as soon as it has room.
    bool inputWaiting() const override {
        return state_ == State::Screen && !keysWaiting_.empty() && machine_.keyboardHasRoom();
    }

    void pump() override {
        if (state_ != State::Screen) return;
        readKeys();
        if (redraw_->due()) draw();
    }

    bool canAnswer() const override { return !ended_ && state_ != State::Stopped; }

    void start() override {
        if (state_ != State::Text) return;
        useUtf8Locale();
        in_ = ::fdopen(::dup(fd_), "r");
        out_ = ::fdopen(::dup(fd_), "w");
        screen_ = (in_ && out_) ? newterm(nullptr, out_, in_) : nullptr;
        if (!screen_) {
            // No usable terminal description: the terminal stays a plain text console.
            closeFiles();
            state_ = State::Failed;
            return;
        }
        set_term(screen_);
        raw();
        noecho();
        nonl();
        intrflush(stdscr, FALSE);
        keypad(stdscr, TRUE);
        nodelay(stdscr, TRUE);
        scrollok(stdscr, FALSE);
        set_escdelay(kEscDelayMs);
        setUpColours();
        buildGlyphs();
        signals::countWindowChanges();  // after the library put its own handler there
        windowChanges_ = signals::windowChanges();
        state_ = State::Screen;
        shadowValid_ = false;
        draw();
    }

    void refresh() override {
        if (state_ == State::Screen) draw();
    }

    // What changed on the local screen is drawn before the program sleeps.
    void beforeSleep() override {
        if (state_ == State::Screen) draw();
    }

    void stop() override {
        if (state_ == State::Screen || state_ == State::Suspended) {
            endwin();
            delscreen(screen_);
            screen_ = nullptr;
            closeFiles();
            printFinalScreen();
        }
        state_ = State::Stopped;
        if (!heldText_.empty()) {
            writeAll(fd_, heldText_);
            lineOpen_ = heldText_.back() != '\n';
        }
        heldText_.clear();
        // The shell's prompt that follows starts on a line of its own.
        if (lineOpen_) writeAll(fd_, "\n");
        lineOpen_ = false;
    }

    void suspend() override {
        if (state_ != State::Screen) return;
        def_prog_mode();
        endwin();
        state_ = State::Suspended;
        // The terminal is back on its own screen: the child starts below what the door left
        // on the local one for it (the shell's "Type EXIT ..." line).
        printFinalScreen();
    }

    void resume() override {
        if (state_ != State::Suspended) return;
        reset_prog_mode();
        state_ = State::Screen;
        clearok(curscr, TRUE);
        shadowValid_ = false;
        draw();
    }

    bool shown() const override { return state_ == State::Screen || state_ == State::Suspended; }
    bool inputEnded() const override { return ended_; }
    int terminalFd() const override { return fd_; }

    void writeText(const char* text, size_t length, bool) override {
        std::string utf8 = cp437::toUtf8(std::string_view(text, length), cp437::Controls::Pass);
        if (shown())
            heldText_ += utf8;  // never into the middle of the drawn screen; shown after it
        else if (!utf8.empty()) {
            writeAll(fd_, utf8);
            lineOpen_ = utf8.back() != '\n';
        }
    }

    // The text console's lines are cooked; a single key is read with the line discipline off
    // for that read, so that "Y" answers at once and no Enter is left for the next line.
    int readKey(bool echo) override {
        termios saved;
        if (!pending_.empty() || state_ != State::Text || ::tcgetattr(fd_, &saved) != 0)
            return readByte();
        termios single = saved;
        single.c_lflag &= ~tcflag_t(ICANON | ECHO);
        if (echo) single.c_lflag |= ECHO;
        single.c_cc[VMIN] = 1;
        single.c_cc[VTIME] = 0;
        ::tcsetattr(fd_, TCSANOW, &single);
        int b = readByte();
        ::tcsetattr(fd_, TCSANOW, &saved);
        return b;
    }

    int readByte() override {
        for (;;) {
            if (!pending_.empty()) {
                uint8_t b = pending_.front();
                pending_.pop_front();
                return b;
            }
            if (ended_ || shown()) return -1;
            pollfd p{fd_, POLLIN, 0};
            int ready = ::poll(&p, 1, 100);
            if (ready < 0 && errno != EINTR) ended_ = true;
            if (ready > 0 && (p.revents & POLLIN)) {
                char buf[256];
                ssize_t n = ::read(fd_, buf, sizeof buf);
                if (n > 0) {
                    std::string bytes;
                    for (ssize_t i = 0; i < n; ++i) decoder_.feed(uint8_t(buf[i]), bytes);
                    for (char b : bytes)
                        if (keepWaiting(pending_.size())) pending_.push_back(uint8_t(b));
                } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                    ended_ = true;
                }
            } else if (ready > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) {
                ended_ = true;
            }
            if (!pending_.empty()) continue;
            if (signals::hangupRequested()) return -1;
            machine_.pumpOthers();  // the caller's line goes on while the sysop types
        }
    }

    void bell() override {
        if (state_ == State::Screen)
            beep();
        else if (state_ != State::Suspended)
            writeAll(fd_, "\a");
    }

private:
    enum class State { Text, Screen, Suspended, Stopped, Failed };
    enum class Colours { Sixteen, Eight, None };

    void closeFiles() {
        if (in_) ::fclose(in_);
        if (out_) ::fclose(out_);
        in_ = out_ = nullptr;
    }

    void setUpColours() {
        colours_ = Colours::None;
        pairsMade_.fill(false);
        if (!has_colors() || start_color() == ERR) return;
        if (COLORS >= 16 && COLOR_PAIRS > 128) {
            colours_ = Colours::Sixteen;
        } else if (COLORS >= 8 && COLOR_PAIRS >= 64 &&
                   assume_default_colors(COLOR_WHITE, COLOR_BLACK) == OK) {
            // An 8-colour terminal has 64 pairs, pair 0 among them: grey on black takes pair
            // 0, so that all 64 combinations fit; bright colours show as bold.
            colours_ = Colours::Eight;
        }
    }

    // Each byte's glyph as the terminal can show it in one column.
    void buildGlyphs() {
        for (int b = 0; b < 256; ++b) {
            char32_t c = b == 0 ? U' ' : cp437::toUnicode(uint8_t(b), cp437::Controls::Glyphs);
            glyph_[size_t(b)] = ::wcwidth(wchar_t(c)) == 1 ? wchar_t(c) : L'?';
        }
    }

    short pairFor(int fg, int bg) {
        int fgIndex = colours_ == Colours::Sixteen ? fg : (fg & 7);
        int index = fgIndex * 8 + bg;
        constexpr int kGreyOnBlack = 7 * 8;
        if (colours_ != Colours::Sixteen && index >= kGreyOnBlack) {
            if (index == kGreyOnBlack) return 0;  // the default pair, set to grey on black
            --index;
        }
        short pair = short(1 + index);
        if (!pairsMade_[size_t(pair)]) {
            short f = short(kCursesColour[fg & 7] + (colours_ == Colours::Sixteen && (fg & 8) ? 8 : 0));
            init_pair(pair, f, kCursesColour[bg]);
            pairsMade_[size_t(pair)] = true;
        }
        return pair;
    }

    void look(uint8_t attr, bool mono, attr_t& attrs, short& pair, bool& invisible) {
        int fg = attr & 0x0F, bg = (attr >> 4) & 0x07;
        attrs = A_NORMAL;
        pair = 0;
        invisible = false;
        if (attr & 0x80) attrs |= A_BLINK;
        if (mono || colours_ == Colours::None) {
            // The monochrome adapter's rules: 70h reverse, 01h underlined, 00h invisible.
            // A colour adapter on a terminal without colours: only black on black is
            // invisible, and dark grey shows dim.
            if (bg == 7 && (fg & 7) == 0)
                attrs |= A_REVERSE;
            else if ((mono ? fg & 7 : fg) == 0 && bg == 0)
                invisible = true;
            else if (!mono && bg != 0)
                attrs |= A_REVERSE;
            if (mono && (fg & 7) == 1 && bg == 0) attrs |= A_UNDERLINE;
            if (!mono && fg == 8)
                attrs |= A_DIM;
            else if (fg & 8)
                attrs |= A_BOLD;
            if (colours_ != Colours::None) pair = pairFor(7, 0);
            return;
        }
        if (colours_ == Colours::Eight && (fg & 8)) attrs |= A_BOLD;
        pair = pairFor(fg, bg);
    }

    bool tooSmall() {
        int h = getmaxy(stdscr), w = getmaxx(stdscr);
        if (h >= kRows && w >= kCols) {
            if (noticeShown_) {
                noticeShown_ = false;
                werase(stdscr);
                shadowValid_ = false;
            }
            return false;
        }
        if (!noticeShown_ || h != noticeH_ || w != noticeW_) {
            werase(stdscr);
            char line[96];
            std::snprintf(line, sizeof line, "The local screen needs %d x %d characters;", kCols, kRows);
            mvwaddnstr(stdscr, 0, 0, line, w);
            std::snprintf(line, sizeof line, "this terminal has %d x %d. Please enlarge it.", w, h);
            if (h > 1) mvwaddnstr(stdscr, 1, 0, line, w);
            curs_set(0);
            wrefresh(stdscr);
            noticeShown_ = true;
            noticeH_ = h, noticeW_ = w;
        }
        return true;
    }

    void draw() {
        redraw_->armIn(kPumpRedrawMicros);
        // While the picture is switched off (a CGA program blanks it for the length of one
        // operation), the terminal keeps the last one rather than flash a blank screen.
        const TextScreen screen = machine_.screen();
        if (!screen.pictureOn || !screen.textMode) return;
        if (tooSmall()) return;
        const uint8_t* mem = screen.cells;
        bool mono = screen.monochrome;
        if (mono != lastMono_) shadowValid_ = false;
        lastMono_ = mono;
        bool changed = false;
        // Drawn before every sleep: most of the time nothing changed at all.
        const bool same = shadowValid_ && std::memcmp(mem, shadow_.data(), shadow_.size()) == 0;
        for (int i = 0; same ? false : i < kRows * kCols; ++i) {
            const uint8_t* c = mem + 2 * i;
            uint8_t* s = shadow_.data() + 2 * i;
            if (shadowValid_ && c[0] == s[0] && c[1] == s[1]) continue;
            s[0] = c[0], s[1] = c[1];
            attr_t attrs;
            short pair;
            bool invisible;
            look(c[1], mono, attrs, pair, invisible);
            wchar_t text[2] = {invisible ? L' ' : glyph_[c[0]], L'\0'};
            cchar_t cc;
            setcchar(&cc, text, attrs, pair, nullptr);
            mvwadd_wchnstr(stdscr, i / kCols, i % kCols, &cc, 1);
            changed = true;
        }
        shadowValid_ = true;
        int row = screen.cursorRow, col = screen.cursorColumn;
        uint16_t shape = screen.cursorShape;
        bool hidden = screen.cursorHidden || row >= kRows || col >= kCols;
        if (!changed && row == cursorRow_ && col == cursorCol_ && shape == cursorShape_ && hidden == cursorHidden_)
            return;
        cursorRow_ = row, cursorCol_ = col, cursorShape_ = shape, cursorHidden_ = hidden;
        if (hidden) {
            curs_set(0);
        } else {
            int start = (shape >> 8) & 0x1F, end = shape & 0x1F;
            curs_set(end - start >= 3 ? 2 : 1);  // a block cursor shows as the very visible one
            wmove(stdscr, row, col);
        }
        wrefresh(stdscr);
    }

    void readKeys() {
        // A sleep that has just ended with the terminal quiet saw no key and no hang-up; a
        // change of the window's size is counted apart, as it may come after that sleep.
        const unsigned changes = signals::windowChanges();
        const bool quiet = watchedQuiet() && changes == windowChanges_;
        windowChanges_ = changes;
        bool resized = false;
        if (!quiet) readTerminal(resized);
        while (!keysWaiting_.empty() && machine_.pushKey(keysWaiting_.front())) keysWaiting_.pop_front();
        if (resized) {
            werase(stdscr);
            clearok(curscr, TRUE);
            shadowValid_ = false;
            noticeShown_ = false;
            cursorRow_ = -1;
            draw();
        }
    }

    void readTerminal(bool& resized) {
        std::vector<TermInput> batch;
        wint_t wc;
        int rc;
        while ((rc = wget_wch(stdscr, &wc)) != ERR) {
            TermKey key;
            if (rc == KEY_CODE_YES) {
                if (wc == KEY_RESIZE)
                    resized = true;
                else if (keyCodeToTermKey(int(wc), key))
                    batch.push_back(TermInput::code(key));
            } else {
                batch.push_back(TermInput::character(char32_t(wc)));
            }
        }
        // A burst (a paste) longer than the BIOS's ring waits here for room.
        for (uint16_t k : machine_.keyWords(batch))
            if (keepWaiting(keysWaiting_.size())) keysWaiting_.push_back(k);
        pollfd p{fd_, 0, 0};
        if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) ended_ = true;
    }

    // Whether one more key fits beside the `waiting` ones; the first that does not is logged.
    bool keepWaiting(size_t waiting) {
        if (waiting < kMaxKeysWaiting) return true;
        if (!overflowLogged_) {
            overflowLogged_ = true;
            machine_.log("The sysop typed more than " + std::to_string(kMaxKeysWaiting) +
                      " keys ahead of the program: the rest of that burst is dropped.");
        }
        return false;
    }

    void printFinalScreen() {
        const uint8_t* mem = machine_.screen().cells;
        std::array<std::string, kRows> rows;
        int last = -1;
        for (int r = 0; r < kRows; ++r) {
            int end = kCols;
            while (end > 0 && (mem[(r * kCols + end - 1) * 2] == ' ' || mem[(r * kCols + end - 1) * 2] == 0)) --end;
            for (int c = 0; c < end; ++c) {
                uint8_t b = mem[(r * kCols + c) * 2];
                cp437::appendUtf8(rows[size_t(r)], b == 0 ? U' ' : cp437::toUnicode(b, cp437::Controls::Glyphs));
            }
            if (end > 0) last = r;
        }
        std::string text;
        for (int r = 0; r <= last; ++r) text += rows[size_t(r)] + "\n";
        writeAll(fd_, text);
        lineOpen_ = false;
    }

    ConsoleHost& machine_;
    int fd_;
    State state_ = State::Text;
    Colours colours_ = Colours::None;
    SCREEN* screen_ = nullptr;
    FILE* in_ = nullptr;
    FILE* out_ = nullptr;
    bool ended_ = false;
    unsigned windowChanges_ = 0;  // SIGWINCHs counted at the last look at the terminal
    std::array<uint8_t, kRows * kCols * 2> shadow_{};
    bool shadowValid_ = false;
    bool lastMono_ = false;
    std::array<bool, 129> pairsMade_{};
    std::array<wchar_t, 256> glyph_{};
    int cursorRow_ = -1, cursorCol_ = -1;
    uint16_t cursorShape_ = 0;
    bool cursorHidden_ = false;
    bool noticeShown_ = false;
    int noticeH_ = 0, noticeW_ = 0;
    std::unique_ptr<Deadline> redraw_;  // the screen is drawn again, while the program runs
    std::string heldText_;
    bool lineOpen_ = false;  // the text console's last line has no line end yet
    std::deque<uint8_t> pending_;
    std::deque<uint16_t> keysWaiting_;
    bool overflowLogged_ = false;
    cp437::Utf8ToCp437 decoder_;
};

}  // namespace

namespace {
// Whether descriptor `fd` is the process's controlling terminal (the one /dev/tty opens):
// tcgetsid answers only for that terminal.
bool isControllingTerminal(int fd) { return ::isatty(fd) && ::tcgetsid(fd) != -1; }
}  // namespace

std::unique_ptr<Console> makeTtyConsole(ConsoleHost& machine, bool callerOnStdio) {
    int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    // A board that runs the door on a terminal of the caller's (standard streams as the
    // line) gives it that terminal as its controlling one too: the sysop's screen must not
    // be drawn there, so the door then runs without a sysop console.
    if (callerOnStdio && (isControllingTerminal(STDIN_FILENO) || isControllingTerminal(STDOUT_FILENO))) {
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<TtyConsole>(machine, fd);
}

}  // namespace host
