// Ghostscript as the judge of the PostScript device: test pictures printed to PostScript,
// wrapped in the test prolog and rendered at 150 dpi must agree pixel by pixel with the same
// pictures drawn by the DIB device, within a stated tolerance per colour channel, wherever
// neither picture has an edge (a pixel whose 3 x 3 neighbourhood is even in both); separations
// print each ink on its own plate.
#include "ps_test.h"
#include "udx_test.h"

#include "rconvert.h"
#include "udxdib.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>

namespace {

constexpr int kPixels = 150;      // one inch at 150 dpi
constexpr int32_t kInch = 254000; // world units

typedef std::function<void(UdxFront*)> Picture;

struct Path {
    std::vector<POINT> points;
    std::vector<PathNodeType> types;
};

POINT P(double x, double y) {
    return POINT{static_cast<LONG>(x * kInch), static_cast<LONG>(y * kInch)};
}

Path Polygon(std::initializer_list<POINT> corners) {
    Path p;
    for (POINT q : corners) {
        p.points.push_back(q);
        p.types.push_back(p.types.empty() ? PathNodeType(kNodeStart | kNodeClose) : PathNodeType(kNodeLine));
    }
    p.points.push_back(p.points[0]);
    p.types.push_back(kNodeLine | kNodeClose);
    return p;
}

void Draw(UdxFront* front, const Path& path, const UdxFill* fill, const UdxOutline* outline) {
    UdxStyle style{fill, outline, nullptr, nullptr, nullptr};
    WorldRect bounds;
    GeoBoundingBox(path.points.data(), static_cast<int>(path.points.size()), &bounds);
    WorldRect extent{};
    ASSERT_EQ(UdxPolyCurve(front, &style, static_cast<int>(path.points.size()), path.points.data(),
                           path.types.data(), &bounds, &extent),
              kUdxOk);
}

RasterImage* DrawWithDib(const Picture& picture, const UdxCallbackSet& callbacks = {}) {
    UdxDibDesc desc{};
    desc.callbacks = callbacks;
    desc.newImage = 1;
    desc.format = kDibFormatRgb;
    desc.width = desc.height = kPixels;
    desc.xResolution = desc.yResolution = 150;
    desc.world = {0, kInch - 1, kInch - 1, 0};
    desc.fountainSteps = 20;
    UdxFront* front = UdxCreateDevice(kUdxDib, &desc);
    EXPECT_NE(front, nullptr);
    if (!front) return nullptr;
    picture(front);
    UdxDestroyDevice(front);
    return desc.image;
}

std::string DrawWithPostScript(const Picture& picture, CapturedJob* c) {
    UdxFront* front = UdxCreateDevice(kUdxPostScript, &c->job);
    EXPECT_NE(front, nullptr);
    if (!front) return {};
    picture(front);
    UdxDestroyDevice(front);
    return c->Take();
}

struct Verdict {
    int compared = 0;
    int differing = 0;
    int worst = 0;
};

// Pixels whose 3 x 3 neighbourhood is even in both pictures are compared; edges are left out.
Verdict Compare(const RasterImage* dib, const RenderedPage& page, int tolerance) {
    std::vector<uint8_t> reference(size_t(kPixels) * kPixels * 3);
    for (int y = 0; y < kPixels; ++y)
        for (int x = 0; x < kPixels; ++x) {
            ColorRecord c;
            RasterGetPixel(&c, dib, x, kPixels - 1 - y);
            uint8_t* p = &reference[(size_t(y) * kPixels + x) * 3];
            p[0] = c.value[2], p[1] = c.value[1], p[2] = c.value[0];
        }
    auto even = [&](const uint8_t* image, int x, int y) {
        const uint8_t* centre = &image[(size_t(y) * kPixels + x) * 3];
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int nx = x + dx, ny = y + dy;
                if (nx < 0 || ny < 0 || nx >= kPixels || ny >= kPixels) continue;
                const uint8_t* q = &image[(size_t(ny) * kPixels + nx) * 3];
                for (int k = 0; k < 3; ++k)
                    if (std::abs(q[k] - centre[k]) > tolerance) return false;
            }
        return true;
    };
    Verdict v;
    for (int y = 0; y < kPixels; ++y)
        for (int x = 0; x < kPixels; ++x) {
            if (!even(reference.data(), x, y) || !even(page.rgb.data(), x, y)) continue;
            ++v.compared;
            const uint8_t* a = &reference[(size_t(y) * kPixels + x) * 3];
            const uint8_t* b = page.At(x, y);
            int d = 0;
            for (int k = 0; k < 3; ++k)
                d = std::max(d, std::abs(a[k] - b[k]));
            v.worst = std::max(v.worst, d);
            v.differing += d > tolerance;
        }
    return v;
}

