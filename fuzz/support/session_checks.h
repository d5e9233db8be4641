#pragma once
// What must hold after any door configuration file or drop file, however malformed: every
// text field of the session record ends inside its 81 bytes, the file being read is closed,
// and no other stream was left open.
#include "door/tdoor/internal.h"
#include "fuzz/support/fuzz_support.h"
#include "crt/files.h"

namespace fuzz {

inline void CheckSessionRecord() {
    for (const char* field : {TDUserName, TDUserFirstName, TDAlias, TDCityState, TDPhoneNumber,
                              TDBBSName, TDSysopName, TDDoorName, doorfilepath})
        FUZZ_CHECK(Terminated(field, 81));
    FUZZ_CHECK(Terminated(gline, sizeof gline));
    FUZZ_CHECK(Terminated(gfilename, sizeof gfilename));
    FUZZ_CHECK(gfile == nullptr);
    FUZZ_CHECK(crt::fcloseall() == 0);
}

}  // namespace fuzz
