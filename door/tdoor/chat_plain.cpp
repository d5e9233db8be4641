// The chat of a call without ANSI: both sides simply type one after the other, and a word
// that reaches the end of a row moves to the next line.
#include "door/lowlevel.h"
#include "door/tdoor/chat_internal.h"
#include "door/tdoor/internal.h"
#include "door/video.h"
#include "crt/dos.h"
#include "crt/runtime.h"

namespace {

constexpr int kRowText = 79;  // the cursor in column 80 means a full row
constexpr int kEsc = 27, kBackspace = 8, kEnter = 13, kSpace = 32, kDelete = 127;

// DEL is a Backspace as BS is: today's clients send it for the key.
bool Erases(int k) { return k == kBackspace || k == kDelete; }

}  // namespace

void ChatPutch(int c) {
    if (UICursorColumn() != chatscreen::kColumns) {
        TDPutch(c);
        return;
    }
    uint8_t row[kRowText * chatscreen::kCellBytes];
    UISave(UICursorRow(), 1, UICursorRow(), kRowText, row);
    int space = 0;  // a space in column 1 does not count
    for (int column = kRowText; column >= 2; --column) {
        if (row[(column - 1) * chatscreen::kCellBytes] == ' ') {
            space = column;
            break;
        }
    }
    if (space != 0) {
        for (int i = space; i < kRowText; ++i) TDPuts("\b \b");
        TDPrintf(" \n");
        for (int column = space + 1; column <= kRowText; ++column)
            TDPutch(row[(column - 1) * chatscreen::kCellBytes]);
    }
    TDPutch(c);
}

void PlainChat(const ChatReturn& back) {
    const bool remote = TDBaudRate != 0;
    TDPrintf("\nChat mode entered..........\n");
    for (;;) {
        if (remote && !TDCommIsCarrier()) crt::exit(0);
        // A key counts for the side it came from (see the split-screen chat).
        if (!UIKeyPressed() && !(remote && TDCommKeyPressed())) continue;
        bool fromSysop = false;
        const int k = TDGetchFrom(fromSysop);
        if (fromSysop) {
            if (k == kEsc) break;
            if (Erases(k))
                TDPuts("\b \b");
            else if (k == kEnter)
                TDPrintf("\n\n");
            else if (k == kSpace)
                TDPutch(k);
            else if (k != 0)
                ChatPutch(k);
        } else {
            if (Erases(k))
                TDPuts("\b \b");
            else if (k == kEnter)
                TDPrintf("\n\n");
            else if (k == kSpace)
                TDPutch(k);
            else
                ChatPutch(k);  // ESC and NUL included: only the sysop ends the chat
        }
    }
    chat = 0;
    TDPrintf("\nChat mode ended..........\n");
    crt::delay(1000);
    TDClrScr();
    RepaintSavedScreenUpTo(chatbuffer, back.column, back.row);
}