// A line of text in the Windows character set: its character codes and their positions, each
// character after the advance of the one before.
struct Line {
    std::vector<uint16_t> codes;
    std::vector<POINT> positions;
};

Line Place(const char* font, const char* text, POINT at, int32_t size) {
    TransfoMatrix identity;
    TransfoIdentity(&identity);
    FontHandle handle = FMRealizeFont(nullptr, TestFontIndex(font), kFontStyleNormal, size, &identity, 0, 0);
    Line line;
    for (const char* p = text; *p; ++p) {
        line.codes.push_back(static_cast<uint8_t>(*p));
        line.positions.push_back(at);
        int32_t width = 0;
        FMGetCharWidths(handle, &line.codes.back(), 1, &width);
        at.x += width;
    }
    FMReleaseFont(handle);
    return line;
}

void Codes(UdxFront* front, const char* font, const Line& line, int32_t size, const UdxFill* fill,
           const UdxOutline* outline = nullptr) {
    TransfoMatrix identity;
    TransfoIdentity(&identity);
    UdxStyle style{fill, outline, nullptr, nullptr, nullptr};
    const int index = TestFontIndex(font);
    const WorldRect box{0, kInch, kInch, 0};
    ASSERT_EQ(UdxBeginTextGroup(front, &style, &identity, &box), kUdxOk);
    ASSERT_EQ(UdxSetTextStyle(front, &style, index, kFontStyleNormal, size, 0), kUdxOk);
    ASSERT_EQ(
        UdxDrawChars(front, static_cast<int>(line.codes.size()), line.codes.data(), line.positions.data()),
        kUdxOk);
    ASSERT_EQ(UdxEndTextGroup(front), kUdxOk);
}

void Text(UdxFront* front, const char* font, const char* text, POINT at, int32_t size, const UdxFill* fill,
          const UdxOutline* outline = nullptr) {
    Codes(front, font, Place(font, text, at, size), size, fill, outline);
}

UdxFill Cmyk(int c, int m, int y, int k) {
    UdxFill fill = UniformFill(0, 0, 0);
    ClrMake(&fill.uniform.colour, kModelCmyk100, c, m, y, k);
    return fill;
}

struct JudgeOptions {
    uint32_t options2 = 0;
    std::string prolog; // added to the test prolog
    int wrap = 0;
    UdxCallbackSet callbacks{}; // of both devices
    int knownDifferences = 0;   // pixels where the DIB device is known to draw wrong
    Picture dibPicture;         // what the DIB device draws, when not the same picture
};

