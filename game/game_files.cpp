// The game's own files in its directory, looked at when a session starts: a missing screen
// or question file leaves the session going as before, but the sysop reads at once in the log
// which file is missing where, and what the callers will see for it.
#include <string>

#include "game/zqn21.h"
#include "crt/dos.h"
#include "crt/files.h"
#include "crt/log.h"

namespace {

struct GameFile {
    const char* name;
    const char* missed;  // what a caller sees without it
};

const GameFile kScreens[] = {
    {"1.ans", "callers see no title screen"},
    {"2.ans", "a caller who has played all of today's games sees no screen that says so"},
    {"3.ans", "callers see the menu without its play screen"},
    {"4.ans", "a caller turned away while the game is in use sees no screen that says so"},
    {"instruct.txt", "a caller who asks for the rules sees none"},
};

const char* const kCategories[] = {"People and Places", "Fun Times", "Sci and Tech",
                                   "Culture",           "Nature",    "Games and Sports"};

bool Present(const char* name) { return crt::fileAttributes(name) != -1; }

}  // namespace

namespace zqn {

void ReportMissingGameFiles(bool archiveWasThere) {
    const std::string where = " is missing in " + crt::hostPath(".") + ": ";
    for (const GameFile& f : kScreens)
        if (!Present(f.name)) crt::log::line(f.name + where + f.missed);
    if (!archiveWasThere) {
        crt::log::line("question.dat" + where + "no question file can be extracted, so every category a caller picks "
                      "ends the turn without a question");
        return;
    }
    for (int n = 1; n <= 6; ++n) {
        const std::string name = "data" + std::to_string(n) + ".dat";
        if (!Present(name.c_str()))
            crt::log::line(name + " (" + kCategories[n - 1] + ", from question.dat)" + where + "a caller who picks " +
                          kCategories[n - 1] + " gets no question and the turn ends");
    }
}

}  // namespace zqn
