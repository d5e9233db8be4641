// The control file "zqn.ctl", fed any bytes, read by the game as it starts a play.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz/support/fuzz_support.h"
#include "game/zqn21.h"
#include "crt/files.h"
#include "crt/runtime.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::BootOnce();
    std::memset(SysOpName, 0x5A, sizeof SysOpName);  // no terminator until the reader sets one
    std::memset(BBSName, 0x5A, sizeof BBSName);
    SysOpName[80] = BBSName[80] = '\0';
    MaxTurns = 5;
    TimesPerDay = 3;
    fuzz::WriteFile("zqn.ctl", data, size);
    const int code = crt::runUntilExit([] { ReadControl(); });
    // With the file present no dialogue runs and nothing ends the program.
    FUZZ_CHECK(code == crt::kReturnedNormally);
    FUZZ_CHECK(fuzz::Terminated(SysOpName, sizeof SysOpName));
    FUZZ_CHECK(fuzz::Terminated(BBSName, sizeof BBSName));
    FUZZ_CHECK(crt::fcloseall() == 0);
    // The file is only read: it stands as it was.
    FUZZ_CHECK(fuzz::ReadFile("zqn.ctl") == std::string(reinterpret_cast<const char*>(data), size));
    fuzz::ClearConsole();
    return 0;
}