class PsJudgeTest : public PsEngineTest {
  protected:
    void Judge(const char* name, const Picture& picture, int tolerance, const JudgeOptions& o = {}) {
        SCOPED_TRACE(name);
        RasterImage* dib = DrawWithDib(o.dibPicture ? o.dibPicture : picture, o.callbacks);
        ASSERT_NE(dib, nullptr);
        CapturedJob c;
        c.job.options2 = o.options2;
        c.job.callbacks = o.callbacks;
        c.state.wrap = o.wrap;
        const std::string content = DrawWithPostScript(picture, &c);
        std::vector<RenderedPage> pages;
        std::string log;
        ASSERT_TRUE(RenderWithGhostscript(content, 72, 72, &pages, &log, o.prolog))
            << log << "\n"
            << content.substr(0, 4000);
        ASSERT_EQ(pages.size(), 1u);
        ASSERT_EQ(pages[0].width, kPixels);
        const Verdict v = Compare(dib, pages[0], tolerance);
        EXPECT_GT(v.compared, kPixels * kPixels / 2);
        EXPECT_LE(v.differing, o.knownDifferences) << "worst " << v.worst;
        RasterImageFree(dib);
    }
};

} // namespace

TEST_F(PsJudgeTest, PathsAndOutlines) {
    Judge(
        "paths",
        [](UdxFront* front) {
            UdxFill red = Cmyk(0, 100, 100, 0), blue = Cmyk(100, 100, 0, 0);
            Draw(front, Polygon({P(0.1, 0.1), P(0.5, 0.1), P(0.5, 0.4), P(0.1, 0.4)}), &red, nullptr);
            // A closed shape of a curve and lines, filled and outlined.
            Path leaf;
            leaf.points = {P(0.55, 0.1), P(0.95, 0.1),  P(0.95, 0.3),
                           P(0.75, 0.5), P(0.55, 0.45), P(0.55, 0.1)};
            leaf.types = {kNodeStart | kNodeClose, kNodeLine, kNodeControl, kNodeControl, kNodeCurve,
                          kNodeLine | kNodeClose};
            UdxOutline pen = SolidPen(kInch / 50, 0, 0, 0);
            pen.join = 1;
            Draw(front, leaf, &blue, &pen);
            // An open polyline with a round pen.
            Path zigzag;
            zigzag.points = {P(0.1, 0.6), P(0.3, 0.9), P(0.5, 0.6), P(0.7, 0.9)};
            zigzag.types = {kNodeStart, kNodeLine, kNodeLine, kNodeLine};
            UdxOutline green = SolidPen(kInch / 25, 0, 0, 0);
            ClrMake(&green.colour, kModelCmyk100, 100, 0, 100, 0);
            green.cap = 1;
            green.join = 1;
            Draw(front, zigzag, nullptr, &green);
        },
        40);
}

namespace {

UdxFill CmykFountain(int type, int steps, int angleDegrees, std::initializer_list<std::array<int, 5>> stops) {
    UdxFill fill = FountainFill(type, steps, angleDegrees * 1000000, RGB(0, 0, 0), RGB(0, 0, 0));
    FillFountain& f = fill.fountain;
    f.stopCount = 0;
    for (const auto& s : stops) {
        ClrMake(&f.stops[f.stopCount].colour, kModelCmyk100, s[0], s[1], s[2], s[3]);
        f.stops[f.stopCount++].position = static_cast<int16_t>(s[4]);
    }
    f.blend = f.stopCount > 2 ? 3 : 0;
    return fill;
}

} // namespace

