// Cursors: the standard cursors, cursors from resources and from masks, the current cursor and
// the display counter. The display shows the current cursor; tests read it.
#include "icons.h"
#include "wnd.h"

#include "detail/user_events.h"
#include "win32/standin_user.h"

#include <cstring>
#include <map>

namespace standin::user {
namespace {

HCURSOR g_current = nullptr;
int g_showCount = 0;

void Changed() {
    if (GetDisplayHooks().cursorChanged) GetDisplayHooks().cursorChanged();
}

bool StandardCursorNumber(unsigned id) {
    return (id >= 32512 && id <= 32516) || (id >= 32640 && id <= 32651);
}

// Each standard cursor is made on first use and then kept, so equal numbers give equal handles.
// The shared flag makes DestroyCursor leave it alone, which keeps the handles in the map valid.
HCURSOR Standard(unsigned id) {
    static std::map<unsigned, HCURSOR> cursors;
    auto it = cursors.find(id);
    if (it != cursors.end()) return it->second;
    auto c = std::make_unique<IconObject>();
    c->isIcon = false;
    c->standardId = id;
    c->shared = true;
    c->width = c->height = 32;
    HCURSOR h = NewIcon(std::move(c));
    cursors[id] = h;
    return h;
}

// A width of 17 takes 4 bytes a row in and 3 out; a width of 8 takes 2 in and 1 out. The caller's
// buffer must hold height rows of the padded size.
std::vector<uint8_t> ToByteRows(const void* bits, int width, int height) {
    // Rows padded to 16 bits in, whole bytes out.
    int in = ((width + 15) / 16) * 2, out = (width + 7) / 8;
    std::vector<uint8_t> rows(static_cast<size_t>(out * height));
    const uint8_t* p = static_cast<const uint8_t*>(bits);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < out; ++x)
            rows[static_cast<size_t>(y * out + x)] = p[y * in + x];
    return rows;
}

} // namespace
} // namespace standin::user

namespace standin {
unsigned StandardCursorId(HCURSOR cursor) {
    user::IconObject* c = user::IconFrom(cursor);
    return c ? c->standardId : 0;
}
bool CursorShown() {
    // The counter starts at 0, which is shown. Two hides bring it to -2, so two shows are needed
    // before the cursor is visible again.
    return user::g_showCount >= 0;
}
bool CursorPicture(HCURSOR cursor, CursorImage& out) {
    user::IconObject* c = user::IconFrom(cursor);
    // Standard cursors get a number and no mask bytes, so they have no picture here and out is
    // left as it was.
    if (!c || c->andBits.empty()) return false;
    out.width = c->width;
    out.height = c->height;
    out.hotX = c->hotspot.x;
    out.hotY = c->hotspot.y;
    out.andBits = c->andBits;
    out.xorBits = c->xorBits;
    return true;
}
} // namespace standin

using namespace standin;
using namespace standin::user;

HCURSOR LoadCursorA(HINSTANCE hInstance, LPCSTR lpCursorName) {
    // Without a module a number can only mean a standard cursor; a number outside those ranges
    // fails instead of being looked up as a resource.
    if (!hInstance && IS_INTRESOURCE(lpCursorName)) {
        unsigned id = static_cast<unsigned>(reinterpret_cast<uintptr_t>(lpCursorName));
        if (StandardCursorNumber(id)) return Standard(id);
        return nullptr;
    }
    return LoadGroupPicture(hInstance, lpCursorName, false, 32, 32);
}

HCURSOR SetCursor(HCURSOR hCursor) {
    HCURSOR previous = g_current;
    g_current = hCursor;
    // Setting the same cursor again, as happens on mouse moves, does not reach the display.
    if (previous != hCursor) Changed();
    return previous;
}

HCURSOR GetCursor() {
    return g_current;
}

BOOL DestroyCursor(HCURSOR hCursor) {
    IconObject* c = IconFrom(hCursor);
    if (!c) return FALSE;
    // Destroying a shared cursor counts as done but changes nothing.
    if (c->shared) return TRUE;
    // Cleared before the handle dies, so GetCursor cannot return a dead handle.
    if (g_current == hCursor) g_current = nullptr;
    HandleDestroy(HandleValue(hCursor));
    return TRUE;
}

HCURSOR CreateCursor(HINSTANCE, int xHotSpot, int yHotSpot, int nWidth, int nHeight, const void* pvANDPlane,
                     const void* pvXORPlane) {
    if (nWidth <= 0 || nHeight <= 0 || !pvANDPlane || !pvXORPlane) return nullptr;
    auto c = std::make_unique<IconObject>();
    c->isIcon = false;
    c->width = nWidth;
    c->height = nHeight;
    c->hotspot = POINT{xHotSpot, yHotSpot};
    c->andBits = ToByteRows(pvANDPlane, nWidth, nHeight);
    c->xorBits = ToByteRows(pvXORPlane, nWidth, nHeight);
    // The mask bitmap: AND rows above XOR rows, 16-bit padded as CreateBitmap wants them.
    int stride = ((nWidth + 15) / 16) * 2;
    // For 32 by 32 the stride is 4, each plane takes 128 bytes, and the 256 bytes together make a
    // bitmap 32 wide and 64 high.
    std::vector<uint8_t> both(static_cast<size_t>(stride * nHeight * 2));
    std::memcpy(both.data(), pvANDPlane, static_cast<size_t>(stride * nHeight));
    std::memcpy(both.data() + stride * nHeight, pvXORPlane, static_cast<size_t>(stride * nHeight));
    c->mask = CreateBitmap(nWidth, nHeight * 2, 1, 1, both.data());
    return NewIcon(std::move(c));
}

HCURSOR CopyCursor(HCURSOR hCursor) {
    return CopyIcon(hCursor);
}

int ShowCursor(BOOL bShow) {
    g_showCount += bShow ? 1 : -1;
    Changed();
    return g_showCount;
}
