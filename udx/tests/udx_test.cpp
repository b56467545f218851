/*
 * Supplies the shared scaffolding of the output engine's tests: recording doubles, seeded
 * configuration, drawing surfaces and picture comparisons. A Recorder or a stack of TestFilter
 * layers shows which calls pass through a front, while the scene helpers draw on a GDI or DIB
 * device and hand back pixels for the comparison functions. The engine reads state that outlives a
 * single test, so configuration is seeded before UdxInit, and a new display profile is followed by
 * UdxTerm and UdxInit. Images here keep row 0 at the bottom, whereas pixel vectors run from the
 * top row, so the helpers flip rows between the two.
 */
#include "udx_test.h"

#include "udxpath.h"

#include "config.h"
#include "fontmgr.h"
#include "loadstr.h"
#include "rconvert.h"
#include "win32/gdi_standin.h"
#include "win32/standin.h"
#include "win32/standin_user.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <typeinfo>

// Shared by all tests in the process and not reset here, so a test should clear it or compare
// counts taken before and after. Looking up a kind with operator[] inserts a zero.
std::map<int, int> TestFilter::destroyed;

namespace {

Recorder* R(void* user) {
    return static_cast<Recorder*>(user);
}

// Returns 0 so that a callback can log and answer its status in one expression.
int Log(void* user, const std::string& entry) {
    R(user)->log.push_back(entry);
    return 0;
}

// `failing` is a template parameter rather than an argument so the maker lambdas need no capture.
// The declared return type turns the TestFilter pointer into the UdxDevice pointer those lambdas
// pass on.
template <TestFilter::Kind kind, bool failing> UdxDevice* Make() {
    return failing ? nullptr : new TestFilter(kind);
}

// A recording list is the record filter itself here: what it saw is its PolyCurve count.
struct TestRecordList {
    int shapes = 0;
};

} // namespace

Recorder::Recorder() {
    // The table points back at this very object. A copied Recorder would carry a table that still
    // logs into the original, so keep the Recorder in place while a device uses its table.
    table.user = this;
    table.created = [](void* u) { return Log(u, "created"); };
    table.destroyed = [](void* u) { return Log(u, "destroyed"); };
    table.addClippingRegion = [](void* u, const ClipArea*, int mode) {
        return Log(u, "AddClippingRegion " + std::to_string(mode));
    };
    table.beginPage = [](void* u) { return Log(u, "BeginPage"); };
    table.beginTextObject = [](void* u, void*) { return Log(u, "BeginTextObject"); };
    table.endTextObject = [](void* u) { return Log(u, "EndTextObject"); };
    table.beginTextGroup = [](void* u, const UdxStyle* style, const TransfoMatrix*, const WorldRect*) {
        // The entry names the parts the style has: both give "BeginTextGroup fill outline", a null
        // style gives "BeginTextGroup" alone.
        std::string parts;
        if (style && style->fill) parts += " fill";
        if (style && style->outline) parts += " outline";
        return Log(u, "BeginTextGroup" + parts);
    };
    table.endTextGroup = [](void* u) { return Log(u, "EndTextGroup"); };
    table.setTextStyle = [](void* u, const UdxStyle*, int font, uint32_t, int size, int) {
        return Log(u, "SetTextStyle " + std::to_string(font) + " " + std::to_string(size));
    };
    table.drawChar = [](void* u, uint32_t c, const WorldPoint* p) {
        return Log(u, "DrawChar " + std::to_string(c) + " " + std::to_string(p->x));
    };
    table.queryCapability = [](void* u, int code, const void*) {
        // Queries are logged on request only, so an expected call list need not account for them.
        if (R(u)->logQueries) Log(u, "Q" + std::to_string(code));
        // Uses find rather than operator[] so that asking for an unset code does not add it to the
        // map with the answer 0.
        auto found = R(u)->capabilities.find(code);
        return found == R(u)->capabilities.end() ? 1 : found->second;
    };
    table.polyCurve = [](void* u, const UdxStyle*, int count, const WorldPoint* points,
                         const PathNodeType* types, const WorldRect*, WorldRect*) {
        // Copies the nodes, so a test can examine them after the caller's arrays are gone. The two
        // vectors grow together: paths[i] belongs to pathTypes[i].
        R(u)->paths.emplace_back(points, points + count);
        R(u)->pathTypes.emplace_back(types, types + count);
        Log(u, "PolyCurve " + std::to_string(count));
        // The log call's 0 is dropped here in favour of the configured status, which lets a test
        // play a client that refuses a shape.
        return R(u)->polyCurveAnswer;
    };
    table.comment = [](void* u, const char* text, int length) {
        return Log(u, "Comment " + std::string(text, length));
    };
}

