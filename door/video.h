#pragma once
// Video memory layer: the text screen in video memory, and the local keyboard.
#include <cstdint>

extern int16_t UIDirect;        // 1: write at any moment; 0: synchronise with the retrace
extern uint16_t UIDisplaySeg;   // B800h, or B000h for a monochrome adapter
extern uint16_t UIDisplayOff;   // 0
extern int16_t UIFore;          // 7
extern int16_t UIBack;          // 0

void UIInitialize();
void UIFill(int top, int left, int bottom, int right, int ch, int attr);
void UIFillOne(int row, int col, int ch, int attr);
void UISave(int top, int left, int bottom, int right, void* buffer);
void UIRestore(int top, int left, int bottom, int right, const void* buffer);
void UIMove(int top, int left, int bottom, int right, int destTop, int destLeft);
void UIOutStr(int row, int col, const char* s);
int UIKeyPressed();
int UIGetKey();

// Puts the layer's state back to its values at program load (tests).
void UIResetVideoState();
