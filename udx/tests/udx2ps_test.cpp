// The PostScript engine and device as text: plates and their names, the counted output and its
// abort, paths, matrices, fountains, screens, clipping and mapping blocks, and text runs.
#include "ps_test.h"
#include "udx_test.h"

#include "clrinks.h"
#include "cliparea.h"
#include "config.h"
#include "msgbox.h"
#include "win32/standin_user.h"

#include <algorithm>
#include <cstring>

namespace {

struct Path {
    std::vector<POINT> points;
    std::vector<PathNodeType> types;
    int Count() const { return static_cast<int>(points.size()); }
};

// A closed rectangle of five nodes.
Path Rect(int l, int b, int r, int t) {
    return {{{l, b}, {r, b}, {r, t}, {l, t}, {l, b}},
            {kNodeStart | kNodeClose, kNodeLine, kNodeLine, kNodeLine, kNodeLine | kNodeClose}};
}

int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}

} // namespace

TEST(PsPlates, DecimalsNamesAndChannels) {
    struct {
        const char* text;
        int value;
    } decimals[] = {{"  42x", 42}, {"-5", 0}, {"", 0}, {"7", 7}, {"\t 100 200", 100}};
    for (const auto& c : decimals)
        EXPECT_EQ(PsParseDecimal(c.text), c.value) << c.text;
    // A number too long for a whole number stays within it.
    EXPECT_GE(PsParseDecimal("99999999999999999999"), 0);

    struct {
        int c, m, y, k;
        const char* name;
        int channel;
    } plates[] = {{100, 0, 0, 0, "Cyan", 0},
                  {0, 100, 0, 0, "Magenta", 1},
                  {100, 100, 0, 0, "Cyan", 0},
                  {0, 0, 100, 0, "Yellow", 2},
                  {0, 0, 0, 100, "Black", 3}};
    for (const auto& p : plates) {
        ColorRecord plate;
        ClrMake(&plate, kModelCmyk100, p.c, p.m, p.y, p.k);
        char name[kPlateNameSize];
        ASSERT_EQ(PlateName(&plate, name), 1);
        EXPECT_STREQ(name, p.name);
        EXPECT_EQ(SepChannelOf(&plate), p.channel);
    }
    ColorRecord none;
    ClrMake(&none, kModelCmyk100, 0, 0, 0, 0);
    char name[kPlateNameSize];
    EXPECT_EQ(PlateName(&none, name), 0);
    ColorRecord rgb;
    ClrMakeRgb(&rgb, 1, 2, 3);
    ErrTakeRaises();
    standin::SetBoxResponder([](const standin::ShownBox&) { return IDOK; });
    EXPECT_EQ(PlateName(&rgb, name), 0);
    standin::SetBoxResponder(nullptr);
    const auto raises = ErrTakeRaises();
    ASSERT_EQ(raises.size(), 1u);
    EXPECT_EQ(raises[0].code, 5002);

    CapturedJob c;
    EXPECT_EQ(SepCurrentPlate(&c.job, &c.state), kPlateNone);
    c.job.outputFlags |= kPsSeparations;
    ClrMakeSpot(&c.state.currentPlate, 3, 100);
    EXPECT_EQ(SepCurrentPlate(&c.job, &c.state), kPlateSpot);
    ClrMake(&c.state.currentPlate, kModelCmyk100, 0, 0, 100, 0);
    EXPECT_EQ(SepCurrentPlate(&c.job, &c.state), kPlateYellow);
    ColorRecord out;
    SepPlateColor(&c.job, &out);
    EXPECT_EQ(out.value[2], 100);
    EXPECT_EQ(PrintJobIsPlain(&c.job), 1);
    c.job.scaling[1] = 2;
    EXPECT_EQ(PrintJobIsPlain(&c.job), 0);
}

TEST(PsOutput, BlocksPiecesAndAbort) {
    CapturedJob c;
    // A counted block to a file loses its length.
    const uint8_t block[] = {3, 0, 'a', 'b', 'c'};
    PsWriteBlock(&c.job, block);
    EXPECT_EQ(c.Take(), "abc");

    // Output longer than a piece is written whole, in pieces; nothing of it is a format.
    std::string big(3000, 'x');
    big += "%s%n%d";
    EXPECT_EQ(PsWriteData(&c.job, big.data(), big.size()), 1);
    EXPECT_EQ(PsPrintf(&c.job, "%s", big.c_str()), 1);
    EXPECT_EQ(c.Take(), big + big);

    // Outside text in a string cannot end it or escape from it.
    const char name[] = "Ink (1) \\ [x]\xE9";
    PsWriteString(&c.job, name, sizeof name - 1);
    EXPECT_EQ(c.Take(), "(Ink \\0501\\051 \\134 \\133x\\135\\351)");

    // A short write aborts the job: nothing after it is written.
    c.LimitTo(10);
    EXPECT_EQ(PsPrintf(&c.job, "%s", "0123456789ABCDEF"), 0);
    EXPECT_EQ(c.job.aborted, 1);
    c.LimitTo(1000);
    EXPECT_EQ(PsPrintf(&c.job, "more"), 0);
    POINT p{0, 0};
    PsWritePoint(&c.job, p, 1.0);
    EXPECT_EQ(c.Take(), "0123456789");
}

