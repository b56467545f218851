// Our stand-in for the outside PostScript interpreter: Ghostscript's library renders the part of
// the page inside its bounding box at the device's own resolution, and the pixels the page
// painted are drawn into the caller's front as one image with a one-bit mask, so that what the
// page leaves unpainted stays as it was.
#include "jrxpsi.h"

#include "mapimage.h"
#include "namedimg.h"
#include "raster.h"
#include "udxdev.h"
#include "win32/module_exports.h"
#include "win32/standin.h"
#include "win32/win32.h"

#include <ghostscript/iapi.h>
#include <ghostscript/ierrors.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A side of the rendered box, and the resolutions asked for, stay within these whatever the
// device's zoom: the page is drawn coarser rather than made enormous.
constexpr int kMaxSide = 4096;
constexpr double kMinResolution = 9, kMaxResolution = 1200;
// Only the head of the page is searched for its box.
constexpr size_t kHeadBytes = 4096;
constexpr int kPointsPerInch = 72, kWorldPerInch = 254000;

struct PageBox {
    long left, bottom, right, top; // points
};

// The "%%BoundingBox:" comment at the start of a line in the page's head.
bool ReadBoundingBox(const std::string& path, PageBox* box) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string head(kHeadBytes, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<size_t>(in.gcount()));
    static const char kKey[] = "%%BoundingBox:";
    for (size_t at = 0; at < head.size();) {
        if (head.compare(at, sizeof kKey - 1, kKey) == 0) {
            const std::string line = head.substr(at + sizeof kKey - 1, 80);
            long v[4];
            if (std::sscanf(line.c_str(), "%ld %ld %ld %ld", &v[0], &v[1], &v[2], &v[3]) != 4) return false;
            *box = {v[0], v[1], v[2], v[3]};
            return box->left < box->right && box->bottom < box->top && box->right - box->left < 100000 &&
                   box->top - box->bottom < 100000;
        }
        const size_t end = head.find_first_of("\r\n", at);
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return false;
}

// A point of the page in world units, and back: the page's centre is the origin.
int32_t WorldOf(long points, int32_t pageSide) {
    return static_cast<int32_t>(int64_t(points) * kWorldPerInch / kPointsPerInch - pageSide / 2);
}
double PointsOf(int32_t world, int32_t pageSide) {
    return (double(world) + pageSide / 2) * kPointsPerInch / kWorldPerInch;
}

// Where the rendering goes: the world rectangle it is drawn into, the same in page points, and
// its size in pixels.
struct Placement {
    WorldRect rect;
    double left, bottom, right, top;
    int width, height;
};

// On an upright device the rendering covers whole device pixels, one image pixel each, so that
// nothing is resampled; otherwise it covers the box at about the device's resolution.
Placement Place(UdxFront* front, const PageBox& box, int32_t pageWidth, int32_t pageHeight) {
    Placement p{};
    p.rect = {WorldOf(box.left, pageWidth), WorldOf(box.top, pageHeight), WorldOf(box.right, pageWidth),
              WorldOf(box.bottom, pageHeight)};
    const WorldPoint corners[3] = {
        {p.rect.left, p.rect.bottom}, {p.rect.right, p.rect.bottom}, {p.rect.left, p.rect.top}};
    DevicePoint d[3] = {};
    front->WorldToDevice(3, corners, d);
    const bool upright = d[1].y == d[0].y && d[2].x == d[0].x;
    const int across = std::abs(d[1].x - d[0].x) + 2, up = std::abs(d[2].y - d[0].y) + 2;
    if (upright && across <= kMaxSide && up <= kMaxSide) {
        const DevicePoint pixels[2] = {{std::min(d[0].x, d[1].x) - 1, std::min(d[0].y, d[2].y) - 1},
                                       {std::max(d[0].x, d[1].x) + 1, std::max(d[0].y, d[2].y) + 1}};
        WorldPoint world[2] = {};
        front->DeviceToWorld(2, pixels, world);
        const WorldRect rect{std::min(world[0].x, world[1].x), std::max(world[0].y, world[1].y),
                             std::max(world[0].x, world[1].x), std::min(world[0].y, world[1].y)};
        if (rect.right > rect.left && rect.top > rect.bottom) {
            p.rect = rect;
            p.left = PointsOf(rect.left, pageWidth);
            p.right = PointsOf(rect.right, pageWidth);
            p.bottom = PointsOf(rect.bottom, pageHeight);
            p.top = PointsOf(rect.top, pageHeight);
            p.width = across;
            p.height = up;
            return p;
        }
    }
    p.left = box.left;
    p.right = box.right;
    p.bottom = box.bottom;
    p.top = box.top;
    auto side = [](double pixels, double points) {
        const double inches = points / kPointsPerInch;
        const double resolution = std::clamp(pixels / inches, kMinResolution, kMaxResolution);
        return static_cast<int>(std::clamp(std::ceil(resolution * inches - 1e-6), 1.0, double(kMaxSide)));
    };
    p.width = side(std::hypot(double(d[1].x) - d[0].x, double(d[1].y) - d[0].y), p.right - p.left);
    p.height = side(std::hypot(double(d[2].x) - d[0].x, double(d[2].y) - d[0].y), p.top - p.bottom);
    return p;
}

