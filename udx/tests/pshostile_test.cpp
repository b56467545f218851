// Whatever a record holds, the PostScript device writes a page a printer runs: hostile paths,
// pens, fills, screens, matrices, arrowheads, clip regions and text, one by one and in seeded
// random mixes, each page run through Ghostscript's null device; where the GDI devices give such
// a record a meaning, the page carries the same one.
#include "ps_test.h"
#include "udx_test.h"

#include "cliparea.h"

#include <cmath>
#include <climits>
#include <cstring>
#include <functional>
#include <limits>
#include <random>

namespace {

// World units are a tenth of a micrometre: 25.4 mm times 10000 units is 254000.
constexpr int32_t kInch = 254000;

// The two arrays run in parallel. Draw takes the node count from points alone and hands both
// arrays on with it, so types must hold at least as many entries.
struct Path {
    std::vector<POINT> points;
    std::vector<PathNodeType> types;
};

// The fifth node repeats the first, so the outline ends where it began. The close flag stands on
// both the start node and the last one.
Path Square(int32_t left, int32_t bottom, int32_t side) {
    return {{{left, bottom},
             {left + side, bottom},
             {left + side, bottom + side},
             {left, bottom + side},
             {left, bottom}},
            {kNodeStart | kNodeClose, kNodeLine, kNodeLine, kNodeLine, kNodeLine | kNodeClose}};
}

// Sends one path through the device's public entry point, with its bounds measured from the points
// themselves. A null fill or outline leaves that part out of the style. The extent that comes back
// is dropped, and callers here ignore the result too, because the tests judge the page and not the
// return value.
int Draw(UdxFront* front, const Path& path, const UdxFill* fill, const UdxOutline* outline) {
    UdxStyle style{fill, outline, nullptr, nullptr, nullptr};
    WorldRect bounds;
    GeoBoundingBox(path.points.data(), static_cast<int>(path.points.size()), &bounds);
    WorldRect extent{};
    return UdxPolyCurve(front, &style, static_cast<int>(path.points.size()), path.points.data(),
                        path.types.data(), &bounds, &extent);
}

// Magenta in CMYK replaces the black that SolidPen was given, so the stroke differs in ink from
// the cyan of Uniform. The width is 254000 / 50 = 5080 units, a fiftieth of an inch.
UdxOutline Pen() {
    UdxOutline pen = SolidPen(kInch / 50, 0, 0, 0);
    ClrMake(&pen.colour, kModelCmyk100, 0, 100, 0, 0);
    return pen;
}

UdxFill Uniform() {
    UdxFill fill = UniformFill(0, 0, 0);
    ClrMake(&fill.uniform.colour, kModelCmyk100, 100, 0, 0, 0);
    return fill;
}

// The stop count is written over whatever FountainFill set, without adding or removing stops, so a
// case can claim none (0) or far more than were filled in (300).
UdxFill Fountain(int type, int steps, int stops) {
    UdxFill fill = FountainFill(type, steps, 30000000, RGB(0, 0, 255), RGB(255, 255, 0));
    fill.fountain.stopCount = static_cast<int16_t>(stops);
    return fill;
}

// The callback ExpectValid installs for vector patterns. It draws back into the device it is
// handed, whatever pattern number comes with the call, and returns 1. The square's side is half
// that of the default area in VectorTiles, 12700 against 25400 units.
int PlainPattern(UdxDevice* target, int, void*) {
    UdxFill fill = Uniform();
    const Path square = Square(0, 0, kInch / 20);
    Draw(static_cast<UdxFront*>(target), square, &fill, nullptr);
    return 1;
}

// The area is given as left, top, right, bottom, with the top above the bottom; the default is a
// square of a tenth of an inch. Width and height are the size of the tile on the page, so the
// ratio of tile to area becomes the scale of the pattern matrix.
UdxFill VectorTiles(int32_t width, int32_t height, WorldRect area = {0, kInch / 10, kInch / 10, 0}) {
    UdxFill fill{};
    fill.kind = kFillVector;
    fill.pattern.pattern = 1;
    fill.pattern.tile = {width, height, 0, 0, 0, 0};
    fill.pattern.area = {area.left, area.top, area.right, area.bottom};
    return fill;
}

// A monochrome bitmap fill over `bitmap` (the caller frees it).
UdxFill BitmapTiles(uint32_t bitmap, int32_t width, int32_t height) {
    UdxFill fill{};
    fill.kind = kFillMonoBitmap1;
    fill.mono.bitmap = bitmap;
    fill.mono.tile = {width, height, 0, 0, 0, 0};
    // Cyan and yellow for the two bit values, neither of them the pen's magenta.
    ClrMake(&fill.mono.first, kModelCmyk100, 100, 0, 0, 0);
    ClrMake(&fill.mono.second, kModelCmyk100, 0, 0, 100, 0);
    return fill;
}

// An arrowhead block of the given nodes (the layout ArrowBlock writes).
MemHandle ArrowOf(int32_t size, const std::vector<PathNodeType>& types, const std::vector<POINT>& points) {
    const int count = static_cast<int>(types.size());
    // The header of 10 bytes and the type bytes are rounded up to a multiple of 4, and the stored
    // offset is 4 less than where the points begin. Three nodes: (10 + 3 + 3) / 4 * 4 - 4 = 12, so
    // the points start at byte 16 and the block takes 12 + 4 + 24 = 40 bytes.
    const int offset = (10 + count + 3) / 4 * 4 - 4;
    MemHandle handle = 0;
    void* address = nullptr;
    EXPECT_TRUE(MemAllocLock(&handle, &address, offset + 4 + 8 * count));
    auto* bytes = static_cast<uint8_t*>(address);
    const uint16_t n = static_cast<uint16_t>(count), at = static_cast<uint16_t>(offset);
    std::memcpy(bytes, &size, 4);
    std::memcpy(bytes + 4, &n, 2);
    std::memcpy(bytes + 6, &at, 2);
    // Both copies take their length from types, so points must have at least as many entries. The
    // node types and the size go in as given, for the device to cope with.
    std::memcpy(bytes + 10, types.data(), count);
    std::memcpy(bytes + offset + 4, points.data(), 8 * count);
    MemUnlock(handle);
    return handle;
}

// One run of text as a full group: the style is set after the group begins and before the
// characters are drawn, and the group is closed again. The count comes from codes, so positions
// must be at least as long. The font height is a sixth of an inch, 12 points.
void Text(UdxFront* front, const std::vector<uint16_t>& codes, const std::vector<POINT>& positions,
          const TransfoMatrix& matrix, const UdxFill* fill, const UdxOutline* outline = nullptr) {
    UdxStyle style{fill, outline, nullptr, nullptr, nullptr};
    const WorldRect box{0, kInch, kInch, 0};
    UdxBeginTextGroup(front, &style, &matrix, &box);
    UdxSetTextStyle(front, &style, TestFontIndex("Arial"), kFontStyleNormal, kInch / 6, 0);
    UdxDrawChars(front, static_cast<int>(codes.size()), codes.data(), positions.data());
    UdxEndTextGroup(front);
}

TransfoMatrix Identity() {
    TransfoMatrix m;
    TransfoIdentity(&m);
    return m;
}

typedef std::function<void(UdxFront*)> Record;

// The name is kept as a bare pointer, so it must outlive the run; the tests pass string literals.
// Both texts are looked for in the plain page and in the wrapped one, so they must be fragments
// that do not change with wrap mode. A null skips that check.
struct Case {
    const char* name;
    Record draw;
    const char* expected = nullptr; // text the page must hold, where the GDI devices fix a meaning
    const char* absent = nullptr;   // and text it must not
};

class PsHostileTest : public PsEngineTest {
  protected:
    // The page of every record, plain and wrapped, through Ghostscript in one run.
    void ExpectValid(const std::vector<Case>& cases) {
        // Pages and names grow together, and the errors are read back by the same index, which
        // ties a Ghostscript message to its case. Two cases give four pages: 0 and 1 from the
        // first, 2 and 3 from the second.
        std::vector<std::string> pages, names;
        for (const Case& c : cases)
            for (int wrap = 0; wrap < 2; ++wrap) {
                const std::string name = std::string(c.name) + (wrap ? ", wrapped" : "");
                SCOPED_TRACE(name);
                CapturedJob job;
                // Wrap mode and the pattern callback are set before the device is created from the
                // job.
                job.state.wrap = wrap;
                job.job.callbacks.pattern = PlainPattern;
                UdxFront* front = UdxCreateDevice(kUdxPostScript, &job.job);
                // A fatal assertion in a helper returns from the helper only. The calling test
                // goes on after ExpectValid and still frees its handles.
                ASSERT_NE(front, nullptr);
                c.draw(front);
                // The device is destroyed before the text is taken, so that anything written on
                // closing is part of the page that gets checked.
                UdxDestroyDevice(front);
                const std::string page = job.Take();
                if (c.expected) {
                    EXPECT_NE(page.find(c.expected), std::string::npos) << page.substr(0, 3000);
                }
                if (c.absent) {
                    EXPECT_EQ(page.find(c.absent), std::string::npos) << page.substr(0, 3000);
                }
                for (size_t start = 0, end; start < page.size(); start = end + 1) {
                    // Lines are split at the line feed, so the length still counts the carriage
                    // return before it; that is the one extra character the limit allows. A last
                    // line without a line feed ends at the end of the page.
                    end = page.find('\n', start);
                    if (end == std::string::npos) end = page.size();
                    ASSERT_LE(end - start, size_t(kPsMaxLine) + 1) << page.substr(start, 300);
                }
                pages.push_back(page);
                names.push_back(name);
            }
        // Ghostscript is started after the loop for the whole batch, and an empty string stands
        // for a page that ran without error.
        const std::vector<std::string> errors = GhostscriptErrors(pages);
        for (size_t i = 0; i < pages.size(); ++i)
            EXPECT_EQ(errors[i], "") << names[i] << "\n" << pages[i].substr(0, 3000);
    }
};

} // namespace