std::string Recorder::Joined() const {
    std::string all;
    for (const std::string& entry : log)
        all += (all.empty() ? "" : ", ") + entry;
    return all;
}

int TestFilter::QueryCapability(int code, const void* argument) {
    // A record filter plays containers and leaves transforms and mapping modes to the front.
    if (kind == kRecord && (code == kCapContainers)) return 1;
    if (kind == kRecord && (code == kCapGlobalTransfo || code == kCapMappingMode)) return 0;
    // Other kinds, and other codes on a record filter, get the base class's answer.
    return UdxDevice::QueryCapability(code, argument);
}

int TestFilter::PolyCurve(const UdxStyle* style, int count, const WorldPoint* points,
                          const PathNodeType* types, const WorldRect* bounds, WorldRect* extent) {
    // A record filter swallows the shape: it counts it, reports success and passes nothing to the
    // layer below. `extent` is left unwritten on this path.
    if (kind == kRecord) {
        ++recorded;
        return kUdxOk;
    }
    return UdxDevice::PolyCurve(style, count, points, types, bounds, extent);
}

namespace {

template <bool failing> UdxLayerMakers BuildTestMakers() {
    // Value-initialised, so a slot not assigned below stays null rather than holding garbage.
    UdxLayerMakers makers{};
    makers.clipStackLayer = [](int, int miter) -> UdxDevice* {
        return failing ? nullptr : new TestFilter(TestFilter::kClipStack, miter);
    };
    // The cast is unchecked: the layer must be a TestFilter, as made by clipStackLayer.
    makers.setClipStackMiter = [](UdxDevice* layer, int miter) {
        static_cast<TestFilter*>(layer)->miter = miter;
    };
    makers.complexObjectFilter = [](int miter) -> UdxDevice* {
        return failing ? nullptr : new TestFilter(TestFilter::kComplex, miter);
    };
    makers.tintFilter = [](const ColorFilter*) { return Make<TestFilter::kTint, failing>(); };
    makers.transformFilter = [](const TransfoMatrix*) { return Make<TestFilter::kTransform, failing>(); };
    // Shares the transform kind, so StackOf shows "transform" for a mapping layer as well.
    makers.mappingFilter = [](const WorldRect*, const WorldRect*) {
        return Make<TestFilter::kTransform, failing>();
    };
    makers.containerFilter = [] { return Make<TestFilter::kContainer, failing>(); };
    makers.recordFilter = [](UdxRecordList*) { return Make<TestFilter::kRecord, failing>(); };
    // Copies the filter's count into a new list and leaves the filter itself alone, so three
    // recorded shapes give a list with shapes == 3. The UdxRecordList pointer is a disguise for a
    // TestRecordList and must come back only to these makers. The caller owns it until exactly one
    // of freeRecordList and replayFilter deletes it.
    makers.takeRecordList = [](UdxDevice* filter) {
        auto* list = new TestRecordList{static_cast<TestFilter*>(filter)->recorded};
        return reinterpret_cast<UdxRecordList*>(list);
    };
    makers.recordListEmpty = [](const UdxRecordList* list) {
        return reinterpret_cast<const TestRecordList*>(list)->shapes == 0 ? 1 : 0;
    };
    makers.freeRecordList = [](UdxRecordList* list) { delete reinterpret_cast<TestRecordList*>(list); };
    // Consumes the list: it is deleted before the replay layer is made, so the caller must neither
    // use nor free it afterwards.
    makers.replayFilter = [](UdxRecordList* list, int) -> UdxDevice* {
        delete reinterpret_cast<TestRecordList*>(list);
        return new TestFilter(TestFilter::kReplay);
    };
    return makers;
}

} // namespace

const UdxLayerMakers* TestMakers(bool failing) {
    // Both tables are built once, on the first call, and last until the process ends, so devices
    // may keep the returned pointer.
    static const UdxLayerMakers working = BuildTestMakers<false>();
    static const UdxLayerMakers refusing = BuildTestMakers<true>();
    return failing ? &refusing : &working;
}

