// Test doubles of the output engine's tests: a client of the callback device that writes every
// call it gets into a log and answers as told, filter layers that stand for the emulation
// layers later modules make, and their makers.
#pragma once

#include "udx2cb.h"
#include "udxdev.h"
#include "udxdib.h"
#include "udxgdi.h"
#include "raster.h"
#include "win32/gdi_journal.h"

#include <gtest/gtest.h>
#include <map>
#include <string>
#include <functional>
#include <vector>

// The client behind a callback device: the log of calls, the capability answers (1 unless set)
// and the status answered by PolyCurve.
struct Recorder {
    std::vector<std::string> log;
    std::map<int, int> capabilities;
    int polyCurveAnswer = 0;
    bool logQueries = false;
    std::vector<std::vector<POINT>> paths;
    std::vector<std::vector<PathNodeType>> pathTypes;
    UdxClientCallbacks table{};

    Recorder();
    // The table with only the named slots filled (the log still records them).
    UdxClientCallbacks* Table() { return &table; }
    std::string Joined() const;
};

// A layer that stands for an emulation filter: forwards everything, counts its destructions,
// answers GetTintFilter or GetTransformFilter with itself when it is of that kind, and is not
// copied by CloneOnto.
class TestFilter : public UdxDevice {
  public:
    enum Kind { kTint, kTransform, kClipStack, kComplex, kContainer, kRecord, kReplay };
    TestFilter(Kind kind, int miter = 0) : kind(kind), miter(miter) {}
    ~TestFilter() override { ++destroyed[kind]; }
    UdxDevice* CloneOnto(UdxDevice* driver) override { return next ? next->CloneOnto(driver) : driver; }
    UdxDevice* GetTintFilter() override { return kind == kTint ? this : UdxDevice::GetTintFilter(); }
    UdxDevice* GetTransformFilter() override {
        return kind == kTransform ? this : UdxDevice::GetTransformFilter();
    }
    int QueryCapability(int code, const void* argument) override;
    int PolyCurve(const UdxStyle* style, int count, const WorldPoint* points, const PathNodeType* types,
                  const WorldRect* bounds, WorldRect* extent) override;

    Kind kind;
    int miter;
    int recorded = 0; // PolyCurves seen by a record filter
    static std::map<int, int> destroyed;
};

// Makers of TestFilters for every layer the front and the factory insert, to hand to
// UdxCreateDevice; `failing` makes every maker answer null (a layer that cannot be had).
const UdxLayerMakers* TestMakers(bool failing = false);
// The kinds of the layers under a front, top first, by name.
std::vector<std::string> StackOf(UdxFront* front);

// The configuration the engine starts on in the tests (the product's main INI file with a data
// folder and the given further lines of its [Config] section) and the resource library.
void SeedEngineConfig(const std::string& configLines = "");

// Style records of the GDI tests: a uniform fill, a two-stop fountain, a solid round pen of a
// width in world units, and an arrowhead block: a closed triangle along +x with its tip at the
// origin, `size` long (its setback at a pen width of 127000) and `halfWidth` to each side.
UdxFill UniformFill(int r, int g, int b);
UdxFill FountainFill(int type, int steps, int angle, COLORREF start, COLORREF end);
UdxOutline SolidPen(int32_t width, int r, int g, int b);
MemHandle ArrowBlock(int32_t size, int32_t halfWidth);
// The font manager's index of the named face; a face not found is reported.
int TestFontIndex(const char* name);
// World y up at `unit` world units a pixel on a context `height` pixels high, and the descriptor
// a screen creator would fill for it.
void MapWorldUp(CgiContext* context, int unit, int height);
UdxGdiDesc ScreenDescriptor(CgiContext* context);
// The screen's pixels of a rectangle as RGB bytes, and such pixels compared with a reference
// PNG of that size, every pixel (with $SUITE_UPDATE_GOLDEN set, the PNG is written instead).
std::vector<uint8_t> ScreenRgb(int left, int top, int width, int height);
void ExpectGoldenPng(const std::string& path, const std::vector<uint8_t>& rgb, int width, int height);
// A window at (left, top) of a 320 x 240 screen of `bits` per pixel, with the engine started
// again for that screen (it makes its screen palette for the screen it starts on): its context
// showing the screen palette, cleared white and mapped world y up at `unit`, or null (a failure
// reported). The caller releases the context and destroys the window.
CgiContext* OpenScreenWindow(int bits, int left, int top, int width, int height, int unit, HWND* window);
// Tests with the engine started on the seeded configuration, and stopped afterwards.
class StartedEngineTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
};

// Tests on the virtual screen: message boxes answered with OK and the engine's configuration
// seeded; afterwards the engine stopped and the screen as it was.
class ScreenTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
};