TEST_F(PsHostileTest, PathsOfEveryNodeOrderRunAsTheGdiDevicesReadThem) {
    const Path shapes[] = {
        // segments before any start node: the first moves the pen
        {{{0, 0}, {kInch / 2, 0}, {kInch / 2, kInch / 2}}, {kNodeLine, kNodeLine, kNodeLine | kNodeClose}},
        // a curve end first, with only two points before the next start
        {{{0, 0}, {kInch / 4, kInch / 4}, {kInch / 2, 0}}, {kNodeCurve, kNodeLine, kNodeStart}},
        // control points that no curve end takes, and control points alone
        {{{0, 0}, {1000, 1000}, {2000, 0}, {3000, 3000}, {4000, 0}},
         {kNodeStart, kNodeControl, kNodeControl, kNodeLine, kNodeControl}},
        {{{0, 0}, {1000, 1000}}, {kNodeControl, kNodeControl}},
        // a curve end after one control point, and after three
        {{{0, 0}, {kInch / 4, kInch / 4}, {kInch / 2, 0}}, {kNodeStart, kNodeControl, kNodeCurve}},
        {{{0, 0}, {1, 9000}, {2, 8000}, {3, 7000}, {kInch / 2, 0}},
         {kNodeStart, kNodeControl, kNodeControl, kNodeControl, kNodeCurve | kNodeClose}},
        // start nodes only, and nodes of every attribute and flag
        {{{0, 0}, {10, 10}, {20, 20}}, {kNodeStart, kNodeStart, kNodeStart | kNodeClose}},
        {{{0, 0}, {kInch / 3, 9}, {9, kInch / 3}, {0, 0}}, {0x3F, 0x7F, 0xBF, 0xFF}},
        // the far corners of the coordinate space
        {{{INT_MIN, INT_MIN}, {INT_MAX, INT_MIN}, {INT_MAX, INT_MAX}, {INT_MIN, INT_MIN}},
         {kNodeStart | kNodeClose, kNodeLine, kNodeCurve, kNodeLine | kNodeClose}},
    };
    // The records capture the fill, the pen and the shapes by reference and run only inside
    // ExpectValid, so these must stay alive until it returns.
    UdxFill fill = Uniform();
    UdxOutline pen = Pen();
    MemHandle arrow = ArrowBlock(kInch / 10, kInch / 20);
    // Both ends share one block, which is freed once, after the last page has been drawn.
    pen.startArrow = pen.endArrow = arrow;
    std::vector<Case> cases;
    for (const Path& shape : shapes) {
        cases.push_back({"path", [&](UdxFront* front) {
                             Draw(front, shape, &fill, &pen);
                             // The same nodes also go in as a clip polygon, so each shape is read
                             // by the clipping code as well as by the path code. The region is
                             // taken off again at once, which keeps the additions and removals
                             // balanced before the device closes.
                             ClipArea region{};
                             region.kind = kClipAreaPolygon;
                             region.polygon.count = static_cast<int32_t>(shape.points.size());
                             // The region's fields are pointers to non-const data, while the
                             // shapes are const; the cast only bridges that.
                             region.polygon.points = const_cast<POINT*>(shape.points.data());
                             region.polygon.types = const_cast<PathNodeType*>(shape.types.data());
                             UdxAddClippingRegion(front, &region, 0);
                             UdxRemoveLastClippingRegion(front);
                         }});
    }
    ExpectValid(cases);
    MemFree(arrow);
}

