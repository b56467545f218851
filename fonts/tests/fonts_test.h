// Test fixture of the font manager: the test string library as the resource module, boxes
// answered OK, and the font service opened on the screen for each test.
#pragma once

#include "fontmgr-private.h"
#include "loadstr.h"

#include "win32/win32.h"
#include "win32/standin.h"
#include "win32/standin_user.h"

#include <gtest/gtest.h>
#include <string>

class FontsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!LibResourceModule) {
            LibResourceModule = LoadLibraryA("FMSTRINGS.DLL");
            ASSERT_NE(LibResourceModule, nullptr);
        }
        standin::SetBoxResponder([](const standin::ShownBox&) { return IDOK; });
        ASSERT_EQ(FMOpen(), 1);
    }
    void TearDown() override {
        FMClose();
        standin::SetBoxResponder(nullptr);
    }
    static int IndexOf(const char* face) {
        FontInfo info;
        int notFound = 1;
        FMFindFont(face, &info, &notFound);
        return notFound ? -1 : info.index;
    }
};

// A memory context on a white bitmap of the screen's format.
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