// A node path built a node at a time: starts (closed or not), lines, and the close bit on the
// last node.
struct TestPath {
    std::vector<POINT> points;
    std::vector<PathNodeType> types;
    TestPath& Move(POINT p, bool closed = false) {
        points.push_back(p);
        types.push_back(closed ? kNodeClose : 0);
        return *this;
    }
    TestPath& Line(POINT p) {
        points.push_back(p);
        types.push_back(kNodeLine);
        return *this;
    }
    TestPath& Close() {
        types.back() |= kNodeClose;
        return *this;
    }
    int Count() const { return static_cast<int>(points.size()); }
    WorldRect Bounds() const;
};
// The path filled and outlined through the front, at its own bounds; a failure is reported.
void DrawTestPath(UdxFront* device, const TestPath& path, const UdxFill* fill, const UdxOutline* outline);
// The GDI calls `draw` makes on the context `dc`.
std::vector<standin::GdiCall> GdiJournalOf(HDC dc, const std::function<void()>& draw);

// A 32-bit memory device context of width x height pixels, white, world y up at `unit` world
// units a pixel, with the screen descriptor for it.
struct TestSurface {
    CgiContext* context = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
    UdxGdiDesc desc{};
    int width, height, unit;

    TestSurface(int width, int height, int unit);
    ~TestSurface();
    TestSurface(const TestSurface&) = delete;
    TestSurface& operator=(const TestSurface&) = delete;
    // The pixel at (x, y), y downwards.
    COLORREF At(int x, int y) const;
    // World point of a pixel (y downwards) and the world rectangle of pixel corners.
    POINT W(double px, double py) const;
    WorldRect Rect(double left, double top, double right, double bottom) const;
};

// A size x size RGB image (row 0 the bottom) in four quadrants: top left red, top right green,
// bottom left blue, bottom right yellow, each channel 200 where it is set.
RasterImage* QuadrantImage(int size);

// --- images drawn in strips: the seam check both image drawers face ---------------------------

// An image of pixels that tell where they came from, placed straight with a margin round it.
struct SeamCase {
    const char* name;
    int width, height;        // image pixels
    int64_t placedW, placedH; // world units of the placed rectangle, `unit` a device pixel
    bool upsideDown = false;
    int32_t offset = 0; // world units the rectangle is moved by, right and up
    bool masked = false;
};
// 1:1, moved by part of a pixel, 0.5, 1.37, 2, upside down, masked.
const std::vector<SeamCase>& SeamCases();

struct SeamFaults {
    int white = 0; // pixels no image pixel reached where no mask hides one
    int wrong = 0; // pixels showing an image pixel that is not under them
    int firstX = -1, firstY = -1;
};

// The case's image (with its mask) and placed rectangle on a device of deviceW x deviceH pixels
// whose world (0, 0) is the bottom-left pixel corner.
struct SeamPicture {
    const SeamCase& c;
    int unit;
    int deviceW, deviceH;
    RasterImage* pixels;
    NamedImage* image;
    WorldRect rect;
    SeamPicture(const SeamCase& c, int unit);
    ~SeamPicture();
    SeamPicture(const SeamPicture&) = delete;
    SeamPicture& operator=(const SeamPicture&) = delete;
    // Judges every device pixel inside the placed rectangle; `pixel(x, y)` with y upwards.
    SeamFaults Faults(const std::function<COLORREF(int, int)>& pixel) const;
};

// A scene drawn on the GDI device over a white memory context (a TestSurface) or on the DIB device
// of a new RGB image (NewDibDesc), world y up, `unit` world units a pixel: its pixels, top row
// first.
std::vector<COLORREF> GdiScenePixels(int width, int height, int unit,
                                     const std::function<void(UdxFront*)>& scene);
std::vector<COLORREF> DibScenePixels(int width, int height, int unit,
                                     const std::function<void(UdxFront*)>& scene);
// A descriptor of a new DIB-device image of width x height pixels whose world rectangle puts
// world (0, 0) at the bottom-left pixel corner, `unit` world units a pixel, as MapWorldUp maps a
// window; the image comes back in its `image` field at Destroy.
UdxDibDesc NewDibDesc(int format, int width, int height, int unit);
// The pixels of an RGB image, top row first (the order a window's rows are read in).
std::vector<COLORREF> ImageRowsTopFirst(const RasterImage* image);
// Where two pictures of width x height pixels (rows top first) differ away from edges: only
// pixels off the border whose 3 x 3 neighbourhood is of one colour in both are compared (two
// rasterisers may differ on which edge pixels a shape covers); `compared` receives their count.
int DifferencesAwayFromEdges(const std::vector<COLORREF>& one, const std::vector<COLORREF>& other, int width,
                             int height, int* compared);
// The longest run of pixels, along a row or a column, where two such pictures differ: a shape a
// pixel larger along one side differs along the whole side, two rasterisers' slanted edges in
// short runs.
int LongestDifferingRun(const std::vector<COLORREF>& one, const std::vector<COLORREF>& other, int width,
                        int height);