TEST(PsOutput, PointsAndScreenFrequencyDefaults) {
    CapturedJob c;
    c.job.offsetX = 254000;
    PsWritePoint(&c.job, POINT{254000, -127000}, 1.0);
    EXPECT_EQ(c.Take(), "144.00000 -36.00000 ");

    SeedEngineConfig();
    char ini[MAX_PATH];
    ConfigGetPrinterIni(ini, sizeof ini);
    EXPECT_EQ(PsDefaultScreenFrequency(450), 60);
    WritePrivateProfileStringA("PSScreenFreqDefaults", "300", "53", ini);
    WritePrivateProfileStringA("PSScreenFreqDefaults", "600", "71", ini);
    EXPECT_EQ(PsDefaultScreenFrequency(450), 53);
    EXPECT_EQ(PsDefaultScreenFrequency(1200), 71);
}

TEST(PsPaths, NodesAndPaintOperators) {
    CapturedJob c;
    const Path rect = Rect(0, 0, 254000, 127000);
    EXPECT_EQ(
        PsWritePath(&c.job, rect.Count(), rect.points.data(), rect.types.data(), 1, 0, nullptr, nullptr), 1);
    EXPECT_EQ(c.Take(), "0 0 m\r\n254000 0 L\r\n254000 127000 L\r\n0 127000 L\r\n0 0 L\r\n@c\r\n");

    // A start node that no segment follows writes nothing.
    const Path starts{{{1, 2}, {3, 4}}, {kNodeStart, kNodeStart}};
    EXPECT_EQ(PsWritePath(&c.job, 2, starts.points.data(), starts.types.data(), 1, 0, nullptr, nullptr), 0);
    EXPECT_EQ(c.Take(), "");

    // Curves, attribute letters, and a second open subpath after a closed one.
    const Path mixed{{{0, 0}, {1, 1}, {2, 1}, {3, 0}, {0, 0}, {5, 5}, {6, 6}},
                     {kNodeStart, kNodeControl, kNodeControl, kNodeCurve | 0x10, kNodeLine | kNodeClose,
                      kNodeStart, kNodeLine}};
    PsWritePath(&c.job, mixed.Count(), mixed.points.data(), mixed.types.data(), 1, 0, nullptr, nullptr);
    EXPECT_EQ(c.Take(), "0 0 m\r\n1 1 2 1 3 0 c\r\n0 0 L\r\n@c\r\n5 5 m\r\n6 6 L\r\n");

    UdxFill fill = UniformFill(0, 0, 0);
    UdxOutline pen = SolidPen(100, 0, 0, 0);
    UdxOutline none{};
    none.flags = kOutlineNone;
    UdxOutline behind = pen;
    behind.flags |= kOutlineBehind;
    struct {
        const UdxFill* fill;
        const UdxOutline* outline;
        int closed, text;
        const char* word;
    } ops[] = {{&fill, &pen, 1, 0, "B"},     {&fill, &behind, 1, 0, "@B"},  {&fill, &none, 1, 0, "F"},
               {&fill, &pen, 0, 0, "S"},     {nullptr, nullptr, 1, 0, "N"}, {&fill, &pen, 1, 1, "a"},
               {&fill, &behind, 1, 1, "@a"}, {&fill, nullptr, 1, 1, "e"},   {nullptr, &pen, 1, 1, "r"},
               {nullptr, &none, 0, 1, "o"}};
    for (const auto& op : ops)
        EXPECT_STREQ(PsPaintOperator(op.fill, op.outline, op.closed, op.text), op.word);
}

TEST(PsPaths, NodesPostScriptCannotTakeAreReadAsTheGdiRenderersReadThem) {
    // Every segment needs a pen position and every curve its two control points.
    struct {
        const char* name;
        Path path;
        const char* text;
    } cases[] = {
        {"segments before a start",
         {{{0, 0}, {1, 1}, {2, 0}}, {kNodeLine, kNodeLine, kNodeCurve}},
         "0 0 m\r\n1 1 L\r\n2 0 L\r\n"},
        {"a curve after one control point",
         {{{0, 0}, {1, 1}, {2, 0}}, {kNodeStart, kNodeControl, kNodeCurve}},
         "0 0 m\r\n2 0 L\r\n"},
        {"a curve after three control points",
         {{{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 0}},
          {kNodeStart, kNodeControl, kNodeControl, kNodeControl, kNodeCurve}},
         "0 0 m\r\n2 2 3 3 4 0 C\r\n"},
        {"control points no curve takes",
         {{{0, 0}, {1, 1}, {2, 2}, {3, 0}, {4, 4}},
          {kNodeStart, kNodeControl, kNodeControl, kNodeLine, kNodeControl}},
         "0 0 m\r\n3 0 L\r\n"},
        {"control points first",
         {{{0, 0}, {1, 1}, {2, 0}}, {kNodeControl, kNodeControl, kNodeCurve}},
         "2 0 m\r\n"},
    };
    for (const auto& c : cases) {
        CapturedJob job;
        PsWritePath(&job.job, c.path.Count(), c.path.points.data(), c.path.types.data(), 1, 0, nullptr,
                    nullptr);
        EXPECT_EQ(job.Take(), c.text) << c.name;
    }
}