TEST_F(PsHostileTest, PensTheLanguageLacksAreDrawnAsTheGdiDevicesDrawThem) {
    struct PenCase {
        const char* name;
        std::function<void(UdxOutline*)> set;
        const char* expected;
        const char* absent = nullptr;
    };
    // Makes a setter that owns a copy of the lengths, because the braced list at the call is gone
    // by the time the setter runs. The count is separate from the lengths so that the two can
    // disagree: "eleven dashes" writes ten lengths and claims 11.
    auto dashes = [](std::vector<int16_t> lengths, int count) {
        return [lengths, count](UdxOutline* pen) {
            pen->flags |= kOutlineDashed;
            pen->dashCount = static_cast<int16_t>(count);
            std::copy(lengths.begin(), lengths.end(), pen->dashes);
        };
    };
    // The number before J is the cap and the one before j the join. A bad cap leaves the pen's
    // join at 0, while a bad join must come out as 2, the bevel. Negative dash lengths become 0
    // one by one, so -3 and 2 give "[0 2 ]". If nothing positive is left the array must be empty,
    // because PostScript's setdash raises an error on an array of zeros.
    const PenCase cases[] = {
        // a cap or join without a meaning: no cap, no join piece
        {"cap 7", [](UdxOutline* p) { p->cap = 7; }, "0 J 0 j "},
        {"join 9", [](UdxOutline* p) { p->join = 9; }, "0 J 2 j "},
        {"cap and join 65535",
         [](UdxOutline* p) {
             p->cap = 65535;
             p->join = 65535;
         },
         "0 J 2 j "},
        // dash arrays of no dash: solid; a negative length: an empty dash or gap
        {"dashes all zero", dashes({0, 0}, 2), "[] 0 d"},
        {"dashes all negative", dashes({-3, -1}, 2), "[] 0 d"},
        {"a negative dash", dashes({-3, 2}, 2), "[0 2 ] 0 d"},
        {"no dash count", dashes({4, 2}, 0), "[] 0 d"},
        {"a negative dash count", dashes({4, 2}, -1), "[] 0 d"},
        {"eleven dashes", dashes({4, 2, 4, 2, 4, 2, 4, 2, 4, 2}, 11), "[] 0 d"},
        // pens of no width and of an impossible matrix
        {"no width",
         [](UdxOutline* p) {
             p->width = 0;
             p->aspect = -50;
         },
         nullptr},
        {"a matrix of infinities",
         [](UdxOutline* p) {
             p->flags |= kOutlineFollowsMatrix;
             p->matrix = {std::numeric_limits<double>::infinity(), std::nan(""), 1e300, -1e300, 0, 1e-300};
         },
         nullptr},
        {"a screen no printer sets",
         [](UdxOutline* p) {
             // With these values the page must set the colour with a screen of 0 and name no spot
             // procedure. A frequency of 0 handed to the interpreter would not be a usable screen.
             p->screen.spotFunction = 1;
             p->screen.frequency = 0;
             p->screen.angle = INT_MIN;
         },
         "0 @G", "/@dot"},
    };
    std::vector<Case> records;
    for (const PenCase& c : cases) {
        records.push_back({c.name,
                           [&c](UdxFront* front) {
                               // Each drawing starts from a fresh pen, so that one setter's
                               // changes cannot reach the next case or the wrapped page of the
                               // same one.
                               UdxOutline pen = Pen();
                               c.set(&pen);
                               // An open path with one corner: it has two ends for the cap and one
                               // vertex for the join. Without a fill, the pen alone marks the
                               // page.
                               const Path zigzag{{{0, 0}, {kInch / 4, kInch / 3}, {kInch / 2, 0}},
                                                 {kNodeStart, kNodeLine, kNodeLine}};
                               Draw(front, zigzag, nullptr, &pen);
                           },
                           c.expected, c.absent});
    }
    ExpectValid(records);
}

