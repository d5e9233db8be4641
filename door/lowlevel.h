#pragma once
// Cursor, teletype writer, boxes and windows on the local screen.
#include <cstdint>

struct UIWindow {
    int16_t top, left, bottom, right;
    int16_t colour;      // attribute of inside and frame; 0: not drawn, only saved
    int16_t style;       // frame style for UIWinDraw (kept only when colour is not 0)
    uint8_t* save;       // owned: the cells under the window, in UISave's layout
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
// The style is used only when attr is not 0.
UIWindow* UIWinOpen(int top, int left, int bottom, int right, int attr, int style = 0);
UIWindow* UIWinClose(UIWindow* window);

// Forgets the remembered cursor shape, as at program load (tests).
void UIResetCursorState();
