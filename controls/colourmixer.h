// The colour control's mixer grid (display kind 13), blended between four corner colours, and
// its messages 2050-2063; the holders of kinds 12 and 14 need nothing beyond the control.
#pragma once

#include "colourctl.h"

// The mixer's rows (and columns) by size index 0-10; 0 for an index outside the table.
int MixerTableRows(int sizeIndex);

void MixerInitDefaults(ColorCtrlState* s);
// 1, or 0 when the cells cannot be allocated.
int MixerRecompute(ColorCtrlState* s);
void MixerDraw(ColorCtrlState* s, HDC dc);
int MixerHitTest(const ColorCtrlState* s, int x, int y);
void MixerSelect(ColorCtrlState* s, int index);
void MixerPress(ColorCtrlState* s, POINT p, int keys);
LRESULT MixerMessage(ColorCtrlState* s, UINT msg, WPARAM wParam, LPARAM lParam);