TEST_F(PsHostileTest, FillsTheEngineCannotWriteAreLeftOut) {
    // Only one quarter of the 8 by 8 cell is set, so the tile has a visible direction when it is
    // mirrored.
    const uint32_t bitmap = MonoBlock(8, 8, [](int x, int y) { return x < 4 && y < 4; });
    MemHandle empty = 0;
    void* address = nullptr;
    ASSERT_TRUE(MemAllocLock(&empty, &address, 8));
    // A block of eight 0xFF bytes is a live handle whose contents are no bitmap. That tests a
    // different path from the handle of 0 in the case before it.
    std::memset(address, 0xFF, 8);
    MemUnlock(empty);
    struct FillCase {
        const char* name;
        UdxFill fill;
        const char* expected;
        const char* absent = nullptr;
    };
    UdxFill screened = Uniform();
    screened.uniform.screen = {2, 0, 0, -5, 0};
    // The first two keep the contents of a uniform fill and change only the kind, so it is the
    // kind that must rule the fill out.
    UdxFill kind3 = Uniform(), kind12 = Uniform(), procedure{};
    kind3.kind = 3;
    kind12.kind = 12;
    procedure.kind = kFillPostScript;
    procedure.postScript.atom = 0xC123;
    // A vector tile's scale is its size over its area: one pixel is 1/600 inch, the area 1/10
    // inch, and 0.0016667 / 0.1 = 0.01667. A bitmap tile's scale is its size in inches, hence
    // 0.00167. Over the huge area of about 16909 inches the ratio would print as 0.00000, a matrix
    // that cannot be inverted, so the smallest scale written is 0.00001.
    const FillCase cases[] = {
        // left out, and the shape stroked alone ("S"), as the GDI devices leave such a fill out
        {"fountain of type 0", Fountain(0, 10, 2), "\r\nS\r\n"},
        {"fountain of type 5", Fountain(5, 10, 2), "\r\nS\r\n"},
        {"fountain of type -1", Fountain(-1, 10, 2), "\r\nS\r\n"},
        {"fountain without stops", Fountain(kFountainLinear, 10, 0), "\r\nS\r\n"},
        {"fill of kind 3", kind3, "\r\nS\r\n"},
        {"fill of kind 12", kind12, "\r\nS\r\n"},
        {"procedure not in the catalogue", procedure, "\r\nS\r\n"},
        {"bitmap pattern without a bitmap", BitmapTiles(0, kInch / 10, kInch / 10), "\r\nS\r\n"},
        {"bitmap pattern of a damaged bitmap", BitmapTiles(empty, kInch / 10, kInch / 10), "\r\nS\r\n"},
        {"vector pattern over an empty area", VectorTiles(kInch / 10, kInch / 10, {0, 0, 0, 0}), "\r\nS\r\n"},
        // drawn with the device's own step count, as the other devices draw it
        {"fountain of negative steps", Fountain(kFountainRadial, -5, 2), "] 2 20 0 "},
        {"fountain of a hundred and one stops", Fountain(kFountainConical, 0, 300), nullptr},
        // tiles of at least one device pixel (600 dpi here), mirrored when negative
        {"vector tiles of no size", VectorTiles(0, 0), "[0.01667 0 0 0.01667 0 0] 1 }"},
        {"vector tiles of one unit", VectorTiles(1, -1), "[0.01667 0 0 -0.01667 0 0] 1 }"},
        {"vector tiles over a huge area", VectorTiles(1, 1, {INT_MIN, INT_MAX, INT_MAX, INT_MIN}),
         "[0.00001 0 0 0.00001 0 0] 1 }"},
        {"bitmap tiles of no size", BitmapTiles(bitmap, 0, -1), "[0.00167 0 0 -0.00167 0 0] 0 }"},
        {"a screen no printer sets", screened, " 0 @g\r\n", "/@lin"},
    };
    std::vector<Case> records;
    for (const FillCase& c : cases) {
        records.push_back(
            {c.name,
             [&c](UdxFront* front) {
                 const UdxOutline pen = Pen();
                 // The square has a pen and the text below has none, so the lone "S" that most of
                 // these cases look for belongs to the square.
                 Draw(front, Square(kInch / 10, kInch / 10, kInch / 3), &c.fill, &pen);
                 // As text: the glyph paths take the same fill.
                 Text(front, {'H', 'x'}, {{0, kInch / 2}, {kInch / 4, kInch / 2}}, Identity(), &c.fill);
             },
             c.expected, c.absent});
    }
    ExpectValid(records);
    MemFree(bitmap);
    MemFree(empty);
}