std::vector<std::string> StackOf(UdxFront* front) {
    // Indexed by TestFilter::Kind, so the names must stay in the order of that enum.
    static const char* names[] = {"tint", "transform", "clip", "complex", "container", "record", "replay"};
    std::vector<std::string> stack;
    // Starts below the front, which is not listed itself. A clip layer over a callback device
    // gives {"clip", "callback"}.
    for (UdxDevice* layer = front->next; layer; layer = layer->next) {
        if (auto* filter = dynamic_cast<TestFilter*>(layer))
            stack.push_back(names[filter->kind]);
        else if (dynamic_cast<UdxCallbackDevice*>(layer))
            stack.push_back("callback");
        else
            stack.push_back("other");
    }
    return stack;
}

void SeedEngineConfig(const std::string& configLines) {
    // The string library is loaded once and kept for later tests; the configuration below is
    // rebuilt on each call.
    if (!LibResourceModule) {
        LibResourceModule = LoadLibraryA("UDXSTRINGS.DLL");
        // A failed ASSERT leaves this function only; the calling SetUp carries on.
        ASSERT_NE(LibResourceModule, nullptr);
    }
    ConfigReset();
    standin::RegistryErase(HKEY_LOCAL_MACHINE);
    ConfigSetProduct("Quillon");
    ConfigSetVersion("6.0");
    // The key path repeats the product and version set just above, and ConfigDir names the folder
    // created below. Change them together.
    ASSERT_TRUE(standin::RegistrySeed(
        HKEY_LOCAL_MACHINE, "[SOFTWARE\\Zelta\\Quillon\\6.0]\n\"ConfigDir\"=sz:d:\\prod\\config\n"));
    std::filesystem::create_directories(standin::HostPath("D:\\prod\\config"));
    // Opening truncates what an earlier test wrote, and the temporary stream closes at the end of
    // the statement, so the file is complete before the engine starts. `configLines` follows
    // verbatim, so several settings need their own line breaks between them.
    std::ofstream(standin::HostPath("D:\\prod\\config\\DIZIZARE.INI")) << "[Config]\r\nDataDir=d:\\data\r\n"
                                                                       << configLines;
}

UdxFill UniformFill(int r, int g, int b) {
    UdxFill fill;
    // Defaults go in first because the helper sets only the fields a uniform fill needs; calling
    // this later would undo them.
    FillInitDefault(&fill, nullptr);
    fill.kind = kFillUniform;
    ClrMakeRgb(&fill.uniform.colour, r, g, b);
    return fill;
}

UdxFill FountainFill(int type, int steps, int angle, COLORREF start, COLORREF end) {
    UdxFill fill;
    FillInitDefault(&fill, nullptr);
    fill.kind = kFillFountain;
    // Type and steps are stored in 16 bits, so arguments must fit that range.
    fill.fountain.type = static_cast<int16_t>(type);
    fill.fountain.steps = static_cast<int16_t>(steps);
    fill.fountain.angle = angle;
    fill.fountain.midPoint = 50;
    fill.fountain.stopCount = 2;
    ClrMakeRgb(&fill.fountain.stops[0].colour, GetRValue(start), GetGValue(start), GetBValue(start));
    fill.fountain.stops[0].position = 0;
    ClrMakeRgb(&fill.fountain.stops[1].colour, GetRValue(end), GetGValue(end), GetBValue(end));
    fill.fountain.stops[1].position = 100;
    return fill;
}

UdxOutline SolidPen(int32_t width, int r, int g, int b) {
    UdxOutline outline;
    OutlineInitDefault(&outline, nullptr);
    outline.flags = kOutlineSolid;
    outline.width = width;
    outline.aspect = 100;
    TransfoIdentity(&outline.matrix);
    ClrMakeRgb(&outline.colour, r, g, b);
    return outline;
}

