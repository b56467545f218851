// Start and stop of the output engine: the services it stands on, the PostScript pattern
// brush, the two configuration switches, the screen palette and the five work buffers that the
// renderers and the flattener share. Process-wide and counted.
#include "udxdev.h"

#include "clrinks.h"
#include "config.h"
#include "fontmgr.h"
#include "loadstr.h"
#include "fountain.h"
#include "namedimg.h"
#include "rdlutils.h"
#include "walctl.h"
#include "win32/win32.h"

namespace {

constexpr int kPostScriptPatternBitmap = 12300;

// One per process. While `users` is 0, the brush, palette and buffers are null; the two switches
// hold their defaults until a start reads the configuration, and a stop does not reset them.
struct Engine {
    int users = 0;
    HBRUSH postScriptBrush = nullptr;
    int fontRasterizer = 1;
    int clippingForFills = 3;
    HPALETTE screenPalette = nullptr;
    MemHandle buffers[5] = {};
    void* addresses[5] = {};
};

Engine g_engine;
// Counted apart from `g_engine.users`: however often UdxInit is called, it holds a single use of
// the engine.
int g_initUsers = 0;

// Copes with a partly filled table, as after a failed allocation, and clears each slot so that a
// second call finds nothing to free.
void FreeBuffers() {
    for (int i = 0; i < 5; ++i) {
        if (g_engine.buffers[i]) {
            MemUnlock(g_engine.buffers[i]);
            MemFree(g_engine.buffers[i]);
        }
        g_engine.buffers[i] = 0;
        g_engine.addresses[i] = nullptr;
    }
}

void ReleaseOwnState() {
    if (g_engine.screenPalette) DeleteObject(g_engine.screenPalette);
    g_engine.screenPalette = nullptr;
    FreeBuffers();
    if (g_engine.postScriptBrush) DeleteObject(g_engine.postScriptBrush);
    g_engine.postScriptBrush = nullptr;
}

// The pattern brush keeps its own copy of the bitmap, so the bitmap can be deleted at once.
HBRUSH MakePostScriptBrush() {
    HBITMAP bitmap = LoadBitmapA(LibResourceModule, MAKEINTRESOURCEA(kPostScriptPatternBitmap));
    if (!bitmap) return nullptr;
    HBRUSH brush = CreatePatternBrush(bitmap);
    DeleteObject(bitmap);
    return brush;
}

} // namespace

// Returns 0 for a device without a palette or with fewer than 32 entries. A 256-entry device needs
// 4 * 256 + 8 = 1032 bytes, well under the 64000 limit, and keeps its size.
int GdiPaletteSize(HDC dc) {
    if (!(GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE)) return 0;
    int size = GetDeviceCaps(dc, SIZEPALETTE);
    if (4 * size + 8 > 64000) size = 16000;
    return size < 32 ? 0 : size;
}

// Kind 1 asks for no palette, kind 2 copies the caller's, and any other builds a colour cube sized
// to the device. Null is therefore also a normal answer. The caller deletes the result.
HPALETTE GdiCreatePalette(HDC dc, int kind, const LOGPALETTE* palette) {
    if (kind == 1) return nullptr;
    if (kind == 2) return palette ? CreatePalette(palette) : nullptr;
    const int size = GdiPaletteSize(dc);
    return size ? UtilCreateCubePalette(size) : nullptr;
}

int UdxEngineInit() {
    if (g_engine.users > 0) {
        ++g_engine.users;
        return 1;
    }
    for (MemHandle& handle : g_engine.buffers)
        handle = 0;
    // Each service started is stopped again, in the reverse order, when a later step fails.
    enum Started { kNone, kMem, kInks, kClip, kImages, kFonts } started = kNone;
    // If FMOpen fails, `started` is still kImages: images, clipping, inks and memory are undone,
    // but FMClose is not called.
    auto fail = [&started]() {
        ReleaseOwnState();
        if (started >= kImages) ImageListDestroy();
        if (started >= kFonts) FMClose();
        if (started >= kClip) ClipTerm();
        if (started >= kInks) InkTableRelease();
        if (started >= kMem) MemTerm();
        return 0;
    };
    if (!MemInit()) return fail();
    started = kMem;
    if (!InkTableLoad()) return fail();
    started = kInks;
    if (!ClipInit()) return fail();
    started = kClip;
    if (!ImageListCreate()) return fail();
    started = kImages;
    if (!FMOpen()) return fail();
    started = kFonts;
    if (!(g_engine.postScriptBrush = MakePostScriptBrush())) return fail();
    g_engine.fontRasterizer = ConfigGetFontRasterizer();
    g_engine.clippingForFills = ConfigGetClippingForFills();
    HDC screen = GetDC(nullptr);
    // Not checked, since a screen without a palette gives null here.
    g_engine.screenPalette = GdiCreatePalette(screen, 0, nullptr);
    ReleaseDC(nullptr, screen);
    for (int i = 0; i < 5; ++i) {
        if (!MemAllocLock(&g_engine.buffers[i], &g_engine.addresses[i], kUdxWorkBufferSizes[i]))
            return fail();
    }
    // Set only once everything is up, so a failed start leaves 0 and the next call begins afresh.
    g_engine.users = 1;
    return 1;
}

int UdxEngineTerm() {
    if (g_engine.users <= 0) return 1;
    if (--g_engine.users > 0) return 1;
    // Must precede MemTerm, because the work buffers go back through MemFree.
    ReleaseOwnState();
    ImageListDestroy();
    FMClose();
    ClipTerm();
    InkTableRelease();
    MemTerm();
    return 1;
}

int UdxInit() {
    if (g_initUsers++ == 0) {
        UdxEngineInit();
        ClipInit();
    }
    return 1;
}

int UdxTerm() {
    if (g_initUsers <= 0) return 1;
    if (--g_initUsers == 0) {
        // Gives up only UdxInit's own use; the engine stays up while direct callers of
        // UdxEngineInit still hold it.
        UdxEngineTerm();
        ClipTerm();
    }
    return 1;
}

// The block remains the engine's and is valid until the last stop. Null for an index outside 0 to
// 4 or while the engine is not running.
void* UdxGetWorkBuffer(int which) {
    return which >= 0 && which < 5 ? g_engine.addresses[which] : nullptr;
}
HBRUSH UdxGetPostScriptBrush() {
    return g_engine.postScriptBrush;
}
int UdxGetFontRasterizer() {
    return g_engine.fontRasterizer;
}
int UdxGetClippingForFills() {
    return g_engine.clippingForFills;
}
HPALETTE UdxGetScreenPalette() {
    return g_engine.screenPalette;
}
int UdxEngineUsers() {
    return g_engine.users;
}