TEST_F(PsHostileTest, TextOfAnyCodeMatrixAndPlaceRunsWithinItsLines) {
    std::vector<uint16_t> many(400, 'm');
    std::vector<POINT> places(400);
    // The advance of "m" is measured in the same font, style and height that Text sets, so the
    // positions below match the natural spacing of the run.
    int32_t width = 0;
    {
        TransfoMatrix identity = Identity();
        const uint16_t m = 'm';
        FontHandle font =
            FMRealizeFont(nullptr, TestFontIndex("Arial"), kFontStyleNormal, kInch / 6, &identity, 0, 0);
        FMGetCharWidths(font, &m, 1, &width);
        FMReleaseFont(font);
    }
    // Each character sits exactly one advance after the last, which gives one long even run.
    // ExpectValid then checks that no line of the page grows past the limit.
    for (int i = 0; i < 400; ++i)
        places[i] = {i * width, 0};
    UdxFill fill = Uniform();
    UdxOutline pen = Pen();
    // Not a number, infinity and values near 1e300 in one matrix; none of them may reach the page
    // in a form PostScript cannot read.
    TransfoMatrix broken = {std::nan(""), 1e300, std::numeric_limits<double>::infinity(), 0, 0, -1e300};
    const Case cases[] = {
        {"every kind of code",
         [&](UdxFront* front) {
             // Read as Unicode, these include a lone surrogate, a private use code, a control code
             // and 0xFFFF, next to ordinary letters and signs.
             Text(front, {0x141, 0xFFFF, 0x20AC, 0xF041, 0xFF80, 33, 0xD800, 0x7F},
                  {{0, 0}, {9000, 0}, {18000, 0}, {27000, 0}, {36000, 0}, {45000, 0}, {54000, 0}, {63000, 0}},
                  Identity(), &fill, &pen);
         }},
        {"the far corners of the coordinate space",
         [&](UdxFront* front) {
             // The step from the first character to the second runs from INT_MAX to INT_MIN, a
             // difference that does not fit in 32 bits.
             Text(front, {'a', 'b', 'c', 'd'},
                  {{INT_MAX, INT_MAX}, {INT_MIN, INT_MIN}, {INT_MAX, 0}, {INT_MIN, 1}}, Identity(), &fill);
         }},
        {"a matrix of infinities",
         [&](UdxFront* front) {
             Text(front, {'a', 'b'}, {{0, 0}, {9000, 0}}, broken, &fill);
         }},
        {"a run of four hundred characters",
         [&](UdxFront* front) { Text(front, many, places, Identity(), &fill); }},
    };
    ExpectValid(std::vector<Case>(std::begin(cases), std::end(cases)));
}