TEST_F(PsJudgeTest, EveryFountainTypeBandsAsTheDibDevice) {
    // Bands of one step differ by 25 or more in some channel: a tolerance of 12 takes rounding of
    // the ramp but no band out of its place. The shapes are not their boxes, so that each
    // fountain is measured on the object's box and clipped to its path.
    struct Case {
        const char* name;
        UdxFill fill;
    };
    auto offset = [](UdxFill f, int pad, int cx, int cy) {
        f.fountain.edgePad = static_cast<int16_t>(pad);
        f.fountain.centreX = cx;
        f.fountain.centreY = cy;
        return f;
    };
    const std::array<int, 5> cyan{100, 0, 0, 0, 0}, yellow{0, 0, 100, 0, 100}, magenta{0, 100, 0, 0, 0},
        white{0, 0, 0, 0, 100};
    const Case cases[] = {
        {"linear", CmykFountain(kFountainLinear, 10, 0, {cyan, yellow})},
        {"linear turned, padded", offset(CmykFountain(kFountainLinear, 8, 30, {cyan, yellow}), 20, 0, 0)},
        {"linear through three stops",
         CmykFountain(kFountainLinear, 10, 90, {cyan, {0, 100, 0, 0, 30}, yellow})},
        {"radial off centre", offset(CmykFountain(kFountainRadial, 10, 0, {magenta, white}), 0, 20, -10)},
        {"radial padded", offset(CmykFountain(kFountainRadial, 6, 0, {magenta, white}), 25, 0, 0)},
        {"conical", offset(CmykFountain(kFountainConical, 12, 45, {cyan, yellow}), 0, 10, 0)},
        {"conical of two steps", CmykFountain(kFountainConical, 2, 120, {cyan, yellow})},
        {"square turned, padded, off centre",
         offset(CmykFountain(kFountainSquare, 10, 20, {magenta, white}), 10, 10, 10)},
    };
    for (const Case& c : cases) {
        const UdxFill fill = c.fill;
        Judge(
            c.name,
            [fill](UdxFront* front) {
                Draw(front, Polygon({P(0.1, 0.15), P(0.9, 0.1), P(0.85, 0.85), P(0.45, 0.95), P(0.15, 0.8)}),
                     &fill, nullptr);
            },
            12);
    }
}

TEST_F(PsJudgeTest, DashesRunInPenWidths) {
    // Dash lengths count in pen widths on every device: thick dashed lines of each cap, a dashed
    // closed frame whose pattern turns its corners, and dash arrays of two and four lengths.
    Judge(
        "dashes",
        [](UdxFront* front) {
            struct Line {
                double y;
                int cap;
                std::vector<int16_t> dashes;
            };
            const Line lines[] = {{0.9, 0, {3, 1}}, {0.78, 1, {2, 2}}, {0.66, 2, {4, 2, 1, 2}}};
            for (const Line& l : lines) {
                UdxOutline pen = SolidPen(kInch / 40, 0, 0, 0);
                ClrMake(&pen.colour, kModelCmyk100, 100, 0, 0, 0);
                pen.flags |= kOutlineDashed;
                pen.cap = static_cast<uint16_t>(l.cap);
                pen.dashCount = static_cast<int16_t>(l.dashes.size());
                std::copy(l.dashes.begin(), l.dashes.end(), pen.dashes);
                Path line;
                line.points = {P(0.08, l.y), P(0.92, l.y)};
                line.types = {kNodeStart, kNodeLine};
                Draw(front, line, nullptr, &pen);
            }
            UdxOutline frame = SolidPen(kInch / 50, 0, 0, 0);
            ClrMake(&frame.colour, kModelCmyk100, 0, 100, 0, 0);
            frame.flags |= kOutlineDashed;
            frame.dashCount = 2;
            frame.dashes[0] = 5;
            frame.dashes[1] = 3;
            Draw(front, Polygon({P(0.15, 0.1), P(0.85, 0.1), P(0.85, 0.5), P(0.15, 0.5)}), nullptr, &frame);
        },
        40);
}

TEST_F(PsJudgeTest, JoinsMeetAsTheDibDrawsThem) {
    // Thick zigzags with corners of 90 and 60 degrees, below the miter limit of every device.
    auto zigzag = [](int join) {
        return [join](UdxFront* front) {
            UdxOutline pen = SolidPen(kInch / 20, 0, 0, 0);
            ClrMake(&pen.colour, kModelCmyk100, 0, 100, 100, 0);
            pen.join = static_cast<uint16_t>(join);
            Path line;
            line.points = {P(0.1, 0.3), P(0.3, 0.6), P(0.5, 0.3), P(0.65, 0.56), P(0.9, 0.56)};
            line.types = {kNodeStart, kNodeLine, kNodeLine, kNodeLine, kNodeLine};
            Draw(front, line, nullptr, &pen);
        };
    };
    Judge("miter joins", zigzag(0), 40);
    // Round joins of a pen with butt caps: a whole round nib at each corner.
    Judge("round joins", zigzag(1), 40);
}