// What Ghostscript says goes to the debugger output, not to the program's own streams.
int GSDLLCALL NoInput(void*, char*, int) {
    return 0;
}
int GSDLLCALL ToDebugger(void*, const char* text, int length) {
    if (length > 0) OutputDebugStringA(std::string(text, static_cast<size_t>(length)).c_str());
    return length;
}

// "%" in an output file name would be taken for a page-number format.
std::string OutputFileArgument(const std::string& path) {
    std::string out = "-sOutputFile=";
    for (char c : path) {
        out += c;
        if (c == '%') out += '%';
    }
    return out;
}

// Renders the placement's part of the page into an RGBA PNG file; true when the interpreter
// reported no error. The page runs with file access limited to what is named here.
bool Render(const std::string& page, const Placement& at, const std::string& png) {
    char resolution[64], size[64], install[160];
    std::snprintf(resolution, sizeof resolution, "-r%.6fx%.6f",
                  at.width * kPointsPerInch / (at.right - at.left),
                  at.height * kPointsPerInch / (at.top - at.bottom));
    std::snprintf(size, sizeof size, "-g%dx%d", at.width, at.height);
    std::snprintf(install, sizeof install, "<< /Install { %.6f %.6f translate } >> setpagedevice", -at.left,
                  -at.bottom);
    const std::string output = OutputFileArgument(png);
    std::vector<const char*> args = {"jrxpsi60",
                                     "-dSAFER",
                                     "-dBATCH",
                                     "-dNOPAUSE",
                                     "-dQUIET",
                                     "-dFIXEDMEDIA",
                                     "-sDEVICE=pngalpha",
                                     "-dGraphicsAlphaBits=1",
                                     "-dTextAlphaBits=1",
                                     resolution,
                                     size,
                                     output.c_str(),
                                     "-c",
                                     install,
                                     "-f",
                                     page.c_str()};
    void* instance = nullptr;
    if (gsapi_new_instance(&instance, nullptr) < 0) return false;
    gsapi_set_stdio(instance, NoInput, ToDebugger, ToDebugger);
    gsapi_set_arg_encoding(instance, GS_ARG_ENCODING_UTF8);
    int code = gsapi_init_with_args(instance, static_cast<int>(args.size()), const_cast<char**>(args.data()));
    const int exitCode = gsapi_exit(instance);
    gsapi_delete_instance(instance);
    if (code == gs_error_Quit) code = 0;
    return code == 0 && exitCode == 0;
}

struct PngPixels {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba; // top row first
};

bool ReadPng(const std::string& path, PngPixels* out) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGBA;
    if (image.width == 0 || image.height == 0 || image.width > kMaxSide || image.height > kMaxSide) {
        png_image_free(&image);
        return false;
    }
    out->width = static_cast<int>(image.width);
    out->height = static_cast<int>(image.height);
    out->rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out->rgba.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    return true;
}

