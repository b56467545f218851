// The splash window shown while the program starts, the document class and the view window
// frame of both document templates.
#include "splash.h"
#include "viewbase.h"

#include "win32/win32.h"

#include <vector>

namespace {

// One block per splash window, its pointer in the window's extra bytes.
struct SplashState {
    HINSTANCE instance = nullptr;
    uint16_t bitmapId = 0;
    HDC memory = nullptr;
    HBITMAP bitmap = nullptr;
    // Created from the resource in WM_USER and owned by this block. WM_DESTROY deletes it after
    // the window's context has been given the earlier palette back.
    HPALETTE palette = nullptr;
    // Borrowed: it is what SelectPalette returned for the window's context, kept only to be
    // selected back at the end.
    HPALETTE previousPalette = nullptr;
    RECT client{};
    int width = 0, height = 0;
};

// Null before WM_CREATE has stored the block and again after WM_DESTROY has cleared it, since a
// window's extra bytes start as zero. Callers test the result for that reason.
SplashState* StateOf(HWND hwnd) {
    return reinterpret_cast<SplashState*>(GetWindowLongPtrA(hwnd, 0));
}

// The count comes from the depth alone: 4 bits give 16 entries and 8 bits give 256, while 24 bits
// give 0, meaning that no table lies between header and pixels. The DIB is therefore expected to
// carry its full table.
int ColourTableSize(const BITMAPINFOHEADER* dib) {
    int bits = dib->biPlanes * dib->biBitCount;
    return bits <= 15 ? 1 << bits : 0;
}

} // namespace

ATOM RegisterStartupClass(HINSTANCE instance) {
    WNDCLASSA wc{};
    wc.style = CS_BYTEALIGNWINDOW | CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = StartupWndProc;
    // Room for the one SplashState pointer, which is stored at offset 0.
    wc.cbWndExtra = sizeof(void*);
    wc.hInstance = instance;
    wc.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    // A system colour used as a class brush is passed as its index plus one, so that colour 0 can
    // be told from no brush at all.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(0 + 1));
    wc.lpszClassName = "StartupClass";
    return RegisterClassA(&wc);
}

// The caller owns the palette returned and deletes it with DeleteObject.
HPALETTE CreateDibPalette(const BITMAPINFOHEADER* dib) {
    int entries = ColourTableSize(dib);
    int count = entries ? entries : kFixedPaletteSize;
    // LOGPALETTE already contains one entry, so the block is one entry larger than needed.
    std::vector<uint8_t> block(sizeof(LOGPALETTE) + count * sizeof(PALETTEENTRY));
    auto* palette = reinterpret_cast<LOGPALETTE*>(block.data());
    palette->palVersion = 0x300;
    palette->palNumEntries = static_cast<WORD>(count);
    if (entries) {
        // The table starts right after the header, whose own biSize gives the offset. RGBQUAD
        // stores blue first and PALETTEENTRY red first, so the components are copied by name and
        // not as a block.
        const auto* table =
            reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const uint8_t*>(dib) + dib->biSize);
        for (int i = 0; i < entries; ++i)
            palette->palPalEntry[i] = PALETTEENTRY{table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue, 0};
    } else {
        // Six reds by seven greens by four blues fill exactly the 168 entries, with blue stepping
        // fastest. The divisions round down: red runs 0, 42, 85, 128, 170, 213, green ends at 219
        // and blue at 192. A change to one of these loops must be matched in kFixedPaletteSize,
        // which sized the block.
        int n = 0;
        for (int j = 0; j < 6; ++j)
            for (int i = 0; i < 7; ++i)
                for (int k = 0; k < 4; ++k)
                    palette->palPalEntry[n++] =
                        PALETTEENTRY{static_cast<BYTE>(j * 256 / 6), static_cast<BYTE>(i * 256 / 7),
                                     static_cast<BYTE>(k * 64), 0};
    }
    return CreatePalette(palette);
}

// Converts the pixels to a device bitmap, which the caller owns. Null comes back when there is no
// screen context or the palette cannot be selected into it.
HBITMAP CreateDibBitmap(const BITMAPINFOHEADER* dib, HPALETTE palette) {
    HDC screen = GetDC(nullptr);
    if (!screen) return nullptr;
    HPALETTE old = SelectPalette(screen, palette, FALSE);
    if (!old) {
        ReleaseDC(nullptr, screen);
        return nullptr;
    }
    // The palette has to be realized before CreateDIBitmap, which matches the DIB's colours
    // against those the context has at that moment.
    RealizePalette(screen);
    // The pixels follow header and table: with a 40-byte header and 8 bits per pixel they start at
    // 40 + 256 * 4 = 1064.
    const uint8_t* bits = reinterpret_cast<const uint8_t*>(dib) + dib->biSize + ColourTableSize(dib) * 4;
    HBITMAP bitmap =
        CreateDIBitmap(screen, dib, CBM_INIT, bits, reinterpret_cast<const BITMAPINFO*>(dib), DIB_RGB_COLORS);
    // The caller's palette must not stay selected in the screen context, or it could not be
    // deleted later.
    SelectPalette(screen, old, FALSE);
    ReleaseDC(nullptr, screen);
    return bitmap;
}