// Builds the block byte by byte: size at 0, node count at 4, offset at 6, four type bytes at 10,
// and four 8-byte points from 16 to 48, the allocated size. Another node would need a larger block
// and new offsets. The fourth point repeats the first and carries the close bit. The caller owns
// the returned handle, which is already unlocked.
MemHandle ArrowBlock(int32_t size, int32_t halfWidth) {
    MemHandle handle = 0;
    void* address = nullptr;
    EXPECT_TRUE(MemAllocLock(&handle, &address, 48));
    auto* bytes = static_cast<uint8_t*>(address);
    const uint16_t count = 4, offset = 12;
    std::memcpy(bytes, &size, 4);
    std::memcpy(bytes + 4, &count, 2);
    std::memcpy(bytes + 6, &offset, 2);
    const PathNodeType types[4] = {kNodeClose, kNodeLine, kNodeLine, kNodeLine | kNodeClose};
    std::memcpy(bytes + 10, types, 4);
    const POINT points[4] = {{0, 0}, {-size, halfWidth}, {-size, -halfWidth}, {0, 0}};
    std::memcpy(bytes + 16, points, sizeof points);
    MemUnlock(handle);
    return handle;
}

// One pixel covers `unit` world units, the negative extent turns y upwards, and the origin puts
// world 0 at the bottom edge. With unit 100 and height 50, world y 0 lands on device y 50 and
// world y 5000 on device y 0, given a window origin of 0.
void MapWorldUp(CgiContext* context, int unit, int height) {
    CgiSetWindowExt(context, unit, unit, nullptr);
    CgiSetViewportExt(context, 1, -1, nullptr);
    CgiSetViewportOrg(context, 0, height, nullptr);
}

UdxGdiDesc ScreenDescriptor(CgiContext* context) {
    UdxGdiDesc desc{};
    // The descriptor borrows the context, which must outlive a device made from it.
    desc.context = context;
    desc.penDetail = 1;
    desc.flatteningLevel = 1;
    desc.miter = 450;
    desc.fountainSteps = 20;
    desc.polyFillMode = ALTERNATE;
    desc.greekingThreshold = 9;
    return desc;
}

std::vector<uint8_t> ScreenRgb(int left, int top, int width, int height) {
    // Rows are packed without padding, the layout that the row stride of 0 in ExpectGoldenPng
    // stands for. Widening before the multiplication keeps the size out of int arithmetic.
    std::vector<uint8_t> rgb(3 * static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const COLORREF c = standin::ScreenPixel(left + x, top + y);
            uint8_t* p = &rgb[3 * (static_cast<size_t>(y) * width + x)];
            p[0] = GetRValue(c), p[1] = GetGValue(c), p[2] = GetBValue(c);
        }
    return rgb;
}

void ExpectGoldenPng(const std::string& path, const std::vector<uint8_t>& rgb, int width, int height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    // In update mode nothing is compared, so a run passes whatever was drawn; look at the written
    // pictures before keeping them.
    if (std::getenv("SUITE_UPDATE_GOLDEN")) {
        ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr)) << path;
        return;
    }
    png_image in{};
    in.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&in, path.c_str())) << "missing " << path;
    // Must follow the begin call, which sets the format found in the file, and precede
    // PNG_IMAGE_SIZE. libpng then converts to three bytes a pixel whatever the file stores.
    in.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> want(PNG_IMAGE_SIZE(in));
    ASSERT_TRUE(png_image_finish_read(&in, nullptr, want.data(), 0, nullptr)) << path;
    // Stops before the loop when sizes differ, since `want` is sized from the file and a smaller
    // picture would be read past its end.
    ASSERT_EQ(in.width, static_cast<png_uint_32>(width));
    ASSERT_EQ(in.height, static_cast<png_uint_32>(height));
    int differing = 0;
    // Steps by whole pixels: one with all three channels wrong counts once.
    for (size_t i = 0; i < rgb.size(); i += 3)
        differing += std::memcmp(&rgb[i], &want[i], 3) != 0;
    EXPECT_EQ(differing, 0) << path;
}

CgiContext* OpenScreenWindow(int bits, int left, int top, int width, int height, int unit, HWND* window) {
    *window = nullptr;
    standin::DisplayProfile profile;
    profile.width = 320;
    profile.height = 240;
    profile.bitsPerPixel = bits;
    if (!standin::SetDisplayProfile(profile)) {
        // ADD_FAILURE with a return stands in for ASSERT, which needs a function returning void.
        ADD_FAILURE() << "no screen of " << bits << " bits";
        return nullptr;
    }
    // The restart must come after the profile change, so that the engine starts on the new screen.
    // ScreenTest::SetUp starts no engine, so UdxTerm may run here without one.
    UdxTerm();
    if (UdxInit() != 1) {
        ADD_FAILURE() << "no engine on a screen of " << bits << " bits";
        return nullptr;
    }
    *window = CreateWindowExA(0, "Static", "", WS_POPUP | WS_VISIBLE, left, top, width, height, nullptr,
                              nullptr, nullptr, nullptr);
    if (!*window) {
        ADD_FAILURE() << "no window";
        return nullptr;
    }
    standin::PumpMessages();
    CgiContext* context = CgiGetWindowContext(*window);
    // On this path the window already exists and *window stays set, so the caller still has to
    // destroy it.
    if (!context) {
        ADD_FAILURE() << "no context";
        return nullptr;
    }
    if (HPALETTE palette = UdxGetScreenPalette()) {
        SelectPalette(context->dc, palette, FALSE);
        RealizePalette(context->dc);
    }
    PatBlt(context->dc, 0, 0, width, height, WHITENESS);
    MapWorldUp(context, unit, height);
    return context;
}