TEST(PsPaths, MatricesAndScreens) {
    CapturedJob c;
    TransfoMatrix m{0, 2, 3, 4, 0, 6};
    PsWriteMatrix(&c.job, &m, 0);
    EXPECT_EQ(c.Take(), "[0.00000001 4.00000000 2.00000000 0.00000001 3.00000000 6.00000000] ");
    TransfoIdentity(&m);
    m.c = 254000;
    PsWriteMatrix(&c.job, &m, 1);
    EXPECT_EQ(c.Take(), "[0.00028346 0.00000000 0.00000000 0.00028346 71.99999737 0.00000000] ");

    struct {
        uint16_t kind;
        char letter;
        uint32_t options;
        const char* text;
    } screens[] = {{0, 'D', 0, "60 -45 /@dot @D\r\n"},
                   {0, 'g', 0, "0 @g\r\n"},
                   {1, 'g', 0, "60 -45 /@dot 1 @g\r\n"},
                   {2, 'G', kPsOptAnglesAsGiven, "60 45 /@lin 1 @G\r\n"},
                   {2, 'D', 0, "60 -45 /@lin @D\r\n"}};
    for (const auto& s : screens) {
        HalftoneScreen record{s.kind, 0, 45000000, 60, 0};
        PsScreen screen;
        PsScreenFromRecord(&record, &screen);
        c.job.options = s.options;
        PsWriteScreen(&c.job, &screen, s.letter);
        EXPECT_EQ(c.Take(), s.text);
    }
}