TEST_F(PsJudgeTest, OutlinesWithArrowheads) {
    MemHandle arrow = ArrowBlock(254000, 127000);
    Judge(
        "arrows",
        [arrow](UdxFront* front) {
            UdxOutline pen = SolidPen(kInch / 30, 0, 0, 0);
            pen.startArrow = arrow;
            pen.endArrow = arrow;
            Path line;
            line.points = {P(0.15, 0.3), P(0.85, 0.3)};
            line.types = {kNodeStart, kNodeLine};
            Draw(front, line, nullptr, &pen);
            Path bend;
            bend.points = {P(0.15, 0.6), P(0.5, 0.85), P(0.85, 0.6)};
            bend.types = {kNodeStart, kNodeLine, kNodeLine};
            pen.startArrow = 0;
            Draw(front, bend, nullptr, &pen);
        },
        40);
    MemFree(arrow);
}

TEST_F(PsJudgeTest, TextInThreeFonts) {
    Judge(
        "text",
        [](UdxFront* front) {
            UdxFill black = Cmyk(0, 0, 0, 100), blue = Cmyk(100, 100, 0, 0);
            const int32_t size = kInch / 5;
            Text(front, "Arial", "Hag", P(0.05, 0.72), size, &black);
            Text(front, "Times New Roman", "Hag", P(0.05, 0.42), size, &blue);
            Text(front, "Courier New", "Hag", P(0.05, 0.12), size, &black);
        },
        40);
}

TEST_F(PsJudgeTest, FilledTextKeepsItsOutline) {
    // Fill, then outline, as the screen shows it; an outline behind the fill is half hidden.
    UdxFill yellow = Cmyk(0, 0, 100, 0);
    UdxOutline pen = SolidPen(kInch / 60, 0, 0, 0);
    ClrMake(&pen.colour, kModelCmyk100, 0, 100, 0, 0);
    UdxOutline behind = pen;
    behind.flags |= kOutlineBehind;
    Judge(
        "filled and outlined text",
        [&](UdxFront* front) {
            Text(front, "Arial", "HO", P(0.05, 0.55), kInch * 2 / 5, &yellow, &pen);
            Text(front, "Times New Roman", "HO", P(0.05, 0.1), kInch * 2 / 5, &yellow, &behind);
        },
        40);
}

TEST_F(PsJudgeTest, TextAboveCode255PrintsItsCharacter) {
    // Codes above 255 that the font's character set holds print as those characters (the Euro
    // sign and S caron as bytes 128 and 138; e acute arriving as 8-bit text, widened with its
    // sign); L with stroke, which the set lacks, prints from the font's glyph as on the DIB
    // device; a character the font lacks prints nothing, never the character of its low byte.
    const Line bytes = Place("Arial", "\x80\x8A\xE9", P(0.05, 0.55), kInch / 3);
    Line wide = bytes;
    wide.codes = {0x20AC, 0x0160, 0xFFE9};
    Line lacking = Place("Arial", "\x41\x41", P(0.05, 0.15), kInch / 3);
    lacking.codes = {0x0141, 0x4E41};
    Line stroke = lacking;
    stroke.codes.pop_back();
    stroke.positions.pop_back();
    UdxFill black = Cmyk(0, 0, 0, 100);
    JudgeOptions options;
    options.dibPicture = [&](UdxFront* front) {
        Codes(front, "Arial", bytes, kInch / 3, &black);
        Codes(front, "Arial", stroke, kInch / 3, &black);
    };
    Judge(
        "codes above 255",
        [&](UdxFront* front) {
            Codes(front, "Arial", wide, kInch / 3, &black);
            Codes(front, "Arial", lacking, kInch / 3, &black);
        },
        40, options);
}