struct ImageRelease {
    void operator()(NamedImage* image) const { NamedImageRelease(image); }
};
typedef std::unique_ptr<NamedImage, ImageRelease> ImagePtr;

// The painted pixels as a 24-bit image with a mask of what was painted; `painted` counts them.
ImagePtr ImageOf(const PngPixels& png, int* painted) {
    *painted = 0;
    ImagePtr image(NamedImageCreate(RIMG_RGB24, nullptr, png.width, png.height, 0, 0));
    ImagePtr mask(NamedImageCreate(RIMG_BITS1, nullptr, png.width, png.height, 0, 0));
    if (!image || !mask) return nullptr;
    RasterImage* colours = image->first->image->image;
    RasterImage* bits = mask->first->image->image;
    RasterImageFill(bits, 0);
    for (int row = 0; row < png.height; ++row) {
        // PNG rows run from the top; raster rows from the bottom.
        const uint8_t* from = png.rgba.data() + size_t(row) * size_t(png.width) * 4;
        uint8_t* to = RasterImagePixelAddress(colours, 0, png.height - 1 - row);
        uint8_t* set = RasterImagePixelAddress(bits, 0, png.height - 1 - row);
        for (int x = 0; x < png.width; ++x, from += 4, to += 3) {
            to[0] = from[2];
            to[1] = from[1];
            to[2] = from[0];
            if (from[3] >= 128) {
                set[x >> 3] = static_cast<uint8_t>(set[x >> 3] | (0x80 >> (x & 7)));
                ++*painted;
            }
        }
    }
    const bool whole = *painted == png.width * png.height;
    if (whole ? !NamedImageRebuildLevels(image.get()) : !NamedImageSetMask(image.get(), mask.get()))
        return nullptr;
    return image;
}

int Import(TKGImportBlock* block) {
    if (!block || !block->device || !block->file || !*block->file || block->pageWidth <= 0 ||
        block->pageHeight <= 0)
        return kTKGBadBlock;
    const std::string page = standin::HostPath(block->file);
    PageBox box{};
    if (!ReadBoundingBox(page, &box)) return kTKGNoPage;
    const Placement at = Place(block->device, box, block->pageWidth, block->pageHeight);

    // The rendering goes beside the page, under a name of its own.
    std::string png = page + "-XXXXXX";
    const int fd = ::mkstemp(png.data());
    if (fd < 0) return kTKGInterpreter;
    ::close(fd);
    PngPixels pixels;
    const bool rendered = Render(page, at, png);
    const bool read = rendered && ReadPng(png, &pixels);
    ::unlink(png.c_str());
    if (!rendered) return kTKGInterpreter;
    if (!read || pixels.width != at.width || pixels.height != at.height) return kTKGNoImage;

    // This module's own copy of the raster library keeps its own shared tables.
    RasterLibAcquire();
    int painted = 0;
    ImagePtr image = ImageOf(pixels, &painted);
    int result = image ? kTKGDone : kTKGNoImage;
    if (image && painted > 0 &&
        block->device->DrawImage(nullptr, image.get(), 3, &at.rect, nullptr, &at.rect, 0, 0) != kUdxOk)
        result = kTKGDeviceRefused;
    image.reset();
    RasterLibRelease();
    return result;
}

// Ghostscript and this module's own copies of the engine's libraries keep state for the life of
// the process, so once loaded the module stays: freeing it must not drop that state.
BOOL ModuleEntry(HINSTANCE, DWORD reason, LPVOID) {
    Dl_info info{};
    if (reason == DLL_PROCESS_ATTACH && ::dladdr(reinterpret_cast<void*>(&ModuleEntry), &info) &&
        info.dli_fname)
        ::dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    return TRUE;
}

} // namespace

extern "C" int TKGImportPostScript(TKGImportBlock* block) {
    return Import(block);
}

SUITE_EXPORTS_BEGIN
SUITE_EXPORT_ENTRY(TKGImportPostScript, 0)
SUITE_EXPORTS_END
SUITE_MODULE_ENTRY(ModuleEntry)
