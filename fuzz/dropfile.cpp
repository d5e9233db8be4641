// One drop-file reader fed any bytes as its file. The reader and the file are chosen at build
// time (ZQN_DROP_READER, ZQN_DROP_NAME); ZQN_DROP_COMPANION names a file that must stand
// beside it (PCBOARD.SYS and USERS are read together), written realistic once.
#include <cstddef>
#include <cstdint>

#include "door/tdoor/internal.h"
#include "fuzz/support/fuzz_support.h"
#include "fuzz/support/sample_files.h"
#include "fuzz/support/session_checks.h"
#include "crt/runtime.h"

#ifndef ZQN_DROP_READER
#error "ZQN_DROP_READER names the reader under test"
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = [] {
        fuzz::BootOnce();
#ifdef ZQN_DROP_COMPANION
        fuzz::WriteFile(ZQN_DROP_COMPANION, ZQN_DROP_COMPANION_BYTES());
#endif
        return true;
    }();
    (void)ready;

    TDResetSession();  // doorfilepath empty: the drop file is read in the current directory
    fuzz::WriteFile(ZQN_DROP_NAME, data, size);
    const int code = crt::runUntilExit([] { ZQN_DROP_READER(); });
    // The readers either take the file or end the program with exit code 1.
    FUZZ_CHECK(code == crt::kReturnedNormally || code == 1);
    fuzz::CheckSessionRecord();
    fuzz::ClearConsole();
    return 0;
}