TEST_F(PsJudgeTest, WrappedContentIsValidPostScript) {
    // Wrap mode collects every object into arrays; the page must still render as unwrapped.
    const Picture picture = [](UdxFront* front) {
        UdxFill red = Cmyk(0, 100, 100, 0);
        UdxOutline pen = SolidPen(kInch / 50, 0, 0, 0);
        Draw(front, Polygon({P(0.2, 0.2), P(0.8, 0.2), P(0.8, 0.8), P(0.2, 0.8)}), &red, &pen);
        Text(front, "Arial", "Wx(", P(0.25, 0.4), kInch / 6, &red);
    };
    CapturedJob plain, wrapped;
    wrapped.state.wrap = 1;
    const std::string a = DrawWithPostScript(picture, &plain), b = DrawWithPostScript(picture, &wrapped);
    ASSERT_NE(a, b);
    std::vector<RenderedPage> pa, pb;
    std::string log;
    ASSERT_TRUE(RenderWithGhostscript(a, 72, 72, &pa, &log)) << log;
    ASSERT_TRUE(RenderWithGhostscript(b, 72, 72, &pb, &log)) << log << "\n" << b.substr(0, 3000);
    ASSERT_EQ(pa.size(), 1u);
    ASSERT_EQ(pb.size(), 1u);
    EXPECT_EQ(pa[0].rgb, pb[0].rgb);
}

TEST_F(PsJudgeTest, SeparationsPutEachInkOnItsPlate) {
    // Four squares of the four process inks and a registration mark; each plate shows its
    // square and the mark, and nothing else.
    const Picture picture = [](UdxFront* front) {
        const double corners[4][2] = {{0.1, 0.55}, {0.55, 0.55}, {0.1, 0.1}, {0.55, 0.1}};
        for (int i = 0; i < 4; ++i) {
            UdxFill ink = Cmyk(i == 0 ? 100 : 0, i == 1 ? 100 : 0, i == 2 ? 100 : 0, i == 3 ? 100 : 0);
            const double x = corners[i][0], y = corners[i][1];
            Draw(front, Polygon({P(x, y), P(x + 0.35, y), P(x + 0.35, y + 0.35), P(x, y + 0.35)}), &ink,
                 nullptr);
        }
        UdxFill mark = UniformFill(0, 0, 0);
        ClrMake(&mark.uniform.colour, kModelRegistration, 100, 100, 100, 100);
        Draw(front, Polygon({P(0.45, 0.45), P(0.55, 0.45), P(0.55, 0.55), P(0.45, 0.55)}), &mark, nullptr);
    };
    // The plate's prolog prints the plate's channel alone, as black.
    for (int plate = 0; plate < 4; ++plate) {
        SCOPED_TRACE(plate);
        CapturedJob c;
        c.job.outputFlags |= kPsSeparations;
        ClrMake(&c.state.currentPlate, kModelCmyk100, plate == 0 ? 100 : 0, plate == 1 ? 100 : 0,
                plate == 2 ? 100 : 0, plate == 3 ? 100 : 0);
        const std::string content = DrawWithPostScript(picture, &c);
        const std::string plateProlog =
            "/@fillc {0 0 0 $fc " + std::to_string(plate) + " get setcmykcolor} def\n";
        std::vector<RenderedPage> pages;
        std::string log;
        ASSERT_TRUE(RenderWithGhostscript(content, 72, 72, &pages, &log, plateProlog)) << log;
        ASSERT_EQ(pages.size(), 1u);
        const int centres[4][2] = {{41, 41}, {108, 41}, {41, 108}, {108, 108}}; // x, y downwards
        for (int i = 0; i < 4; ++i) {
            const uint8_t* p = pages[0].At(centres[i][0], centres[i][1]);
            if (i == plate)
                EXPECT_LT(p[0], 40) << "square " << i;
            else
                EXPECT_GT(p[0], 215) << "square " << i;
        }
        EXPECT_LT(pages[0].At(75, 75)[0], 40) << "registration";
    }
}

