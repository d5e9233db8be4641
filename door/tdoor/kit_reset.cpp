// The whole kit back to its state at program load, for tests that start each case afresh.
#include <cstring>

#include "door/lowlevel.h"
#include "door/serial.h"
#include "door/slice.h"
#include "door/tdoor/chat_internal.h"
#include "door/tdoor.h"
#include "door/tdoor/internal.h"
#include "door/video.h"

void TDResetKit() {
    TDResetSession();  // the comm state with it
    TDResetDoorIO();   // the call's start time with it
    TDClearEnd();
    UIResetVideoState();
    UIResetCursorState();
    reset_multitasker();
    std::memset(chatbuffer, 0, sizeof chatbuffer);
    std::memset(videobuffer, 0, sizeof videobuffer);
    std::memset(scrollbuffer, 0, sizeof scrollbuffer);
}
