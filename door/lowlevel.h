#pragma once
// Cursor, teletype writer, boxes and windows on the local screen.
#include <cstdint>

struct UIWindow {
    int16_t top, left, bottom, right;
    int16_t colour;
    int16_t style;
    uint8_t* save;
    int16_t cursorRow, cursorColumn;
    int16_t cursorWasOn;
};

void UICursorOff();
void UICursorOn();
void UICursorSet(int start, int end);
void UICursorMove(int row, int col);
int UICursorRow();
int UICursorColumn();
int UIIsCursorOn();
void UICenter(int row, int col, const char* s);
int UIPutc(int ch);
void UIDrawBox(int top, int left, int bottom, int right, int style, int attr);
int UIIsColor();
void UIWinDraw(int top, int left, int bottom, int right, int attr, int style);
UIWindow* UIWinOpen(int top, int left, int bottom, int right, int attr, int style = 0);
UIWindow* UIWinClose(UIWindow* window);