// Works in the order WM_CREATE, WM_USER, WM_PAINT, WM_DESTROY. The creator sends WM_USER with the
// bitmap's resource id in wParam and the module that holds it in lParam; until then the window has
// no picture and no final size.
LRESULT CALLBACK StartupWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE: {
        auto* state = new SplashState;
        SetWindowLongPtrA(hwnd, 0, reinterpret_cast<LONG_PTR>(state));
        // This replaces the whole style, not just one bit. The frame is recalculated only when
        // WM_USER calls SetWindowPos with SWP_FRAMECHANGED.
        SetWindowLongA(hwnd, GWL_STYLE, WS_BORDER);
        HDC dc = GetDC(hwnd);
        state->memory = CreateCompatibleDC(dc);
        ReleaseDC(hwnd, dc);
        return 0;
    }
    case WM_USER: {
        SplashState* state = StateOf(hwnd);
        if (!state) return 0;
        state->bitmapId = static_cast<uint16_t>(wParam);
        state->instance = reinterpret_cast<HINSTANCE>(lParam);
        HRSRC found = FindResourceA(state->instance, MAKEINTRESOURCEA(state->bitmapId), RT_BITMAP);
        // Without the resource the window keeps its size and has no bitmap, and WM_PAINT then
        // draws nothing.
        if (!found) return 0;
        auto* dib = static_cast<const BITMAPINFOHEADER*>(LockResource(LoadResource(state->instance, found)));
        if (!dib) return 0;
        state->palette = CreateDibPalette(dib);
        if (state->palette) state->bitmap = CreateDibBitmap(dib, state->palette);
        HDC dc = GetDC(hwnd);
        state->previousPalette = SelectPalette(dc, state->palette, TRUE);
        RealizePalette(dc);
        ReleaseDC(hwnd, dc);
        state->width = dib->biWidth;
        // A negative height marks a DIB stored top row first, so -200 is still 200 rows high.
        state->height = dib->biHeight < 0 ? -dib->biHeight : dib->biHeight;
        RECT r{0, 0, state->width, state->height};
        AdjustWindowRect(&r, WS_BORDER, FALSE);
        int w = r.right - r.left, h = r.bottom - r.top;
        SetWindowPos(hwnd, HWND_TOPMOST, (GetSystemMetrics(SM_CXSCREEN) - w) / 2,
                     (GetSystemMetrics(SM_CYSCREEN) - h) / 2, w, h, SWP_FRAMECHANGED);
        GetClientRect(hwnd, &state->client);
        // The client area is the bitmap's, whatever frame the window was given.
        int dw = state->width - state->client.right, dh = state->height - state->client.bottom;
        // If a 300 pixel wide bitmap got a client area of only 296, dw is 4: the window grows by 4
        // and its left edge moves by 2 to stay centred.
        if (dw || dh) {
            SetWindowPos(hwnd, nullptr, (GetSystemMetrics(SM_CXSCREEN) - w - dw) / 2,
                         (GetSystemMetrics(SM_CYSCREEN) - h - dh) / 2, w + dw, h + dh, SWP_NOZORDER);
            GetClientRect(hwnd, &state->client);
        }
        return 0;
    }
    // BeginPaint and EndPaint run even with nothing to draw, because they validate the window;
    // otherwise WM_PAINT would keep coming.
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        SplashState* state = StateOf(hwnd);
        if (state && state->memory && state->bitmap) {
            HGDIOBJ oldBitmap = SelectObject(state->memory, state->bitmap);
            HPALETTE oldMemory = SelectPalette(state->memory, state->palette, FALSE);
            HPALETTE oldWindow = SelectPalette(dc, state->palette, FALSE);
            RealizePalette(dc);
            BitBlt(dc, 0, 0, state->width, state->height, state->memory, 0, 0, SRCCOPY);
            SelectPalette(dc, oldWindow, FALSE);
            SelectPalette(state->memory, oldMemory, FALSE);
            // The bitmap is taken out of the memory context after each paint, which is what lets
            // WM_DESTROY delete it before that context.
            SelectObject(state->memory, oldBitmap);
        }
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_DESTROY: {
        SplashState* state = StateOf(hwnd);
        if (!state) return 0;
        if (state->palette) {
            HDC dc = GetDC(hwnd);
            if (state->previousPalette) SelectPalette(dc, state->previousPalette, TRUE);
            RealizePalette(dc);
            ReleaseDC(hwnd, dc);
            DeleteObject(state->palette);
        }
        if (state->bitmap) DeleteObject(state->bitmap);
        if (state->memory) DeleteDC(state->memory);
        // The pointer is cleared before the block goes, so a later message finds null and not
        // freed memory.
        SetWindowLongPtrA(hwnd, 0, 0);
        delete state;
        return 0;
    }
    default:
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

// --- document and view window frame ---------------------------------------------------------------

IMPLEMENT_DYNCREATE(QvxCDocument, CDocument)

BOOL QvxCDocument::OnNewDocument() {
    return CDocument::OnNewDocument() ? 1 : 0;
}

IMPLEMENT_DYNCREATE(QvxCMDIChildWnd, CMDIChildWnd)

BEGIN_MESSAGE_MAP(QvxCMDIChildWnd, CMDIChildWnd)
ON_WM_CLOSE()
ON_WM_SIZE()
END_MESSAGE_MAP()

void QvxCMDIChildWnd::OnClose() {
    auto* view = dynamic_cast<QvxCView*>(GetActiveView());
    // Returning without destroying the window is what refuses the close. A view of another class
    // fails the cast, is not asked, and the window closes.
    if (view && !view->CanCloseView()) return;
    MDIDestroy();
}

void QvxCMDIChildWnd::OnSize(UINT nType, int cx, int cy) {
    CMDIChildWnd::OnSize(nType, cx, cy);
    // A size message can arrive while the frame is being created and no view is active yet.
    // Otherwise the view is stretched over the whole client area.
    if (CView* view = GetActiveView()) {
        CRect client;
        GetClientRect(&client);
        view->SetWindowPos(nullptr, 0, 0, client.Width(), client.Height(),
                           SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
    }
}