TEST_F(PsHostileTest, ArrowheadsOfAnyShapeAndSize) {
    // Types and points must have the same length here, since ArrowOf copies as many points as
    // there are types.
    struct ArrowCase {
        const char* name;
        int32_t size;
        std::vector<PathNodeType> types;
        std::vector<POINT> points;
    };
    const ArrowCase cases[] = {
        {"a shape without a start node",
         127000,
         {kNodeLine, kNodeLine, kNodeLine | kNodeClose},
         {{0, 0}, {-127000, 60000}, {-127000, -60000}}},
        {"a shape of control points",
         127000,
         {kNodeStart, kNodeControl, kNodeControl},
         {{0, 0}, {-127000, 60000}, {-127000, -60000}}},
        {"a shape of the largest size",
         INT_MAX,
         {kNodeStart | kNodeClose, kNodeLine, kNodeLine | kNodeClose},
         {{0, 0}, {-127000, 60000}, {INT_MIN, INT_MAX}}},
        {"a shape of the most negative size", INT_MIN, {kNodeStart, kNodeCurve}, {{0, 0}, {-127000, 60000}}},
    };
    std::vector<MemHandle> arrows;
    std::vector<Case> records;
    for (const ArrowCase& c : cases) {
        // The block is built once per shape and captured by value as a handle. The list keeps the
        // handles for the loop that frees them after ExpectValid has drawn every page.
        const MemHandle arrow = ArrowOf(c.size, c.types, c.points);
        arrows.push_back(arrow);
        // Each shape is drawn with the pen in front and behind, and ExpectValid doubles that for
        // wrap mode, so a shape makes four pages.
        for (int behind = 0; behind < 2; ++behind)
            records.push_back({c.name, [arrow, behind](UdxFront* front) {
                                   UdxOutline pen = Pen();
                                   pen.startArrow = pen.endArrow = arrow;
                                   if (behind) pen.flags |= kOutlineBehind;
                                   // An open line with two free ends, so that the start and the
                                   // end arrow both have a place.
                                   const Path line{{{kInch / 5, kInch / 5}, {kInch / 2, kInch / 3}},
                                                   {kNodeStart, kNodeLine}};
                                   Draw(front, line, nullptr, &pen);
                               }});
    }
    ExpectValid(records);
    for (MemHandle arrow : arrows)
        MemFree(arrow);
}

