// Sysop chat (F10): the sysop and the caller type to each other until the sysop presses
// ESC. Split-screen with ANSI, one after the other without.
#include "door/lowlevel.h"
#include "door/tdoor/chat_internal.h"
#include "door/tdoor/internal.h"
#include "door/video.h"

uint8_t chatbuffer[chatscreen::kScreenBytes];
uint8_t scrollbuffer[chatscreen::kScrollRows * chatscreen::kColumns * chatscreen::kCellBytes];

void ChatMode() {
    chat = 1;
    const ChatReturn back{UICursorColumn(), UICursorRow(), TDGetForeground(), TDGetBackground()};
    UISave(1, 1, chatscreen::kRows, chatscreen::kColumns, chatbuffer);
    if (TDAnsiColor != 0)
        AnsiChat(back);
    else
        PlainChat(back);
}