namespace {

// Four coloured quadrants over a grey ramp and a one-bit checker, drawn as images.
void Images(UdxFront* front) {
    RasterImage* colour = RasterImageCreate(RIMG_RGB24, 8, 8, 0, 0);
    RasterImage* grey = RasterImageCreate(RIMG_GREY8, 4, 1, 0, 0);
    RasterImage* bits = RasterImageCreate(RIMG_BITS1, 4, 4, 0, 0);
    // New pixels hold whatever the allocator left.
    RasterImageFill(bits, 0);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            uint8_t* p = RasterImagePixelAddress(colour, x, y);
            // Row 0 is the bottom: blue over red and green, yellow at the bottom right.
            const bool top = y >= 4, right = x >= 4;
            p[0] = top && !right ? 220 : 0;
            p[1] = right ? 200 : 0;
            p[2] = !top ? 220 : 0;
        }
    for (int x = 0; x < 4; ++x)
        *RasterImagePixelAddress(grey, x, 0) = static_cast<uint8_t>(x * 80);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            if ((x + y) % 2) RasterImagePixelAddress(bits, 0, y)[0] |= uint8_t(0x80 >> x);
    NamedImage* images[3] = {NamedImageFromRasterImage(colour), NamedImageFromRasterImage(grey),
                             NamedImageFromRasterImage(bits)};
    TransfoMatrix identity;
    TransfoIdentity(&identity);
    const WorldRect places[3] = {{P(0.1, 0.9).x, P(0.1, 0.9).y, P(0.5, 0.5).x, P(0.5, 0.5).y},
                                 {P(0.55, 0.9).x, P(0.55, 0.9).y, P(0.95, 0.6).x, P(0.95, 0.6).y},
                                 {P(0.2, 0.4).x, P(0.2, 0.4).y, P(0.6, 0.0).x, P(0.6, 0.0).y}};
    UdxFill under = Cmyk(0, 0, 100, 0);
    UdxOutline pen = SolidPen(kInch / 100, 0, 0, 0);
    ClrMake(&pen.colour, kModelCmyk100, 100, 0, 0, 0);
    const UdxStyle mono{&under, &pen, nullptr, nullptr, nullptr};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(UdxDrawImage(front, i == 2 ? &mono : nullptr, images[i], i == 2 ? 0 : 3, &places[i],
                               &identity, &places[i], 0, 0),
                  kUdxOk);
    for (NamedImage* image : images)
        NamedImageRelease(image);
    RasterImageFree(colour);
    RasterImageFree(grey);
    RasterImageFree(bits);
}

} // namespace

TEST_F(PsJudgeTest, ImagesInHexAndAscii85) {
    Judge("hex", Images, 40);
    JudgeOptions level2, wrapped;
    level2.options2 = kPsOpt2Level2;
    level2.prolog = "/UseLevel2 true def\n";
    wrapped.wrap = 1;
    Judge("ascii85", Images, 40, level2);
    Judge("wrapped", Images, 40, wrapped);
}

namespace {

// The pattern of the vector fills: a magenta square over a quarter of its picture area and a
// thin cyan frame around it, so that a pattern painted solid or with its frame left as the
// current path shows.
int DrawPatternSquare(UdxDevice* target, int, void*) {
    auto* front = static_cast<UdxFront*>(target);
    UdxFill magenta = Cmyk(0, 100, 0, 0);
    Draw(front, Polygon({P(0, 0), P(0.1, 0), P(0.1, 0.1), P(0, 0.1)}), &magenta, nullptr);
    UdxOutline pen = SolidPen(kInch / 100, 0, 0, 0);
    ClrMake(&pen.colour, kModelCmyk100, 100, 0, 0, 0);
    Draw(front, Polygon({P(0.03, 0.13), P(0.17, 0.13), P(0.17, 0.17), P(0.03, 0.17)}), nullptr, &pen);
    return 1;
}

// A vector fill of that pattern in square tiles of `side`.
UdxFill SquarePattern(int32_t side) {
    UdxFill fill{};
    fill.kind = kFillVector;
    fill.pattern.pattern = 3;
    fill.pattern.tile = {side, side, 0, 0, 0, 0};
    fill.pattern.area = {0, kInch / 5, kInch / 5, 0};
    return fill;
}

UdxCallbackSet PatternCallbacks() {
    UdxCallbackSet set{};
    set.pattern = DrawPatternSquare;
    return set;
}

} // namespace

