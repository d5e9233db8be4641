// Paged display of text and ANSI screens: the file's bytes go unchanged to both screens, with
// a prompt after every 22 lines.
#include "door/tdoor/internal.h"
#include "crt/files.h"

namespace {

constexpr int kLinesPerPage = 22;

int UpperCase(int k) { return (k >= 'a' && k <= 'z') ? k - 'a' + 'A' : k; }

struct Prompt {
    const char* text;
    const char* eraser;  // CR, as many blanks as the prompt has characters, CR
    bool breakable;      // "S" at the prompt and a space at any time stop the display
};

const Prompt kPlain = {"<N>onstop or <ENTER> for more? ",
                       "\r                               \r", false};
const Prompt kBreakable = {"<S>top, <N>onstop or <ENTER> for more? ",
                           "\r                                       \r", true};

enum class Answer { More, NonStop, Stop };

Answer AskAtPageEnd(const Prompt& prompt) {
    TDPuts(prompt.text);
    for (;;) {
        const int k = UpperCase(TDGetch());
        if (k == 13) break;
        if (k == 'N') {
            TDPuts(prompt.eraser);
            return Answer::NonStop;
        }
        if (prompt.breakable && k == 'S') {
            TDPuts(prompt.eraser);
            return Answer::Stop;
        }
    }
    TDPuts(prompt.eraser);
    return Answer::More;
}

// A space typed during a breakable display ends it; any other key is dropped.
bool SpacePressed() {
    if (!TDKeyPressed()) return false;
    if (TDGetch() != ' ') return false;
    TDPutch(10);
    TDSetColor(7, 0);
    return true;
}

int Display(const char* path, const Prompt& prompt) {
    crt::DosFile* file = crt::fopen(path, "rt");
    if (!file) return 0;
    int16_t lines = 0;
    bool nonStop = false;
    for (;;) {
        const int c = crt::fgetc(file);  // EOF also on a read error: the display ends
        if (c != EOF) TDPutch(c);
        if (prompt.breakable && SpacePressed()) break;
        if (c == EOF) break;
        if (c != '\n' || nonStop || ++lines < kLinesPerPage) continue;
        lines = 0;
        const Answer answer = AskAtPageEnd(prompt);
        if (answer == Answer::Stop) break;
        if (answer == Answer::NonStop) nonStop = true;
    }
    return crt::fclose(file);
}

}  // namespace

int TDDisplayFile(const char* path) { return Display(path, kPlain); }

int TDDisplayBreakableFile(const char* path) { return Display(path, kBreakable); }