// Thirty records whose every field is drawn at random within its width: node orders, caps,
// joins, dashes, widths, screens, fill kinds with their fountains and tiles.
void RandomRecords(UdxFront* front, uint32_t seed, uint32_t bitmap) {
    // The generator is made anew on each call, so the plain and the wrapped page of a seed hold
    // the same records. The picks share one stream: adding, removing or moving one changes every
    // record after it. The standard does not fix how the distribution maps numbers, so a seed can
    // give other records under another library.
    std::mt19937 random(seed);
    auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    for (int object = 0; object < 30; ++object) {
        Path path;
        // At least one node, so a path is never empty, and points and types are added in pairs.
        const int nodes = pick(1, 12);
        for (int i = 0; i < nodes; ++i) {
            path.points.push_back({pick(0, kInch / 3), pick(0, kInch / 3)});
            path.types.push_back(static_cast<PathNodeType>(pick(0, 255)));
        }
        UdxOutline pen = Pen();
        pen.flags = static_cast<uint16_t>(pick(0, 0x7F));
        pen.cap = static_cast<uint16_t>(pick(0, 15));
        pen.join = static_cast<uint16_t>(pick(0, 15));
        pen.width = pick(-100, kInch / 20);
        pen.aspect = static_cast<int16_t>(pick(-200, 300));
        // The count runs from below zero to 12, independently of the lengths, which are drawn from
        // -5 to 20 with zero among them.
        pen.dashCount = static_cast<int16_t>(pick(-2, 12));
        for (int16_t& d : pen.dashes)
            d = static_cast<int16_t>(pick(-5, 20));
        pen.screen.spotFunction = static_cast<uint16_t>(pick(0, 3));
        pen.screen.frequency = static_cast<int16_t>(pick(-10, 2000));
        UdxFill fill{};
        // The range goes past the kinds handled below. A kind without a case keeps the zeroed fill
        // with only its kind set, and is drawn like that. The cases replace the whole fill with
        // one from the helpers, kind included.
        fill.kind = static_cast<int16_t>(pick(-1, 13));
        switch (fill.kind) {
        case kFillUniform:
            fill = Uniform();
            fill.uniform.screen.frequency = static_cast<int16_t>(pick(-10, 2000));
            fill.uniform.screen.spotFunction = static_cast<uint16_t>(pick(0, 3));
            break;
        case kFillFountain:
            fill = Fountain(pick(-1, 6), pick(-20, 60), pick(-1, 4));
            fill.fountain.edgePad = static_cast<int16_t>(pick(-50, 150));
            fill.fountain.blend = static_cast<int16_t>(pick(-1, 4));
            // Positions outside 0 to 100 are drawn on purpose, as are the edge pad and the blend
            // outside their usual values.
            fill.fountain.stops[1].position = static_cast<int16_t>(pick(-50, 150));
            break;
        case kFillMonoBitmap1:
        case kFillMonoBitmap2:
            fill = BitmapTiles(bitmap, pick(-3, kInch / 10), pick(-3, kInch / 10));
            break;
        case kFillColorBitmap:
        case kFillVector:
            // The four edges are picked independently within 5 units of zero, so areas come out
            // tiny, empty or turned inside out.
            fill = VectorTiles(pick(-3, kInch / 10), pick(-3, kInch / 10),
                               {pick(-5, 5), pick(-5, 5), pick(-5, 5), pick(-5, 5)});
            break;
        default:
            break;
        }
        Draw(front, path, &fill, &pen);
    }
}

TEST_F(PsHostileTest, SeededRandomRecordsMakeValidPages) {
    // Five pixels do not fill a byte, so each row of this chequered bitmap ends in unused bits.
    const uint32_t bitmap = MonoBlock(5, 3, [](int x, int y) { return (x + y) % 2 == 0; });
    std::vector<Case> pages;
    // Eight seeds, each plain and wrapped, make sixteen pages of thirty records. The seed is
    // captured by value, as the loop variable is gone when the records run.
    for (uint32_t seed = 1; seed <= 8; ++seed)
        pages.push_back(
            {"random records", [seed, bitmap](UdxFront* front) { RandomRecords(front, seed, bitmap); }});
    ExpectValid(pages);
    MemFree(bitmap);
}
