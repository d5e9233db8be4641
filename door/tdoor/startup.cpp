// Door start-up: the door configuration file, the drop file or a local logon, the port, the
// time-on, the status line, and the exit step that closes it all again.
#include <cstring>

#include "door/lowlevel.h"
#include "door/slice.h"
#include "door/tdoor/internal.h"
#include "door/tdoor/reader_support.h"
#include "door/video.h"
#include "crt/dos.h"
#include "crt/console.h"
#include "crt/host_text.h"
#include "crt/log.h"
#include "crt/runtime.h"

int tdArgc = 0;
char** tdArgv = nullptr;

namespace {

// Asks for the caller's name on the local console until one is typed.
void LocalLogon() {
    crt::con::printf("\xfe Local Logon\n");
    do {
        crt::con::printf("\xfe Please enter your name: ");
        if (!crt::con::gets(TDUserName, sizeof TDUserName)) {
            // Nobody is left at the keyboard: there is no name to be had.
            crt::con::printf("\n\xfe ERROR: No name entered for the local logon!\a\a\n");
            StartupError("no-logon-name", "no name was typed for the local logon (nobody at the sysop's keyboard)");
        }
    } while (TDUserName[0] == '\0');
    CopyField(TDAlias, TDUserName);
}

struct BoardType {
    const char* word;
    void (*reader)();
};
const BoardType kBoardTypes[] = {
    {"GAP", ReadDoorSys},     {"PCB", ReadPcboardSys}, {"SF", ReadSfdoorsDat},
    {"RBBS", ReadDorinfoDef}, {"WC", ReadCallinfoBbs}, {"TRIBBS", ReadTribbsSys},
    {"WWIV", ReadChainTxt},   {"DOOR32", ReadDoor32Sys},
};

// A second argument "LOCAL" (any case) asks for a local logon.
bool LocalLogonAsked() { return tdArgc > 2 && std::strcmp(UpperCase(tdArgv[2]), "LOCAL") == 0; }

// Gives the drop-file directory its trailing backslash. An empty line becomes a lone
// backslash, the root of the current drive, as the board's set-up has always read it. A
// directory that fills the whole field leaves no room, so its last character gives way.
void EndWithBackslash(char* dir) {
    std::size_t n = std::strlen(dir);
    if (n > 0 && dir[n - 1] == '\\') return;
    if (n >= 80) n = 79;
    dir[n] = '\\';
    dir[n + 1] = '\0';
}

// The names and places the board wrote, in the PC's code page: a Linux board may have
// written them in UTF-8, which the door's screens and user base do not hold.
void TakeBoardText() {
    for (char* field : {TDUserName, TDAlias, TDCityState, TDBBSName, TDSysopName})
        CopyField(field, crt::codePageText(field, std::strlen(field) == 80).c_str());
}

}  // namespace

void ReadDoorConfig() {
    if (tdArgc < 2) {
        crt::con::printf("\xfe ERROR: Config file name not specified on command line!\a\a\n");
        StartupError("no-config-name", "no door configuration file is named on the command line");
    }
    if (TDDropFileOnCommandLine) {  // the drop file itself stands where the configuration would
        if (LocalLogonAsked())
            LocalLogon();
        else
            ReadNamedDropFile();
        return;
    }
    KeepNamesAsWritten(tdArgv[1], nullptr);
    char* configName = UpperCase(tdArgv[1]);
    std::strncpy(gfilename, configName, sizeof gfilename - 1);
    gfilename[sizeof gfilename - 1] = '\0';
    gfile = crt::fopen(configName, "rt");
    if (!gfile) {
        crt::con::printf("\xfe ERROR: Unable to open file: %s!\a\a\n", configName);
        StartupError("config-unopenable", "the door configuration file " + HostPathOf(configName) + " cannot be opened");
    }

    char typeWord[256];
    std::strcpy(typeWord, NextLine());
    CopyField(doorfilepath, NextLine());
    CopyField(TDBBSName, NextLine());
    CopyField(TDSysopName, NextLine());
    TDLockedBaudRate = LeadingNumber(NextLine());
    CloseReadFile();

    if (LocalLogonAsked()) {
        LocalLogon();
        return;
    }

    EndWithBackslash(doorfilepath);
    KeepNamesAsWritten(nullptr, doorfilepath);
    UpperCase(doorfilepath);
    UpperCase(typeWord);
    for (const BoardType& type : kBoardTypes) {
        if (std::strcmp(typeWord, type.word) == 0) {
            type.reader();
            return;
        }
    }
    crt::con::printf("\xfe Invalid BBS type %s!\a\a\n", typeWord);
    StartupError("bad-board-type", "\"" + crt::log::dosText(typeWord) + "\" on line 1 of " + HostPathOf(gfilename) +
                                       " is not a board type (GAP, PCB, SF, RBBS, WC, TRIBBS or WWIV)");
}

void TDInitialize(int argc, char** argv) {
    tdArgc = argc;
    tdArgv = argv;
    detect_multitasker();
    UIInitialize();
    ReadDoorConfig();
    TakeBoardText();
    crt::log::setNode(TDNode);

    CopyField(TDUserFirstName, TDUserName);
    if (char* blank = std::strchr(TDUserFirstName, ' ')) *blank = '\0';

    TDDetectFOSSIL();
    if (TDFOSSIL == 0 && tdArgc > 2) {
        TDNonStandardIRQ = Low16(LeadingNumber(tdArgv[2]));
        if (TDNonStandardIRQ < 0 || TDNonStandardIRQ > 15) {
            crt::con::printf("\xfe ERROR: Invalid Nonstandard IRQ!\a\a\n");
            StartupError("bad-irq", "the interrupt line \"" + crt::log::dosText(tdArgv[2]) +
                                        "\" on the command line is not 0 to 15");
        }
    }
    CheckCallersLine();
    // A local session sends and reads nothing on the line: a port held open for it would
    // only count, to the machine, as a caller who might still answer.
    if (TDBaudRate != 0) TDCommOpen(TDSerialPort);
    CheckLineOpened();
    TDCommSetPort(TDLockedBaudRate != 0 ? TDLockedBaudRate : TDBaudRate, 8, 0, 1);
    // The kit closes after the program's own clean-up, which may still talk to the caller.
    crt::atexitClosing(DoorShutdown);

    struct crt::time now;
    crt::gettime(&now);
    timeonh = now.ti_hour;
    timeonm = now.ti_min;
    timeons = now.ti_sec;

    UIFill(1, 1, 25, 80, ' ', 7);
    UICursorMove(1, 1);
    DrawStatusLine();
}

void DoorShutdown() {
    TDSetColor(7, 0);
    crt::delay(1000);
    TDCommClose();
    UIFill(1, 1, 25, 80, ' ', 7);
    UICursorMove(1, 1);
}
