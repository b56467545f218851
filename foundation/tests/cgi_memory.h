// A memory context of the device-context layer on a white bitmap of the screen's format, for the
// tests of the layer and of those that draw through it.
#pragma once

#include "cgi.h"

#include "win32/win32.h"

namespace cgi_test {

// A memory context with a white w x h bitmap compatible with the screen selected.
class MemoryContext {
  public:
    MemoryContext(int w, int h) : w_(w), h_(h) {
        context = CgiCreateCompatibleContext(nullptr);
        HDC screen = GetDC(nullptr);
        bitmap_ = CreateCompatibleBitmap(screen, w, h);
        ReleaseDC(nullptr, screen);
        old_ = SelectObject(context->dc, bitmap_);
        PatBlt(context->dc, 0, 0, w, h, WHITENESS);
    }
    ~MemoryContext() {
        SelectObject(context->dc, old_);
        DeleteObject(bitmap_);
        CgiDeleteContext(context);
    }
    MemoryContext(const MemoryContext&) = delete;
    MemoryContext& operator=(const MemoryContext&) = delete;
    // How many pixels are not white.
    int DarkPixels() const {
        int n = 0;
        for (int y = 0; y < h_; y++)
            for (int x = 0; x < w_; x++)
                n += GetPixel(context->dc, x, y) != RGB(255, 255, 255);
        return n;
    }
    CgiContext* context = nullptr;

  private:
    int w_, h_;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ old_ = nullptr;
};

} // namespace cgi_test
