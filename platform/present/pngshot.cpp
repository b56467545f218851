// Screenshots as PNG files (libpng): the virtual screen as it is now, and the presenter's picture
// beside the BMP that $SUITE_SCREENSHOT names, so a viewer of any kind can show it.
#include "pngshot.h"
#include "win32/standin_present.h"

#include "win32/gdi.h"
#include "win32/kernel_save.h"
#include "win32/standin.h"
#include "win32/user.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace standin {

namespace {

// libpng reports a failure by a long jump back here; nothing is read after it but the answer.
bool Encode(png_structp png, png_infop info, std::FILE* file, const uint32_t* pixels, int width, int height,
            png_byte* row) {
    // The first pass returns 0; a libpng error comes back here with another value. The jump skips
    // destructors, so this function holds no object that has one, and the row buffer belongs to
    // the caller.
    if (setjmp(png_jmpbuf(png))) return false;
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        // Widened before multiplying, so a large picture does not overflow int.
        const uint32_t* src = pixels + static_cast<size_t>(y) * width;
        for (int x = 0; x < width; ++x) {
            // 0x00FF8040 becomes the bytes FF 80 40; the top byte is dropped.
            row[3 * x] = static_cast<png_byte>(src[x] >> 16);
            row[3 * x + 1] = static_cast<png_byte>(src[x] >> 8);
            row[3 * x + 2] = static_cast<png_byte>(src[x]);
        }
        png_write_row(png, row);
    }
    png_write_end(png, nullptr);
    return true;
}

} // namespace

bool WritePixelsPng(const uint32_t* pixels, int width, int height, const std::string& hostPath) {
    if (!pixels || width <= 0 || height <= 0) return false;
    // Saved as every file is, so a reader never sees half a picture.
    SaveAside save(hostPath.c_str(), "png");
    std::FILE* file = save.Ready() ? std::fopen(save.TempName(), "wb") : nullptr;
    if (!file) return false;
    // With no handlers given, libpng's own error handler makes the jump that Encode waits for.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    std::vector<png_byte> row(static_cast<size_t>(width) * 3);
    bool ok = png && info && Encode(png, info, file, pixels, width, height, row.data());
    // Reached after success and failure alike; either structure may be missing.
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
    // fclose stands first so that the file is closed even after a failed encode. Its answer
    // matters, since buffered bytes may be written only now and a full disk shows up here.
    ok = std::fclose(file) == 0 && ok;
    return ok && save.Commit();
}

bool WriteScreenPng(const std::string& path) {
    return WriteScreenAreaPng(path, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
}

bool WriteScreenAreaPng(const std::string& path, int left, int top, int width, int height) {
    // An area that leaves the screen is refused, not clipped: at a width of 800, left 700 with
    // width 100 passes and width 101 does not.
    if (width <= 0 || height <= 0 || left < 0 || top < 0 || left + width > GetSystemMetrics(SM_CXSCREEN) ||
        top + height > GetSystemMetrics(SM_CYSCREEN))
        return false;
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = width;
    // A negative height asks for rows top down, the order WritePixelsPng reads.
    bmi.bmiHeader.biHeight = -height;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC mem = dib ? CreateCompatibleDC(nullptr) : nullptr;
    bool ok = mem != nullptr;
    if (ok) {
        HGDIOBJ old = SelectObject(mem, dib);
        HDC screen = GetDC(nullptr);
        ok = BitBlt(mem, 0, 0, width, height, screen, left, top, SRCCOPY) != FALSE;
        ReleaseDC(nullptr, screen);
        // The bitmap must leave the DC before DeleteObject can free it.
        SelectObject(mem, old);
        // `bits` belongs to the DIB, so the file is written before the cleanup below.
        ok = ok && WritePixelsPng(static_cast<const uint32_t*>(bits), width, height, HostPath(path));
    }
    if (mem) DeleteDC(mem);
    if (dib) DeleteObject(dib);
    return ok;
}

std::string PngNameOf(const std::string& bmpPath) {
    size_t dot = bmpPath.rfind('.');
    // A dot counts only after the last separator: "shots.d/one" becomes "shots.d/one.png", not
    // "shots.png".
    size_t slash = bmpPath.find_last_of("/\\");
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        return bmpPath.substr(0, dot) + ".png";
    return bmpPath + ".png";
}

void WriteScreenshotPng(const uint32_t* pixels, int width, int height) {
    // An empty variable counts as unset. The writer's answer is dropped, so a failed picture does
    // not hold up the screen.
    if (const char* shot = std::getenv("SUITE_SCREENSHOT"); shot && *shot)
        WritePixelsPng(pixels, width, height, HostPath(PngNameOf(shot)));
}

} // namespace standin
