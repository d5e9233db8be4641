// The split-screen chat of an ANSI call: the sysop types in rows 1 to 10 in bright white,
// the caller in rows 12 to 21 in light cyan, with a title line between them. Each half
// wraps words at the row's end and scrolls on its own, keeping its last four rows.
#include <cstring>

#include "door/tdoor/chat_internal.h"
#include "door/tdoor/internal.h"
#include "door/ttasm.h"
#include "door/video.h"

namespace {

constexpr int kSysopColour = 15, kCallerColour = 11;
constexpr int kTitleColour = 10, kLineColour = 14;
constexpr int kSeparatorRow = 11;
constexpr int kRowText = 79;  // characters a chat row holds; column 80 only triggers the wrap
constexpr int kEsc = 27, kFormFeed = 12, kBackspace = 8, kEnter = 13, kSpace = 32, kDelete = 127;
constexpr int kDoubleLine = 205;

// One half of the screen and where its side types next.
struct Half {
    int colour;
    int column, row;
    int scrollAt;  // a new line reaching this row scrolls the half
    int goOnAt;    // the row typing goes on at after the scroll
};

void DrawSeparator() {
    // Both screens are cleared with the ANSI sequence: a form feed only clears the terminals
    // of the BBS family, while one of the VT100 family takes it as a line feed and the chat
    // would be drawn over the game's screen.
    TDClrScr();
    TDGotoXY(1, kSeparatorRow);
    TDSetColor(kLineColour, 0);
    for (int i = 0; i < chatscreen::kColumns; ++i) TDPutch(kDoubleLine);
    TDGotoXY(33, kSeparatorRow);
    TDPutch('[');
    TDSetColor(kTitleColour, 0);
    TDPuts(" Chat Mode ");
    TDSetColor(kLineColour, 0);
    TDPutch(']');
}

void NewLine(Half& h) {
    ++h.row;
    h.column = 1;
    if (h.row >= h.scrollAt) {
        ScrollChatHalf(h.colour);
        h.row = h.goOnAt;
    }
    TDGotoXY(h.column, h.row);
}

// A key at column 80 (79 characters on the row): the partial word moves to the next row.
void WrapWord(Half& h, int k) {
    char line[chatscreen::kTextBuffer];
    char word[chatscreen::kTextBuffer];
    UISave(h.row, 1, h.row, chatscreen::kColumns, scrollbuffer);
    for (int i = 0; i < kRowText; ++i) line[i] = char(scrollbuffer[i * chatscreen::kCellBytes]);
    line[kRowText] = '\0';
    ChatWordWrap(line, word, k);
    NewLine(h);
    TDPuts(word);
    h.column = int(std::strlen(word)) + 1;
}

void Type(Half& h, int k) {
    if (k == kEnter || (k == kSpace && h.column == kRowText)) {
        NewLine(h);
    } else if (k == kBackspace || k == kDelete) {  // DEL is today's clients' Backspace
        if (h.column != 1) {
            TDPuts("\b \b");
            --h.column;
        }
    } else if (h.column != chatscreen::kColumns) {
        TDPutch(k);
        ++h.column;
    } else {
        WrapWord(h, k);
    }
}

// The side that typed last keeps the colour and the cursor; the other takes them back first.
void TakeTurn(Half& h, const Half*& last) {
    if (last == &h) return;
    last = &h;
    TDSetColor(h.colour, 0);
    TDGotoXY(h.column, h.row);
}

}  // namespace

void ChatWordWrap(char* line, char* word, int c) {
    word[0] = '\0';
    if (c == kSpace) return;  // the space is dropped: only a new line follows
    int space = -1;
    for (int i = kRowText - 1; i >= 0; --i) {
        if (line[i] == ' ') {
            space = i;
            break;
        }
    }
    if (space < 0) {
        // One word fills the row: it stays whole, and the key starts the next row.
        TDPrintf("\n");
        StrChar(word, c & 0xFF);
        return;
    }
    for (int i = space; i < kRowText; ++i) TDPuts("\b \b");
    for (int i = space + 1; i < kRowText; ++i) StrChar(word, static_cast<unsigned char>(line[i]));
    line[space] = '\0';
    StrChar(word, c & 0xFF);
}

void ScrollChatHalf(int colour) {
    const bool sysop = colour == kSysopColour;
    const int firstRow = sysop ? 1 : kSeparatorRow + 1;
    const int keptFrom = sysop ? 7 : 18;
    UISave(keptFrom, 1, keptFrom + chatscreen::kScrollRows - 1, chatscreen::kColumns, scrollbuffer);
    TDGotoXY(1, firstRow);
    for (int i = 0; i < 10; ++i) TDPuts("\x1b[K\n");
    TDGotoXY(1, firstRow);
    TDSetColor(colour, 0);
    for (int i = 0; i < chatscreen::kScrollRows * chatscreen::kColumns; ++i)
        TDPutch(scrollbuffer[i * chatscreen::kCellBytes]);
}

void AnsiChat(const ChatReturn& back) {
    Half sysop{kSysopColour, 1, 1, kSeparatorRow, 5};
    Half caller{kCallerColour, 1, kSeparatorRow + 1, 22, 16};
    const Half* last = &sysop;
    DrawSeparator();
    TDGotoXY(1, 1);
    TDSetColor(kSysopColour, 0);

    // Both polls are the machine's idle polls (keyboard status, line status): the loop
    // needs no pause of its own. A key is shown on the side it came from: the sysop's key
    // wins when both have one, and one that comes from the sysop's keyboard after the
    // caller's line said it had a key is still the sysop's. A key that TDGetch returns after
    // carrying out a sysop key is the sysop's too, whichever side typed it.
    for (;;) {
        if (!UIKeyPressed() && !(TDBaudRate != 0 && TDCommKeyPressed())) continue;
        bool fromSysop = false;
        const int k = TDGetchFrom(fromSysop);
        if (fromSysop) {
            if (k == kFormFeed || k == 0) continue;
            TakeTurn(sysop, last);
            if (k == kEsc) break;
            Type(sysop, k);
        } else {
            if (k == kFormFeed) continue;
            TakeTurn(caller, last);
            Type(caller, k);  // the caller's ESC is typed like any other character
        }
    }

    chat = 0;
    TDSetColor(back.fore, back.back);
    TDClrScr();
    RepaintSavedScreen(chatbuffer, [](const char* sequence) { TDPuts(sequence); });
    TDSetColor(back.fore, back.back);
    TDPuts(" \b");
    TDGotoXY(back.column, back.row);
}