int TestFontIndex(const char* name) {
    FontInfo info{};
    // Starts as 1 so that a lookup which leaves the flag untouched is reported too.
    int notFound = 1;
    EXPECT_EQ(FMFindFont(name, &info, &notFound), 1) << name;
    EXPECT_EQ(notFound, 0) << name;
    // Failed expectations do not stop the test, so a missing face still returns whatever index the
    // record holds, 0 if it was not written.
    return info.index;
}

void StartedEngineTest::SetUp() {
    SeedEngineConfig();
    ASSERT_EQ(UdxInit(), 1);
}

void StartedEngineTest::TearDown() {
    UdxTerm();
}

// Seeds the configuration without starting the engine; a test starts it itself, for instance
// through OpenScreenWindow, once it has chosen a screen.
void ScreenTest::SetUp() {
    standin::SetBoxResponder([](const standin::ShownBox&) { return IDOK; });
    SeedEngineConfig();
}

// The engine stops before its screen is replaced, and the box responder goes last so that a
// message box shown during shutdown still gets an answer.
void ScreenTest::TearDown() {
    UdxTerm();
    standin::SetDisplayProfile(standin::DisplayProfile{});
    standin::SetBoxResponder(nullptr);
}

WorldRect TestPath::Bounds() const {
    WorldRect b;
    PathBounds(points.data(), Count(), &b);
    return b;
}

void DrawTestPath(UdxFront* device, const TestPath& path, const UdxFill* fill, const UdxOutline* outline) {
    UdxStyle style{fill, outline, nullptr, nullptr, nullptr};
    // These bounds enclose the nodes alone; the pen's width is not added.
    const WorldRect bounds = path.Bounds();
    EXPECT_EQ(
        UdxPolyCurve(device, &style, path.Count(), path.points.data(), path.types.data(), &bounds, nullptr),
        kUdxOk);
}

std::vector<standin::GdiCall> GdiJournalOf(HDC dc, const std::function<void()>& draw) {
    // Discards calls journalled earlier, so the result holds those made by `draw`.
    standin::TakeGdiJournal();
    standin::JournalDC(dc, true);
    draw();
    standin::JournalDC(dc, false);
    return standin::TakeGdiJournal();
}

TestSurface::TestSurface(int w, int h, int u) : width(w), height(h), unit(u) {
    context = CgiCreateCompatibleContext(nullptr);
    BITMAPINFO info{};
    // A positive height makes a bottom-up bitmap.
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), w, h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    bitmap = CreateDIBSection(context->dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    // The previous object is kept because GDI does not delete a bitmap that is still selected; the
    // destructor puts it back first.
    old = SelectObject(context->dc, bitmap);
    PatBlt(context->dc, 0, 0, w, h, WHITENESS);
    MapWorldUp(context, u, h);
    desc = ScreenDescriptor(context);
}

TestSurface::~TestSurface() {
    SelectObject(context->dc, old);
    DeleteObject(bitmap);
    CgiDeleteContext(context);
}

COLORREF TestSurface::At(int x, int y) const {
    // Coordinates go to GetPixel as plain pixels, not world units. The mask drops the top byte to
    // match RGB() values, which also turns CLR_INVALID, the answer for a point outside the bitmap,
    // into white.
    return GetPixel(context->dc, x, y) & 0xFFFFFF;
}

// With unit 100 and height 50, pixel corner (2, 10) becomes world (200, 4000). Fractional pixels
// are allowed; the result is cut towards zero.
POINT TestSurface::W(double px, double py) const {
    return {static_cast<LONG>(px * unit), static_cast<LONG>((height - py) * unit)};
}

