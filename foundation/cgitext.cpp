// Device-context layer, text: positions mapped and clamped to the device limit, clip
// rectangles mapped like any world rectangle, character widths converted to world units.
// Character advances handed to ExtTextOutA are device units already and pass unchanged.
#include "cgi-private.h"

#include "win32/gdi_text.h"

using namespace cgi_detail;

namespace {

POINT TextOrigin(const CgiContext* context, int32_t x, int32_t y) {
    const POINT at = ToDevice(context, x, y);
    const int32_t limit = DeviceLimit(context);
    return {ClampTo(at.x, limit), ClampTo(at.y, limit)};
}

} // namespace

int CgiTextOut(CgiContext* context, int32_t x, int32_t y, const char* text, int length) {
    const POINT at = TextOrigin(context, x, y);
    return TextOutA(context->dc, at.x, at.y, text, length);
}

int CgiExtTextOut(CgiContext* context, int32_t x, int32_t y, UINT options, const WorldRect* clip,
                  const char* text, UINT length, const INT* advances) {
    const POINT at = TextOrigin(context, x, y);
    RECT device;
    if (clip) CgiWorldToDeviceRect(context, clip, &device);
    return ExtTextOutA(context->dc, at.x, at.y, options, clip ? &device : nullptr, text, length, advances);
}

namespace {

// Device widths of first..last, as GDI gave them, in world units.
void WidthsToWorld(const CgiContext* context, UINT first, UINT last, INT* widths) {
    const double scale = double(context->worldExt.cx) / double(context->deviceExt.cx);
    if (last < first) return;
    for (uint64_t i = 0; i <= uint64_t(last) - first; ++i)
        widths[i] = RoundDown(scale * widths[i]);
}

} // namespace

int CgiGetCharWidths(CgiContext* context, UINT first, UINT last, INT* widths) {
    const BOOL result = GetCharWidthA(context->dc, first, last, widths);
    if (result) WidthsToWorld(context, first, last, widths);
    return result;
}

int CgiGetCharWidthsW(CgiContext* context, UINT first, UINT last, INT* widths) {
    const BOOL result = GetCharWidth32W(context->dc, first, last, widths);
    if (result) WidthsToWorld(context, first, last, widths);
    return result;
}
