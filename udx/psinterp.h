// PostScript fills through the outside PostScript interpreter: the page written for a fill and
// the interpreter module that draws it into a device front.
#pragma once

#include "psfill.h"
#include "tempfile.h"
#include "udxfill.h"

#include <string>

class UdxFront;

// A world coordinate in the points of a letter page centred on the origin.
int32_t PsPointX(int32_t x);
int32_t PsPointY(int32_t y);
// The values written: a "Line width" of 2 or more is raised by 8.
void PsFillAdjustParams(const FillPostScript* fill, int16_t values[kPsFillMaxParams]);
// The page of the fill over the shape's bounds.
std::string PsFillPageText(const FillPostScript* fill, const WorldRect* bounds);
// The page into a new temporary stream: 1, or 0 when none can be made.
int PsFillWriteFile(const FillPostScript* fill, const WorldRect* bounds, TempStreamId* id);
// 1 when the interpreter drew the page; a missing module is reported in a warning box.
int PsFillRunInterpreter(UdxFront* front, TempStreamId id);
int PsFillRender(UdxFront* front, const FillPostScript* fill, const WorldRect* bounds);
