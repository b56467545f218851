// The GDI and display devices and their renderers, judged by the pixels they leave on a memory
// device context and by the GDI calls they make.
#include "udx_test.h"

#include "config.h"
#include "loadstr.h"
#include "udxgdi.h"
#include "walctl.h"
#include "win32/gdi_journal.h"
#include "win32/standin.h"
#include "win32/standin_user.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

namespace {

constexpr int kW = 200, kH = 160;
constexpr int kUnit = 100; // world units a pixel

// A 32-bit memory DC of kW x kH pixels, world y up, 100 world units a pixel.
struct MemoryTarget {
    CgiContext* context = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
    UdxGdiDesc desc{};

    MemoryTarget(int width = kW, int height = kH) {
        context = CgiCreateCompatibleContext(nullptr);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        bitmap = CreateDIBSection(context->dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        old = SelectObject(context->dc, bitmap);
        PatBlt(context->dc, 0, 0, width, height, WHITENESS);
        CgiSetWindowExt(context, kUnit, kUnit, nullptr);
        CgiSetViewportExt(context, 1, -1, nullptr);
        CgiSetViewportOrg(context, 0, height, nullptr);
        desc.context = context;
        desc.penDetail = 1;
        desc.flatteningLevel = 1;
        desc.miter = 450;
        desc.fountainSteps = 20;
        desc.polyFillMode = ALTERNATE;
        desc.greekingThreshold = 9;
    }
    ~MemoryTarget() {
        SelectObject(context->dc, old);
        DeleteObject(bitmap);
        CgiDeleteContext(context);
    }
    COLORREF At(int x, int y) const { return GetPixel(context->dc, x, y) & 0xFFFFFF; }
    std::vector<COLORREF> Pixels() const {
        std::vector<COLORREF> all;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                all.push_back(At(x, y));
        return all;
    }
    // A background that shows any change: stripes of three colours.
    void Stripes() {
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                SetPixel(context->dc, x, y, (x / 3 + y / 5) % 3 == 0 ? RGB(200, 30, 40)
                                           : (x / 3 + y / 5) % 3 == 1 ? RGB(20, 180, 60) : RGB(250, 250, 240));
    }
};

// World point of a pixel.
POINT W(double px, double py) {
    return {static_cast<LONG>(px * kUnit), static_cast<LONG>((kH - py) * kUnit)};
}

struct Path {
    std::vector<POINT> points;
    std::vector<PathNodeType> types;
    Path& Move(POINT p, bool closed = false) {
        points.push_back(p);
        types.push_back(closed ? kNodeClose : 0);
        return *this;
    }
    Path& Line(POINT p) {
        points.push_back(p);
        types.push_back(kNodeLine);
        return *this;
    }
    Path& Close() {
        types.back() |= kNodeClose;
        return *this;
    }
    int Count() const { return static_cast<int>(points.size()); }
};

Path Box(double l, double t, double r, double b) {
    Path p;
    p.Move(W(l, t), true).Line(W(r, t)).Line(W(r, b)).Line(W(l, b)).Line(W(l, t)).Close();
    return p;
}

UdxFill Uniform(int r, int g, int b) {
    UdxFill fill;
    FillInitDefault(&fill, nullptr);
    fill.kind = kFillUniform;
    ClrMakeRgb(&fill.uniform.colour, r, g, b);
    return fill;
}

UdxFill Fountain(int type, int steps, int angle = 0) {
    UdxFill fill;
    FillInitDefault(&fill, nullptr);
    fill.kind = kFillFountain;
    fill.fountain.type = static_cast<int16_t>(type);
    fill.fountain.steps = static_cast<int16_t>(steps);
    fill.fountain.angle = angle;
    fill.fountain.midPoint = 50;
    fill.fountain.stopCount = 2;
    ClrMakeRgb(&fill.fountain.stops[0].colour, 255, 0, 0);
    fill.fountain.stops[0].position = 0;
    ClrMakeRgb(&fill.fountain.stops[1].colour, 0, 0, 255);
    fill.fountain.stops[1].position = 100;
    return fill;
}

UdxOutline Pen(int widthPixels, int r = 0, int g = 0, int b = 0) {
    UdxOutline outline;
    OutlineInitDefault(&outline, nullptr);
    outline.flags = kOutlineSolid;
    outline.width = widthPixels * kUnit;
    outline.aspect = 100;
    TransfoIdentity(&outline.matrix);
    ClrMakeRgb(&outline.colour, r, g, b);
    return outline;
}

std::vector<standin::GdiCall> Journal(HDC dc, const std::function<void()>& draw) {
    standin::TakeGdiJournal();
    standin::JournalDC(dc, true);
    draw();
    standin::JournalDC(dc, false);
    return standin::TakeGdiJournal();
}

int CountCalls(const std::vector<standin::GdiCall>& calls, const std::string& name) {
    int n = 0;
    for (const auto& c : calls)
        n += c.name == name;
    return n;
}

class GdiDeviceTest : public ::testing::Test {
  protected:
    void SetUp() override { Start(""); }
    void TearDown() override {
        UdxTerm();
        standin::SetBoxResponder(nullptr);
    }
    void Start(const std::string& configLines) {
        if (!LibResourceModule) {
            LibResourceModule = LoadLibraryA("UDXSTRINGS.DLL");
            ASSERT_NE(LibResourceModule, nullptr);
        }
        standin::SetBoxResponder([](const standin::ShownBox&) { return IDOK; });
        ConfigReset();
        standin::RegistryErase(HKEY_LOCAL_MACHINE);
        ConfigSetProduct("Quillon");
        ConfigSetVersion("6.0");
        ASSERT_TRUE(standin::RegistrySeed(
            HKEY_LOCAL_MACHINE, "[SOFTWARE\\Zelta\\Quillon\\6.0]\n\"ConfigDir\"=sz:d:\\prod\\config\n"));
        std::filesystem::create_directories(standin::HostPath("D:\\prod\\config"));
        std::ofstream(standin::HostPath("D:\\prod\\config\\DIZIZARE.INI"))
            << "[Config]\r\nDataDir=d:\\data\r\n" << configLines;
        ASSERT_EQ(UdxInit(), 1);
    }
    void Restart(const std::string& configLines) {
        UdxTerm();
        Start(configLines);
    }
};

} // namespace

TEST_F(GdiDeviceTest, TypesOneAndTwoDrawFilledAndOutlinedPathsOnAMemoryDC) {
    for (int type : {kUdxGdi, kUdxDisplay}) {
        MemoryTarget target;
        UdxFront* device = UdxCreateDevice(type, &target.desc);
        ASSERT_NE(device, nullptr) << type;
        EXPECT_EQ(UdxGetDeviceType(device), type);
        Path box = Box(20, 20, 80, 60);
        UdxFill fill = Uniform(0, 128, 255);
        UdxOutline pen = Pen(1, 255, 0, 0);
        UdxStyle style{&fill, &pen, nullptr, nullptr, nullptr};
        WorldRect bounds{W(20, 20).x, W(20, 20).y, W(80, 60).x, W(80, 60).y};
        WorldRect extent;
        EXPECT_EQ(UdxPolyCurve(device, &style, box.Count(), box.points.data(), box.types.data(), &bounds, &extent),
                  kUdxOk);
        EXPECT_EQ(target.At(50, 40), RGB(0, 128, 255)) << type;
        EXPECT_EQ(target.At(20, 40), RGB(255, 0, 0)) << type;
        EXPECT_EQ(target.At(10, 10), RGB(255, 255, 255)) << type;
        UdxDestroyDevice(device);
    }
}