TEST_F(PsEngineTest, FountainsSpotInksAndTrapping) {
    ASSERT_EQ(InkTableLock(), 1);
    CapturedJob c;
    UdxFill fill = FountainFill(kFountainLinear, 30, 0, RGB(0, 0, 0), RGB(255, 255, 255));
    FillFountain& f = fill.fountain;
    f.stopCount = 3;
    f.stops[2] = f.stops[1];
    f.stops[1].position = 40;
    f.stops[2].position = 100;
    f.blend = 0;
    PsWriteFountain(&c.job, 30, &f);
    std::string text = c.Take();
    EXPECT_EQ(text.rfind("] 2 30 0 0.00 0 0.00 0 0 50 @k\r\n"), text.size() - 32) << text;
    EXPECT_EQ(Count(text, "\r\n"), 3) << text;
    EXPECT_NE(text.find(" 0\r\n"), std::string::npos);
    EXPECT_NE(text.find(" 30\r\n"), std::string::npos);
    f.blend = 3;
    PsWriteFountain(&c.job, 30, &f);
    text = c.Take();
    EXPECT_NE(text.find("] 3 30 3 "), std::string::npos) << text;
    EXPECT_NE(text.find(" 12\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find(" 18\r\n"), std::string::npos) << text;

    // Two inks on separations that take spot fountains of several inks as process: a process
    // fountain whose spot stops are marked for trapping. Two tints of one ink: a spot fountain.
    f.blend = 0;
    f.stopCount = 2;
    ClrMakeSpot(&f.stops[0].colour, 1, 100);
    ClrMakeSpot(&f.stops[1].colour, 2, 60);
    f.stops[1].position = 100;
    c.job.outputFlags |= kPsSeparations;
    c.job.options2 |= kPsOpt2SpotFountainsAsProcess;
    ClrMake(&c.state.currentPlate, kModelCmyk100, 100, 0, 0, 0);
    PsWriteFountain(&c.job, 30, &f);
    text = c.Take();
    EXPECT_EQ(Count(text, " @trp"), 2) << text;
    EXPECT_NE(text.find("@k\r\n"), std::string::npos);
    ClrMakeSpot(&f.stops[1].colour, 1, 20);
    PsWriteFountain(&c.job, 30, &f);
    text = c.Take();
    EXPECT_EQ(Count(text, " @trp"), 0) << text;
    EXPECT_NE(text.find("@x\r\n"), std::string::npos) << text;
    InkTableRelease();
}

TEST_F(PsEngineTest, ColoursOfPlatesAndRegistration) {
    ASSERT_EQ(InkTableLock(), 1);
    CapturedJob c;
    ColorRecord colour;
    ClrMake(&colour, kModelCmyk100, 10, 20, 30, 40);
    PsWriteColor(&c.job, &colour, 1, 1);
    EXPECT_EQ(c.Take(), "0.10 0.20 0.30 0.40 k\r\n");
    ClrMake(&colour, kModelRegistration, 100, 100, 100, 100);
    PsWriteColor(&c.job, &colour, 1, 0);
    EXPECT_EQ(c.Take(), "0.00 0.00 0.00 0.00 K\r\n");
    c.job.outputFlags |= kPsSeparations;
    ClrMake(&c.state.currentPlate, kModelCmyk100, 0, 100, 0, 0);
    PsWriteColor(&c.job, &colour, 1, 0);
    EXPECT_EQ(c.Take(), "0.00 1.00 0.00 0.00 K\r\n");
    // On a spot plate the registration colour is that plate's ink, by name.
    ClrMakeSpot(&c.state.currentPlate, 1, 100);
    PsWriteColor(&c.job, &colour, 1, 1);
    char ink[kPlateNameSize];
    InkGetName(1, ink, sizeof ink);
    std::string text = c.Take();
    EXPECT_NE(text.find(") 1.00 x\r\n"), std::string::npos) << text;
    // A spot colour names its ink and tint; printed as process, it is its process colour.
    ClrMakeSpot(&colour, 1, 50);
    PsWriteColor(&c.job, &colour, 1, 1);
    text = c.Take();
    EXPECT_NE(text.find(") 0.50 x\r\n"), std::string::npos) << text;
    c.job.options |= kPsOptSpotAsProcess;
    PsWriteColor(&c.job, &colour, 1, 1);
    text = c.Take();
    EXPECT_EQ(text.find('('), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.size() - 3), "k\r\n");
    // Printed as process, a tint stays a tint whether or not the job separates.
    c.job.outputFlags &= ~kPsSeparations;
    PsWriteColor(&c.job, &colour, 1, 1);
    EXPECT_EQ(c.Take(), text);
    InkTableRelease();
}

TEST_F(PsEngineTest, PathObjectsOutlinesAndArrowheads) {
    CapturedJob c;
    const Path rect = Rect(0, 0, 254000, 127000);
    UdxFill fill = UniformFill(0, 0, 0);
    UdxOutline pen = SolidPen(2540, 0, 0, 0);
    const WorldRect bounds{0, 127000, 254000, 0};
    EXPECT_EQ(
        PsDrawPath(&c.job, rect.Count(), rect.points.data(), rect.types.data(), &fill, &pen, 0, &bounds, 0),
        1);
    std::string text = c.Take();
    EXPECT_EQ(text.find("@rax "), 0u);
    EXPECT_NE(text.find("0.00000 0.00000 72.00000 36.00000 @E\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find(" 0 O 0 @g\r\n0.00 0.00 0.00 1.00 k\r\n"), std::string::npos) << text;
    EXPECT_NE(
        text.find("0 J 0 j [] 0 d 0 R 0 @G\r\n0.00 0.00 0.00 1.00 K\r\n0 0.72000 0.72000 0.00000 @w\r\n"),
        std::string::npos)
        << text;
    EXPECT_EQ(text.substr(text.size() - 9), "@c\r\nB\r\n\r\n");

    // Wrap mode: every group in braces, the object collected.
    c.state.wrap = 1;
    PsDrawPath(&c.job, rect.Count(), rect.points.data(), rect.types.data(), &fill, &pen, 0, &bounds, 0);
    text = c.Take();
    EXPECT_EQ(text.find("@rax @sax ["), 0u);
    EXPECT_EQ(Count(text, "{"), Count(text, "}"));
    EXPECT_EQ(text.substr(text.size() - 9), "}] @eax\r\n");
    c.state.wrap = 0;

    // An outline that says no outline writes nothing; dashes without lengths give [].
    UdxOutline none{};
    none.flags = kOutlineNone;
    EXPECT_EQ(PsWriteOutline(&c.job, &none), 0);
    pen.flags = kOutlineSolid | kOutlineDashed;
    pen.dashCount = 0;
    PsWriteOutline(&c.job, &pen);
    EXPECT_EQ(c.Take().find("0 J 0 j [] 0 d "), 0u);

    // A long line with an end arrowhead is pulled back by the setback; the arrowhead is
    // anchored at the line's end. A short one keeps its end and the arrowhead moves forward.
    MemHandle arrow = ArrowBlock(254000, 127000);
    UdxOutline arrowed = SolidPen(25400, 0, 0, 0);
    arrowed.endArrow = arrow;
    const Path line{{{0, 0}, {2540000, 0}}, {kNodeStart, kNodeLine}};
    PsPathRecord record{2, line.points.data(), line.types.data(), nullptr, &arrowed};
    PsDrawPathWithArrows(&c.job, &record);
    text = c.Take();
    // Width of a round pen: the pen's width, setback size x width / 127000 = 50800.
    EXPECT_NE(text.find("0.00000 0.00000 m\r\n705.60000 0.00000 L\r\nS\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("0 7.20000 7.20000 0 @w\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("720.00000 0.00000 m\r\n"), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.size() - 7), "f\r\n@J\r\n") << text;
    const Path shortLine{{{0, 0}, {25400, 0}}, {kNodeStart, kNodeLine}};
    record.points = shortLine.points.data();
    PsDrawPathWithArrows(&c.job, &record);
    text = c.Take();
    EXPECT_NE(text.find("0.00000 0.00000 m\r\n7.20000 0.00000 L\r\nS\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("21.60000 0.00000 m\r\n"), std::string::npos) << text;
    // A pen of aspect 0 gives the narrowest arrowhead.
    arrowed.aspect = 0;
    record.points = line.points.data();
    PsDrawPathWithArrows(&c.job, &record);
    text = c.Take();
    EXPECT_NE(text.find("0 1.00800 1.00800 0 @w\r\n"), std::string::npos) << text;
    // A subpath whose points all coincide gets its arrowhead along the x axis.
    const Path dot{{{0, 0}, {0, 0}}, {kNodeStart, kNodeLine}};
    arrowed.aspect = 100;
    record.points = dot.points.data();
    PsDrawPathWithArrows(&c.job, &record);
    text = c.Take();
    EXPECT_NE(text.find("14.40000 0.00000 m\r\n"), std::string::npos) << text;
    MemFree(arrow);
}

namespace {

int FontIndex(const char* name) {
    FontInfo info{};
    int notFound = -1;
    EXPECT_EQ(FMFindFont(name, &info, &notFound), 1) << name;
    return info.index;
}

struct RealisedFont {
    FontHandle handle;
    PsFontRequest request;
    RealisedFont(const char* name, int32_t size) {
        TransfoMatrix identity;
        TransfoIdentity(&identity);
        request = {FontIndex(name), size, kFontStyleNormal};
        handle = FMRealizeFont(nullptr, request.font, request.style, size, &identity, 0, 0);
        EXPECT_NE(handle, 0);
    }
    ~RealisedFont() { FMReleaseFont(handle); }
};

} // namespace

TEST_F(PsEngineTest, TextRunsEscapesAndFontKinds) {
    CapturedJob c;
    // Everything written, which must run as a page.
    std::string page;
    auto take = [&] {
        std::string text = c.Take();
        page += text;
        return text;
    };
    RealisedFont arial("Arial", 254000 / 6);
    UdxFill fill = UniformFill(0, 0, 0);
    // Characters collected into one run; "(" escaped, a letter as itself; a right single
    // quotation mark closes the run before it.
    PsEmitChar(&c.job, arial.handle, 'a', POINT{0, 0}, 0);
    int32_t width = 0;
    const uint16_t a = 'a';
    FMGetCharWidths(arial.handle, &a, 1, &width);
    PsEmitChar(&c.job, arial.handle, '(', POINT{width, 0}, 0);
    PsEmitChar(&c.job, arial.handle, 146, POINT{width * 3, 0}, 0);
    PsCloseRun(&c.job);
    EXPECT_EQ(take(), "0 0 (a\\050) @t\r\n" + std::to_string(width * 3) + " 0 (\\222) @t\r\n");
    EXPECT_EQ(c.state.strings, 2);

    // Font kind 3: a gap of whole blank widths continues the run with blanks; a backwards jump
    // by whole blanks keeps it open without them; another gap starts a new run.
    PsFontEntry entry{};
    entry.size = arial.request.size;
    entry.font = arial.request.font;
    entry.style = arial.request.style;
    entry.kind = 3;
    std::strcpy(entry.psName, "ArialMT");
    PsFontList list{1, 1, &entry};
    c.state.fontList = &list;
    TransfoMatrix identity;
    TransfoIdentity(&identity);
    const WorldRect box{0, 254000, 254000, 0};
    UdxOutline none{};
    none.flags = kOutlineNone;
    ASSERT_EQ(PsBeginText(&c.job, &identity, &fill, &none, &box), 1);
    const uint16_t blank = 32;
    int32_t space = 0;
    FMGetCharWidths(arial.handle, &blank, 1, &space);
    ASSERT_GT(space, 0);
    PsDrawChar(&c.job, arial.handle, &arial.request, &fill, &none, 'a', POINT{0, 0}, 0);
    PsDrawChar(&c.job, arial.handle, &arial.request, &fill, &none, 'b', POINT{width + 2 * space, 0}, 0);
    PsDrawChar(&c.job, arial.handle, &arial.request, &fill, &none, 'c', POINT{0, 0}, 0);
    PsDrawChar(&c.job, arial.handle, &arial.request, &fill, &none, 'd', POINT{5000, 0}, 0);
    PsEndText(&c.job);
    std::string text = take();
    EXPECT_NE(text.find("/_ArialMT "), std::string::npos) << text;
    EXPECT_NE(text.find("0 0 (a  b) @t\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("0 0 (c) @t\r\n5000 0 (d) @t\r\nT\r\n"), std::string::npos) << text;

    // Font kind 1 (not listed): each character is its own run followed by its outline.
    c.state.fontList = nullptr;
    c.state.textFlags |= kPsFontDirty;
    PsDrawChar(&c.job, arial.handle, &arial.request, &fill, &none, 'H', POINT{0, 0}, 0);
    text = take();
    EXPECT_EQ(text.find("\r\n% FontChange:/_"), 0u) << text;
    EXPECT_NE(text.find("@ng 0 0 (H) @t\r\n"), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.size() - 3), "F\r\n") << text;
    std::string log;
    EXPECT_TRUE(PassesGhostscript(page, &log)) << log << "\n" << page;

    // More than 100 strings: the next character closes the run and, wrapped, flushes (a piece
    // of a wrapped page, not a page).
    c.state.wrap = 1;
    c.state.strings = 101;
    PsDrawChar(&c.job, arial.handle, &arial.request, &fill, &none, 'H', POINT{0, 0}, 0);
    text = c.Take();
    EXPECT_EQ(text.find("] @eax @sax [\r\n"), 0u) << text;
    EXPECT_EQ(c.state.strings, 2);
}

TEST_F(PsEngineTest, TextAboveCode255AndLongRunsAndGaps) {
    RealisedFont arial("Arial", 254000 / 6);
    // The byte of each code in the Windows character set, or none.
    struct {
        uint16_t code;
        int byte;
    } codes[] = {{'a', 'a'},     {0xE9, 0xE9},   {0xFFE9, 0xE9}, {0xFF80, 0x80}, {0x20AC, 0x80},
                 {0x0160, 0x8A}, {0x2019, 0x92}, {0x0141, -1},   {0x0241, -1},   {0xD800, -1}};
    for (const auto& c : codes)
        EXPECT_EQ(FMCharByte(arial.handle, c.code), c.byte) << c.code;

    // A character the encoding lacks gets no byte in a run, not its low byte ("A").
    CapturedJob c;
    EXPECT_EQ(PsEmitChar(&c.job, arial.handle, 0x0141, POINT{0, 0}, 0), 0);
    EXPECT_EQ(PsEmitChar(&c.job, arial.handle, 0x20AC, POINT{0, 0}, 0), 1);
    PsCloseRun(&c.job);
    EXPECT_EQ(c.Take(), "0 0 (\\200) @t\r\n");

    // A long run is cut into runs on lines of their own, each where its first character stands.
    int32_t width = 0;
    const uint16_t m = 'm';
    FMGetCharWidths(arial.handle, &m, 1, &width);
    for (int i = 0; i < 600; ++i)
        PsEmitChar(&c.job, arial.handle, i % 2 ? '(' : 'm', POINT{i * width, 0}, 0);
    PsCloseRun(&c.job);
    const std::string text = c.Take();
    EXPECT_GT(Count(text, ") @t\r\n"), 2);
    size_t longest = 0;
    for (size_t start = 0, end; start < text.size(); start = end + 2) {
        end = text.find("\r\n", start);
        longest = std::max(longest, end - start);
        if (start > 0) {
            EXPECT_EQ(text.substr(start, 1).find_first_not_of("0123456789"), std::string::npos);
        }
    }
    EXPECT_LE(longest, size_t(kPsMaxLine));
    EXPECT_EQ(Count(text, "m"), 300);

    // Blanks of a font of kind 3 fill a gap only while the line holds them.
    c.state.spaceWidth = 10;
    PsEmitChar(&c.job, arial.handle, 'a', POINT{0, 0}, 0);
    c.state.runX = 0;
    PsEmitChar(&c.job, arial.handle, 'b', POINT{30, 0}, 0);
    c.state.runX = 30;
    PsEmitChar(&c.job, arial.handle, 'c', POINT{30 + 10 * 1000000, 0}, 0);
    PsCloseRun(&c.job);
    EXPECT_EQ(c.Take(), "0 0 (a   b) @t\r\n10000030 0 (c) @t\r\n");
}

TEST(PsText, DeviceFontIdsAreTheNameSumsAndNeverCollide) {
    EXPECT_EQ(PsDeviceFontId("A"), -65);
    EXPECT_EQ(PsDeviceFontId("AB"), -197);
    EXPECT_EQ(PsDeviceFontId("A"), -65);
    // Code 197 counts as -59, the sum of ";": the second name gets an index of its own. Signed
    // codes that cancel would give 0, an installed font's index.
    EXPECT_EQ(PsDeviceFontId(";"), -59);
    const int32_t clash = PsDeviceFontId("\xC5");
    EXPECT_LT(clash, 0);
    EXPECT_NE(clash, -59);
    const int32_t cancelled = PsDeviceFontId("\x02\xFF");
    EXPECT_LT(cancelled, 0);
    EXPECT_NE(cancelled, clash);
    EXPECT_EQ(PsDeviceFontId("\xC5"), clash);
}

TEST_F(PsEngineTest, DeviceWritesClipsMappingsScreensAndText) {
    CapturedJob c;
    // Everything written, which must run as a page.
    std::string page;
    auto take = [&] {
        std::string text = c.Take();
        page += text;
        return text;
    };
    UdxFront* front = UdxCreateDevice(kUdxPostScript, &c.job);
    ASSERT_NE(front, nullptr);
    UdxDevice* device = front->FindBottom();
    EXPECT_EQ(device->GetDeviceType(), kUdxPostScript);
    EXPECT_EQ(device->QueryCapability(kCapComplexFills, nullptr), 1);
    EXPECT_EQ(device->QueryCapability(kCapClipStack, nullptr), 0);
    const int32_t cmyk = 1, none = 0;
    EXPECT_EQ(device->QueryCapability(kCapImageColour, &cmyk), 1);
    EXPECT_EQ(device->QueryCapability(kCapImageColour, &none), 0);
    take();

    ClipArea area{};
    area.kind = kClipAreaRect;
    area.rect = {254000, 0, 0, 254000};
    EXPECT_EQ(device->SetClippingRegion(&area), kUdxOk);
    EXPECT_EQ(take(),
              "%SetClippingRegion: 5 points\r\n@rs\r\n@gs @np \r\n"
              "0.00000 72.00000 m\r\n0.00000 0.00000 L\r\n72.00000 0.00000 L\r\n72.00000 72.00000 L\r\n"
              "0.00000 72.00000 L\r\n@c\r\neoclip @np\r\n@sv\r\n\r\n\r\n");
    const WorldRect inside{10, 20, 20, 10}, outside{300000, 400000, 400000, 300000};
    EXPECT_EQ(device->IsRectVisible(&inside), 1);
    EXPECT_EQ(device->IsRectVisible(&outside), 0);
    area.kind = kClipAreaBandX;
    EXPECT_EQ(device->SetClippingRegion(&area), kUdxClipFailed);
    EXPECT_EQ(device->ClearClipping(), kUdxOk);
    EXPECT_EQ(take(), "%ClearClipping\r\n@rs\r\n@gr\r\n@sv\r\n\r\n");
    EXPECT_EQ(device->IsRectVisible(&outside), 1);

    const WorldRect picture{0, 254000, 254000, 0}, target{0, 508000, 0, 0};
    EXPECT_EQ(device->PushMappingMode(&picture, &target), kUdxOk);
    EXPECT_EQ(take(),
              "%PushMappingMode\r\n@rs\r\n@gs\r\n-0.000000 -0.000000 Tl\r\n1.000000 2.000000 scale\r\n"
              "0.000000 0.000000 Tl\r\n0.000000 0.000000 Tl\r\n@sm\r\n@sv\r\n\r\n");
    EXPECT_EQ(device->PopMappingMode(), kUdxOk);
    EXPECT_EQ(take(), "%PopMappingMode\r\n@rs\r\n@gr @sm\r\n@sv\r\n\r\n");

    HalftoneScreen screen{1, 0, 400000000, 60, 0};
    EXPECT_EQ(device->SetHalftoneScreen(&screen), kUdxOk);
    screen.angle = 30000000;
    screen.frequency = 1001;
    EXPECT_EQ(device->SetHalftoneScreen(&screen), kUdxOk);
    EXPECT_EQ(device->ClearHalftoneScreen(), kUdxOk);
    EXPECT_EQ(take(), "");
    screen.frequency = 85;
    EXPECT_EQ(device->SetHalftoneScreen(&screen), kUdxOk);
    EXPECT_EQ(take(),
              "%SetHalftoneScreen\r\n@rs\r\n/$s_dsp $dsp def\r\n/$s_dsa $dsa def\r\n/$s_dsf $dsf def\r\n"
              "85 -30 /@dot @D\r\n@sv\r\n");
    EXPECT_EQ(device->ClearHalftoneScreen(), kUdxOk);
    EXPECT_EQ(take(), "%ClearHalftoneScreen\r\n@rs\r\n$s_dsf $s_dsa $s_dsp @D\r\n@sv\r\n");

    // Picture text is written as it stands: only a doubled percent sign becomes one.
    const char* line = "%%Title: 100%% %s %n";
    EXPECT_EQ(device->WriteLine(reinterpret_cast<UdxWord>(line), 0), kUdxOk);
    EXPECT_EQ(take(), "%Title: 100% %s %n\r\n");

    // A second text style ends the text object of the first.
    TransfoMatrix identity;
    TransfoIdentity(&identity);
    UdxFill fill = UniformFill(0, 0, 0);
    UdxStyle style{&fill, nullptr, nullptr, nullptr, nullptr};
    const WorldRect box{0, 254000, 254000, 0};
    const int arial = FontIndex("Arial");
    ASSERT_EQ(UdxBeginTextGroup(front, &style, &identity, &box), kUdxOk);
    ASSERT_EQ(UdxSetTextStyle(front, &style, arial, kFontStyleNormal, 25400, 0), kUdxOk);
    ASSERT_EQ(UdxSetTextStyle(front, &style, arial, kFontStyleNormal, 50800, 0), kUdxOk);
    std::string text = take();
    EXPECT_EQ(Count(text, "@rax "), 2) << text;
    EXPECT_EQ(Count(text, "T\r\n"), 1) << text;
    EXPECT_LT(text.find("T\r\n"), text.rfind("@rax ")) << text;
    // The device's DrawChars leaves the drawn count as it was.
    const uint16_t chars[5] = {'H', 'e', 'l', 'l', 'o'};
    const POINT at[5] = {{0, 0}, {10000, 0}, {20000, 0}, {30000, 0}, {40000, 0}};
    const int drawn = front->drawnCount;
    EXPECT_EQ(device->DrawChars(5, chars, at), kUdxOk);
    EXPECT_EQ(front->drawnCount, drawn);
    EXPECT_EQ(UdxEndTextGroup(front), kUdxOk);
    text = take();
    EXPECT_EQ(Count(text, "@ng "), 5) << text;
    EXPECT_EQ(text.substr(text.size() - 3), "T\r\n");
    UdxDestroyDevice(front);
    page += c.Take();
    std::string log;
    EXPECT_TRUE(PassesGhostscript(page, &log)) << log << "\n" << page;
}

namespace {

// The print manager's progress dialog as the engine sees it: three lines, message 0x5001 with
// the percentage (which it keeps in the "PercentDone" property), and a cancel that aborts the
// job when its posted message is dispatched.
constexpr UINT kPercentMessage = 0x5001;
constexpr UINT kCancelMessage = WM_USER + 7;

struct ProgressDialog {
    HWND window = nullptr;
    std::vector<int> percents;
    PrintJob* job = nullptr;

    static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        auto* self = reinterpret_cast<ProgressDialog*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
        if (self && message == kPercentMessage) {
            self->percents.push_back(static_cast<int>(wParam));
            SetPropA(hwnd, "PercentDone", reinterpret_cast<HANDLE>(static_cast<intptr_t>(wParam)));
            return 0;
        }
        if (self && message == kCancelMessage) {
            self->job->aborted = 1;
            return 0;
        }
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }

    explicit ProgressDialog(PrintJob* printJob) : job(printJob) {
        WNDCLASSA type{};
        type.lpfnWndProc = Proc;
        type.lpszClassName = "PsProgressTest";
        RegisterClassA(&type);
        window = CreateWindowExA(0, "PsProgressTest", "", WS_POPUP, 0, 0, 300, 100, nullptr, nullptr, nullptr,
                                 nullptr);
        SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        for (int id : {5392, 5393, 5394})
            CreateWindowExA(0, "Static", "", WS_CHILD, 0, 0, 300, 20, window,
                            reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
        EnableWindow(window, FALSE);
    }
    ~ProgressDialog() {
        RemovePropA(window, "PercentDone");
        DestroyWindow(window);
    }
    std::string Line(int id) const {
        char text[256] = {};
        GetDlgItemTextA(window, id, text, sizeof text);
        return text;
    }
};

struct CountingCallback : PsProgressCallback {
    std::vector<int> percents;
    int answer = 0;
};

int Counted(int percent, PsProgressCallback* self) {
    auto* counting = static_cast<CountingCallback*>(self);
    counting->percents.push_back(percent);
    return counting->answer;
}

} // namespace

TEST_F(PsEngineTest, TheProgressDialogShowsRisingPercentagesAndItsThreeLines) {
    CapturedJob c;
    ProgressDialog dialog(&c.job);
    PsProgressRecord record{};
    record.pageFormat = "Page";
    record.plateFormat = "Plate";
    record.compositeText = "Composite";
    record.copiesFormat = "Copy";
    record.countFormat = "Objects";
    c.job.progressRecord = &record;
    c.state.progressDialog = dialog.window;
    c.state.lastPage = -1;

    // The dialog is enabled, the percentage only ever rises and stops at 100.
    EXPECT_EQ(PsProgressUpdate(&c.job, 30, 1, nullptr, nullptr, nullptr), 1);
    EXPECT_TRUE(IsWindowEnabled(dialog.window));
    EXPECT_EQ(PsProgressUpdate(&c.job, 20, 1, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(PsProgressUpdate(&c.job, 150, 1, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(dialog.percents, (std::vector<int>{30, 100}));
    EXPECT_EQ(dialog.Line(5392), "Page 1");
    EXPECT_EQ(dialog.Line(5393), "Composite");
    EXPECT_EQ(dialog.Line(5394), "");
    // The page line is written only when the page changes; given texts win.
    SetDlgItemTextA(dialog.window, 5392, "kept");
    PsProgressUpdate(&c.job, 100, 1, nullptr, nullptr, nullptr);
    EXPECT_EQ(dialog.Line(5392), "kept");
    PsProgressUpdate(&c.job, 100, 2, nullptr, nullptr, nullptr);
    EXPECT_EQ(dialog.Line(5392), "Page 2");
    PsProgressUpdate(&c.job, 100, 2, "one", "two", "three");
    EXPECT_EQ(dialog.Line(5392) + dialog.Line(5393) + dialog.Line(5394), "onetwothree");

    // The third line: copies when asked for, else the object count when printing to the
    // device context with the count line.
    c.job.options |= kPsOptCopiesLine;
    c.job.copyNumber = 2;
    c.job.copyCount = 3;
    PsProgressUpdate(&c.job, 100, 2, nullptr, nullptr, nullptr);
    EXPECT_EQ(dialog.Line(5394), "Copy 2 / 3");
    c.job.options &= ~kPsOptCopiesLine;
    c.job.outputFlags &= ~kPsDestinationMask;
    c.job.printerFlags = 0x20;
    c.job.objectCount = 17;
    PsProgressUpdate(&c.job, 100, 2, nullptr, nullptr, nullptr);
    EXPECT_EQ(dialog.Line(5394), "Objects 17");

    // While separating, the plate line follows the plate.
    c.job.outputFlags |= kPsSeparations;
    ClrMake(&c.state.currentPlate, kModelCmyk100, 100, 0, 0, 0);
    PsProgressUpdate(&c.job, 100, 2, nullptr, nullptr, nullptr);
    EXPECT_EQ(dialog.Line(5393).rfind("Plate ", 0), 0u) << dialog.Line(5393);
    EXPECT_GT(dialog.Line(5393).size(), 6u);

    // Hidden, nothing is shown; a cancel waiting in the queue is dispatched and stops the job,
    // after which nothing more is shown.
    c.state.dialogFlags = 0x2;
    SetDlgItemTextA(dialog.window, 5392, "hidden");
    EXPECT_EQ(PsProgressUpdate(&c.job, 100, 3, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(dialog.Line(5392), "hidden");
    c.state.dialogFlags = 0;
    PostMessageA(dialog.window, kCancelMessage, 0, 0);
    EXPECT_EQ(PsProgressUpdate(&c.job, 100, 3, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(c.job.aborted, 1);
    SetDlgItemTextA(dialog.window, 5392, "stopped");
    EXPECT_EQ(PsProgressUpdate(&c.job, 100, 4, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(dialog.Line(5392), "stopped");
}

TEST_F(PsEngineTest, ObjectCountsReportThroughTheJobsCallback) {
    CapturedJob c;
    UdxFront* front = UdxCreateDevice(kUdxPostScript, &c.job);
    ASSERT_NE(front, nullptr);
    PsProgressRecord record{};
    record.total = 4;
    CountingCallback callback;
    callback.callback = Counted;
    c.job.progressRecord = &record;
    c.job.progress = &callback;
    c.job.front = front;
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(PsProgressCount(&c.job), 0);
    // Up to 99 percent when the printer's flags say so; the callback's answer stops the job.
    c.job.printerFlags = 0x20;
    c.job.objectCount = 3;
    callback.answer = 1;
    EXPECT_EQ(PsProgressCount(&c.job), 1);
    EXPECT_EQ(callback.percents, (std::vector<int>{25, 50, 75, 100, 100, 99}));
    // No total gives 0 percent; without a front nothing is counted.
    record.total = 0;
    c.job.objectCount = 0;
    PsProgressCount(&c.job);
    EXPECT_EQ(callback.percents.back(), 0);
    UdxDestroyDevice(front);
    c.job.front = nullptr;
    EXPECT_EQ(PsProgressCount(&c.job), 0);
    EXPECT_EQ(c.job.objectCount, 1);
}
