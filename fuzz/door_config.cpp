// The door configuration file, fed any bytes, read by TDInitialize's reader with a real
// drop file of every board family in the directory "NODE1" beside it.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "door/tdoor/internal.h"
#include "fuzz/support/fuzz_support.h"
#include "fuzz/support/sample_files.h"
#include "fuzz/support/session_checks.h"
#include "crt/runtime.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = [] {
        fuzz::BootOnce();
        fuzz::samples::WriteAll("NODE1");
        return true;
    }();
    (void)ready;

    TDResetSession();
    fuzz::WriteFile("door.cfg", data, size);
    // The reader upper-cases its arguments in place, as main's own strings.
    char program[] = "ZQN21.EXE";
    char config[] = "door.cfg";
    char* argv[] = {program, config, nullptr};
    tdArgc = 2;
    tdArgv = argv;
    const int code = crt::runUntilExit([] { ReadDoorConfig(); });
    FUZZ_CHECK(code == crt::kReturnedNormally || code == 1);
    fuzz::CheckSessionRecord();
    // The drop-file directory always ends in a backslash once a board type was recognised.
    if (code == crt::kReturnedNormally) {
        const size_t n = std::strlen(doorfilepath);
        FUZZ_CHECK(n > 0 && doorfilepath[n - 1] == '\\');
    }
    tdArgc = 0;
    tdArgv = nullptr;
    fuzz::ClearConsole();
    return 0;
}
