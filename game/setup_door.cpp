// The door set-up at the start of a session and the game's clean-up at its end.
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "door/tdoor.h"
#include "game/league.h"
#include "game/question_files.h"
#include "game/zqn21.h"
#include "crt/dos.h"
#include "crt/console.h"
#include "crt/files.h"
#include "crt/log.h"
#include "crt/runtime.h"

void SetupTDoor(int argc, char** argv) {
    zqn::BeginSessionLog();
    zqn::randomize();
    std::strcpy(TDDoorName, "Zarquin 2.13");
    TDInitialize(argc, argv);
    zqn::DoorSessionUp = true;
    zqn::NoteFlagNode(TDNode);
    TDAnsiColor = static_cast<int16_t>(TDDetectANSI());
    const bool archive = crt::fileAttributes("question.dat") != -1;
    // The extractor writes the question files only: the names it is given.
    std::vector<std::string> unzip = {"question.dat", "question.dat", "-o"};
    for (const char* name : zqn::kQuestionFiles) unzip.push_back(name);
    if (crt::spawnvp("pkunzip.exe", unzip) == -1) {
        const int error = errno;
        crt::con::perror("Error from spawnle");
        TDNoteEnd(TDEnd::StartupError, "unzip");
        crt::log::alert("start-up error: the question files cannot be extracted from " + crt::hostPath("question.dat") +
                       ": " + std::strerror(error));
        crt::exit(1);
    }
    zqn::ReportMissingGameFiles(archive);
}

void exit_fn1() {
    for (const char* name : zqn::kQuestionFiles) crt::remove(name);
    crt::remove("inuse.flg");
    zqn::WriteSessionLog();
    // A start that ended before the user base was read, in a directory that holds none, has
    // no scores to rank: its top ten would be a file of placeholders only.
    if (zqn::TopTenAtEnd && (zqn::UserBaseLoaded || crt::fileAttributes("userbase.dat") != -1)) {
        GetTop10Info(0);
        zqn::league::ShowStandings();
    }
}

namespace zqn {
bool DoorSessionUp = false;
void ResetCleanup() { DoorSessionUp = false; }
}  // namespace zqn
