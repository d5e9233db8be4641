#pragma once
// Sysop chat and the sysop's shell: the pieces shared between their files.
#include <cstdint>

namespace chatscreen {
constexpr int kColumns = 80;
constexpr int kRows = 25;
constexpr int kCellBytes = 2;  // character, then attribute, as in text-mode video memory
constexpr int kScreenBytes = kColumns * kRows * kCellBytes;
constexpr int kScrollRows = 4;  // the rows one half of the split-screen chat keeps
constexpr int kTextBuffer = 256;
}  // namespace chatscreen

// Copies of the whole local screen, taken when chat or the shell starts.
extern uint8_t chatbuffer[chatscreen::kScreenBytes];
extern uint8_t videobuffer[chatscreen::kScreenBytes];
// The rows that one half of the split-screen chat keeps when it scrolls; its first row
// also holds the row being word-wrapped.
extern uint8_t scrollbuffer[chatscreen::kScrollRows * chatscreen::kColumns * chatscreen::kCellBytes];

// Where chat found the door: restored when it ends.
struct ChatReturn {
    int column, row;
    int fore, back;
};

void AnsiChat(const ChatReturn& back);
void PlainChat(const ChatReturn& back);

// One character of the plain chat, moving a word that reaches the row's end to the next line.
void ChatPutch(int c);
// Scrolls the sysop's half (colour 15) or the caller's half (any other colour).
void ScrollChatHalf(int colour);
// Takes the last partial word off a full row of the split-screen chat: `line` holds the
// row's 79 characters, `word` (256 bytes) receives the word to carry on with, `c` included.
void ChatWordWrap(char* line, char* word, int c);

// Sends rows 1 to 23 of a saved screen again (row 23 up to column 78), each character
// through TDPutch. With `sendColour`, the colour sequence of a cell's attribute goes out
// through it first whenever the attribute differs from the last one sent (starting as 0).
void RepaintSavedScreen(const uint8_t* saved, void (*sendColour)(const char* sequence));
// The same without colours, ending at the given position: the cell there is still sent,
// then "\b \b" leaves the cursor on it.
void RepaintSavedScreenUpTo(const uint8_t* saved, int column, int row);
