// The DOOR32.SYS reader fed any bytes as its file. COM1 is configured, so that whatever
// handle the input names, the machine keeps its line: the harness reads the file, and never
// hands one of its own descriptors to a line.
#include <cstddef>
#include <cstdint>

#include "door/tdoor/internal.h"
#include "fuzz/support/fuzz_support.h"
#include "fuzz/support/session_checks.h"
#include "pc/machine.h"
#include "crt/runtime.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = [] {
        fuzz::BootOnce();
        pc::MachineConfig c = pc::config();
        c.com[0].kind = pc::LineConfig::Kind::Scripted;
        pc::boot(c);
        crt::resetRuntime();
        return true;
    }();
    (void)ready;

    TDResetSession();  // doorfilepath empty: the drop file is read in the current directory
    fuzz::WriteFile("DOOR32.SYS", data, size);
    const int code = crt::runUntilExit([] { ReadDoor32Sys(); });
    FUZZ_CHECK(code == crt::kReturnedNormally || code == 1);
    if (code == crt::kReturnedNormally) {
        FUZZ_CHECK(TDSerialPort == 1);  // the configured line is the caller's
        FUZZ_CHECK(TDBaudRate > 0);
        FUZZ_CHECK(TDUserName[0] != '\0' && TDAlias[0] != '\0');
    }
    fuzz::CheckSessionRecord();
    fuzz::ClearConsole();
    return 0;
}