TEST_F(PsJudgeTest, BitmapAndVectorPatternsTileTheirShape) {
    // A one-bit bitmap of bars along its left side and its top rows (the rows are stored bottom
    // row first); its clear bits take the first colour. Cells start at the
    // object's left-top corner on both devices, moved right and down by the origin offsets, each
    // row or column moved on by the stagger.
    const uint32_t bitmap = MonoBlock(8, 8, [](int x, int y) { return x < 2 || y < 3; });
    const Path square = Polygon({P(0.13, 0.17), P(0.83, 0.17), P(0.83, 0.87), P(0.13, 0.87)});
    struct Placement {
        const char* name;
        FillTile tile;
    } placements[] = {{"plain", {kInch / 5, kInch / 5, 0, 0, 0, 0}},
                      {"offsets", {kInch / 5, kInch / 4, 30, 45, 0, 0}},
                      {"row stagger", {kInch / 4, kInch / 5, 0, 20, 30, 0}},
                      {"column stagger", {kInch / 5, kInch / 4, 25, 0, 40, kTileStaggerColumns}}};
    for (const Placement& placement : placements) {
        UdxFill mono{};
        mono.kind = kFillMonoBitmap1;
        mono.mono.bitmap = bitmap;
        mono.mono.tile = placement.tile;
        ClrMake(&mono.mono.first, kModelCmyk100, 100, 0, 0, 0);
        ClrMake(&mono.mono.second, kModelCmyk100, 0, 0, 100, 0);
        Judge((std::string("bitmap pattern, ") + placement.name).c_str(),
              [&](UdxFront* front) { Draw(front, square, &mono, nullptr); }, 40);
    }
    MemFree(bitmap);

    JudgeOptions level2;
    level2.callbacks = PatternCallbacks();
    level2.options2 = kPsOpt2Level2;
    for (const Placement& placement : placements) {
        UdxFill vector = SquarePattern(kInch / 5);
        vector.pattern.tile = placement.tile;
        Judge((std::string("vector pattern, ") + placement.name).c_str(),
              [&](UdxFront* front) { Draw(front, square, &vector, nullptr); }, 40, level2);
    }
    const UdxFill vector = SquarePattern(kInch / 5);
    // Level 2 is off for the pattern alone.
    CapturedJob c;
    c.job.options2 = kPsOpt2Level2;
    c.job.callbacks = PatternCallbacks();
    UdxFront* front = UdxCreateDevice(kUdxPostScript, &c.job);
    ASSERT_NE(front, nullptr);
    Draw(front, square, &vector, nullptr);
    UdxDestroyDevice(front);
    EXPECT_NE(c.Take().find("/UseLevel2 false def"), std::string::npos);
    EXPECT_EQ(c.job.options2 & kPsOpt2Level2, kPsOpt2Level2);
}

TEST_F(PsJudgeTest, PatternFilledTextKeepsItsPatternForEveryGlyph) {
    // Each glyph's fill runs the pattern; what the pattern sets must not leak into the next glyph.
    const UdxFill vector = SquarePattern(kInch / 10);
    JudgeOptions options;
    options.callbacks = PatternCallbacks();
    Judge(
        "pattern text",
        [&](UdxFront* front) { Text(front, "Arial", "HHH", P(0.05, 0.3), kInch / 2, &vector); }, 40, options);
}