WorldRect TestSurface::Rect(double left, double top, double right, double bottom) const {
    // Takes top and bottom from separate corners so that the world top is the larger y. With unit
    // 100 and height 50, Rect(1, 2, 3, 4) gives {100, 4800, 300, 4600}.
    return {W(left, bottom).x, W(left, top).y, W(right, top).x, W(left, bottom).y};
}

namespace {

// Device pixels left free on each side of the placed rectangle; a case's offset has to fit inside
// it.
constexpr int kSeamMargin = 10;

// A picture whose pixels tell where they came from: red and green the low bits of x and y, blue
// (never white) their high bits.
RasterImage* CoordinateImage(int width, int height) {
    RasterImage* image = RasterImageCreate(RIMG_RGB24, width, height, 0, 0);
    for (int y = 0; image && y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = RasterImagePixelAddress(image, x, y);
            // Bytes run blue, green, red. Pixel (700, 300) gets blue 40 + 20 * 2 + 80 * 1 = 160,
            // green 44 and red 188. SourceOf reverses this, so both must change together. Widths
            // up to 1024 and heights up to 512 fit; beyond 1024 the x steps run into those of y.
            p[0] = static_cast<uint8_t>(40 + 20 * (x >> 8) + 80 * (y >> 8)), p[1] = static_cast<uint8_t>(y),
            p[2] = static_cast<uint8_t>(x);
        }
    return image;
}

// The source x and y a device pixel was sampled from (-1 for a pixel no image pixel reached).
std::pair<int, int> SourceOf(COLORREF c) {
    // For blue 160 this is 120: 120 % 80 / 20 = 2 gives x = 188 + 512 = 700, and 120 / 80 = 1
    // gives y = 44 + 256 = 300. A blue below 40 cannot come from the image and counts as
    // unreached.
    const int high = GetBValue(c) - 40;
    if (c == RGB(255, 255, 255) || high < 0) return {-1, -1};
    return {GetRValue(c) + 256 * (high % 80 / 20), GetGValue(c) + 256 * (high / 80)};
}

// The mask of the masked cases: cells of 5 x 5 image pixels, every third one cleared.
bool SeamShown(int x, int y) {
    // Cell numbers are added, so the cleared cells form diagonals: those starting at (0, 0), (15,
    // 0) and (10, 5) are hidden.
    return (x / 5 + y / 5) % 3 != 0;
}

} // namespace

const std::vector<SeamCase>& SeamCases() {
    // The ratios in the names hold at 100 world units a pixel: 300 image pixels on 41100 units
    // cover 411 device pixels, 1.37 each. Static storage matters because SeamPicture keeps a
    // reference to its case.
    static const std::vector<SeamCase> cases = {
        {"own size (a unit short)", 204, 164, 20399, 16399},
        {"own size, moved by part of a pixel", 204, 164, 20399, 16399, false, 95},
        {"one to one", 700, 400, 70000, 40000},
        {"half", 800, 500, 40000, 25000},
        {"1.37", 300, 220, 41100, 30140},
        {"double", 200, 170, 40000, 34000},
        {"1.37 upside down", 300, 220, 41100, 30140, true},
        {"1.37 upside down with a mask", 300, 220, 41100, 30140, true, 0, true},
        {"one to one with a mask", 700, 400, 70000, 40000, false, 0, true},
    };
    return cases;
}

SeamPicture::SeamPicture(const SeamCase& seam, int u)
    : c(seam), unit(u), deviceW(static_cast<int>(seam.placedW / u) + 2 * kSeamMargin),
      deviceH(static_cast<int>(seam.placedH / u) + 2 * kSeamMargin),
      pixels(CoordinateImage(seam.width, seam.height)), image(NamedImageFromRasterImage(pixels)) {
    if (c.masked) {
        // A set bit means shown, with the leftmost pixel in the top bit: x = 10 sets 0x20 in byte
        // 1. Clearing the whole mask first leaves the other pixels hidden.
        MappedImage* mask = MappedImageCreate(RIMG_BITS1, nullptr, c.width, c.height, 0, 0);
        RasterImageFill(mask->image, 0);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                if (SeamShown(x, y))
                    RasterImagePixelAddress(mask->image, 0, y)[x / 8] |= uint8_t(0x80 >> (x % 8));
        MappedImage* old = nullptr;
        // Both the mask handed in and the one passed back through `old` are freed here, not by the
        // destructor.
        NamedImageReplaceMask(image, mask, &old);
        MappedImageFree(mask);
        MappedImageFree(old);
    }
    const int32_t left = kSeamMargin * unit + c.offset, bottom = kSeamMargin * unit + c.offset;
    const int32_t top = static_cast<int32_t>(bottom + c.placedH);
    // Upside down is expressed by swapping top and bottom. At 100 units a pixel the unmoved 1.37
    // case becomes {1000, 1000, 42100, 31140} instead of {1000, 31140, 42100, 1000}.
    rect = {left, c.upsideDown ? bottom : top, static_cast<int32_t>(left + c.placedW),
            c.upsideDown ? top : bottom};
}

