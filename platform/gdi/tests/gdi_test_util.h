// Test helpers: memory DCs on DIB sections and pictures of their pixels as text, one character
// per pixel and a line per row, so golden images can be written inline.
#pragma once

#include "win32/gdi.h"

#include <map>
#include <string>

namespace gdi_test {

// A memory DC with a w x h DIB section of `bpp` bits selected, cleared to white.
struct TestDC {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
    void* bits = nullptr;
    int w = 0, h = 0;
    TestDC(int w, int h, int bpp = 32);
    ~TestDC();
    TestDC(const TestDC&) = delete;
    TestDC& operator=(const TestDC&) = delete;
};

// The DC's device pixels [0, w) x [0, h) (clip and mapping set aside): white '.', black '#', and the legend's
// characters for other colours ('?' for colours not in it).
std::string Picture(HDC dc, int w, int h, const std::map<COLORREF, char>& legend = {});
// Joins rows given one per argument line, for golden images written as arrays of strings.
std::string Rows(std::initializer_list<const char*> rows);

} // namespace gdi_test