SeamPicture::~SeamPicture() {
    // The named image was made from `pixels`, so it is released before they are freed.
    NamedImageRelease(image);
    RasterImageFree(pixels);
}

SeamFaults SeamPicture::Faults(const std::function<COLORREF(int, int)>& pixel) const {
    const int32_t left = kSeamMargin * unit + c.offset, bottom = kSeamMargin * unit + c.offset;
    // The image pixels a device pixel overlaps (a twentieth of a pixel spared), rows counted
    // from the placed rectangle's bottom; it must show one of them.
    auto under = [this](int device, int32_t start, int64_t placed, int size) {
        // Turns a device position into an image pixel index. In the half-size case at 100 units a
        // pixel, device pixel 20 starts at 1000 units into the picture's margin offset: (2005 -
        // 1000) * 800 / 40000 gives 20 and (2095 - 1000) * 800 / 40000 gives 21, so either column
        // is accepted.
        auto at = [&](double d) { return int(std::floor((d * unit - start) * size / double(placed))); };
        return std::pair{at(device + 0.05), at(device + 0.95)};
    };
    // Its own inverse, so it serves both to turn a sampled row into one counted from the bottom
    // and to find the mask row for a counted one.
    auto row = [this](int y) { return c.upsideDown ? c.height - 1 - y : y; };
    SeamFaults f;
    const int right = static_cast<int>((left + c.placedW) / unit),
              high = static_cast<int>((bottom + c.placedH) / unit);
    // Leaves out the outermost pixels of the placed rectangle, which it may cover only in part.
    for (int y = kSeamMargin + 1; y < high - 1; ++y)
        for (int x = kSeamMargin + 1; x < right - 1; ++x) {
            const auto [sx, sy] = SourceOf(pixel(x, y));
            const auto [x0, x1] = under(x, left, c.placedW, c.width);
            const auto [y0, y1] = under(y, bottom, c.placedH, c.height);
            if (sx < 0) {
                // Allowed where the mask hides an image pixel under it.
                bool hidden = false;
                for (int iy = y0; iy <= y1; ++iy)
                    for (int ix = x0; ix <= x1; ++ix)
                        hidden = hidden || (c.masked && !SeamShown(ix, row(iy)));
                // The post-increment counts each unhidden gap, while the position is stored for
                // the first fault of either kind.
                if (!hidden && !f.white++ && f.firstX < 0) f.firstX = x, f.firstY = y;
                continue;
            }
            // A sampled pixel must lie under the device pixel in both directions; showing one that
            // the mask hides is wrong as well.
            if (sx < x0 || sx > x1 || row(sy) < y0 || row(sy) > y1 || (c.masked && !SeamShown(sx, sy))) {
                if (!f.wrong++ && f.firstX < 0) f.firstX = x, f.firstY = y;
            }
        }
    return f;
}

RasterImage* QuadrantImage(int size) {
    RasterImage* image = RasterImageCreate(RIMG_RGB24, size, size, 0, 0);
    for (int y = 0; image && y < size; ++y)
        for (int x = 0; x < size; ++x) {
            uint8_t* p = RasterImagePixelAddress(image, x, y);
            // Row 0 is the bottom, so the upper half has the larger y. With an odd size the extra
            // row goes to the top and the extra column to the right: size 5 splits into 2 and 3.
            const bool top = y >= size / 2, left = x < size / 2;
            const COLORREF c =
                top ? (left ? RGB(200, 0, 0) : RGB(0, 200, 0)) : (left ? RGB(0, 0, 200) : RGB(200, 200, 0));
            p[0] = GetBValue(c), p[1] = GetGValue(c), p[2] = GetRValue(c);
        }
    return image;
}

UdxDibDesc NewDibDesc(int format, int width, int height, int unit) {
    UdxDibDesc desc{};
    desc.newImage = 1;
    desc.format = format;
    desc.width = width;
    desc.height = height;
    desc.xResolution = desc.yResolution = 96;
    // The rectangle's extent plus one maps onto the image.
    auto extent = [unit](int pixels) {
        // 64 pixels at 100 units give 6399. The 64-bit product avoids overflow before clamping,
        // and a size of 0 gives 0 instead of -1.
        return static_cast<int32_t>(std::clamp<int64_t>(int64_t(pixels) * unit - 1, 0, INT32_MAX));
    };
    desc.world = {0, extent(height), extent(width), 0};
    desc.fountainSteps = 20;
    desc.dither = 0;
    return desc;
}

std::vector<COLORREF> GdiScenePixels(int width, int height, int unit,
                                     const std::function<void(UdxFront*)>& scene) {
    TestSurface surface(width, height, unit);
    UdxFront* device = UdxCreateDevice(kUdxGdi, &surface.desc);
    EXPECT_NE(device, nullptr);
    if (device) scene(device);
    UdxDestroyDevice(device);
    std::vector<COLORREF> pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.push_back(surface.At(x, y));
    return pixels;
}

std::vector<COLORREF> DibScenePixels(int width, int height, int unit,
                                     const std::function<void(UdxFront*)>& scene) {
    UdxDibDesc desc = NewDibDesc(kDibFormatRgb, width, height, unit);
    UdxFront* device = UdxCreateDevice(kUdxDib, &desc);
    EXPECT_NE(device, nullptr);
    if (device) scene(device);
    UdxDestroyDevice(device);
    // Read after the device is destroyed, because that is when the image arrives. Without one the
    // result is empty, so callers should check its size before indexing.
    std::vector<COLORREF> pixels = desc.image ? ImageRowsTopFirst(desc.image) : std::vector<COLORREF>{};
    RasterImageFree(desc.image);
    return pixels;
}

std::vector<COLORREF> ImageRowsTopFirst(const RasterImage* image) {
    std::vector<COLORREF> pixels;
    const int width = image->width, height = image->height;
    for (int y = height - 1; y >= 0; --y)
        for (int x = 0; x < width; ++x) {
            ColorRecord c;
            RasterGetPixel(&c, image, x, y);
            // The record holds blue first, hence the reversed order; the result compares directly
            // with TestSurface::At.
            pixels.push_back(RGB(c.value[2], c.value[1], c.value[0]));
        }
    return pixels;
}

int DifferencesAwayFromEdges(const std::vector<COLORREF>& one, const std::vector<COLORREF>& other, int width,
                             int height, int* compared) {
    auto inside = [&](const std::vector<COLORREF>& pixels, int x, int y) {
        // Besides skipping the border, this keeps the neighbourhood loops inside the vectors,
        // which must hold width * height pixels.
        if (x == 0 || y == 0 || x == width - 1 || y == height - 1) return false;
        const COLORREF c = pixels[y * width + x];
        for (int v = y - 1; v <= y + 1; ++v)
            for (int u = x - 1; u <= x + 1; ++u)
                if (pixels[v * width + u] != c) return false;
        return true;
    };
    int differing = 0, count = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if (!inside(one, x, y) || !inside(other, x, y)) continue;
            ++count;
            differing += one[y * width + x] != other[y * width + x];
        }
    // Worth checking by the caller: a picture with no flat areas reports 0 differences with 0
    // pixels compared.
    if (compared) *compared = count;
    return differing;
}

int LongestDifferingRun(const std::vector<COLORREF>& one, const std::vector<COLORREF>& other, int width,
                        int height) {
    auto differs = [&](int x, int y) { return one[y * width + x] != other[y * width + x]; };
    int longest = 0;
    // A run starts afresh on each line and falls to 0 at a matching pixel. Differences in columns
    // 3, 4, 5 and 9 of one row give 3; the second pass does the same down the columns.
    for (int y = 0; y < height; ++y)
        for (int x = 0, run = 0; x < width; ++x)
            longest = std::max(longest, run = differs(x, y) ? run + 1 : 0);
    for (int x = 0; x < width; ++x)
        for (int y = 0, run = 0; y < height; ++y)
            longest = std::max(longest, run = differs(x, y) ? run + 1 : 0);
    return longest;
}
