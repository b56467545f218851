// The writer device's images, lenses and text streams, written and read back through the player
// into a recording callback device; and a picture replayed under a transform into the writer.
#include "kvxplayer.h"
#include "kvxtest.h"
#include "kvxwdev.h"
#include "testlayers.h"

#include "fontmgr.h"
#include "kvximage.h"
#include "mapimage.h"
#include "namedimg.h"
#include "udx2cb.h"
#include "udxemul.h"

#include "suite_test.h"
#include "win32/win32.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A written picture opened as a player opens it: its header and its tables.
struct Opened {
    // Held by pointer because it can be built only once the form is loaded. It stays open after
    // the tables are read, since use lists and image data are fetched later through offsets found
    // in those tables.
    std::unique_ptr<KvxInputStream> in;
    KvxHeaderInfo header{};
    // The first argument is true for tables that are filled from a file.
    KvxRefTables tables{true, false};
};

// Loads the bytes, reads the header and then the index, in that order because the header holds the
// offset of the index. The ASSERTs merely return from here, so callers wrap the call in
// ASSERT_NO_FATAL_FAILURE to stop as well.
void Open(const std::vector<uint8_t>& file, Opened* opened) {
    std::vector<uint8_t> form;
    ASSERT_EQ(KvxInputStream::LoadBytes(file.data(), file.size(), &form), 0);
    opened->in = std::make_unique<KvxInputStream>(std::move(form));
    int32_t master[24];
    ASSERT_EQ(KvxReadHeader(opened->in.get(), &opened->header), 0);
    ASSERT_EQ(KvxReadIndex(opened->in.get(), opened->header.masterIndex, &opened->tables, master), 0);
}

// The instructions of the chunk at `at`, decoded one by one, with their offsets.
std::vector<std::pair<int32_t, KvxInstructionRecord>> Instructions(const std::vector<uint8_t>& file,
                                                                   int32_t at) {
    std::vector<std::pair<int32_t, KvxInstructionRecord>> out;
    // The size stands 4 bytes into the chunk and the instructions start at 8. The numbers are
    // copied in the host's byte order, so this works for files written without byte swapping.
    uint32_t size;
    std::memcpy(&size, file.data() + at + 4, 4);
    size_t q = static_cast<size_t>(at) + 8;
    // The end comes from the chunk's size, which leaves out a padding byte after an odd length.
    while (q < static_cast<size_t>(at) + 8 + size) {
        int16_t s16;
        std::memcpy(&s16, file.data() + q, 2);
        int32_t n = s16;
        // A length normally fits 16 bits. The value -1 there says that a 32-bit length follows it,
        // at 2 bytes into the instruction.
        if (s16 == -1) std::memcpy(&n, file.data() + q + 2, 4);
        KvxInstructionRecord r;
        EXPECT_EQ(KvxDecodeInstruction(file.data() + q, static_cast<size_t>(n), false, &r), 0) << q;
        // The offset kept is that of the length field, the same place that lens procedures and use
        // lists point to.
        out.push_back({static_cast<int32_t>(q), std::move(r)});
        // The length counts its own field too, so adding it leads straight to the next
        // instruction.
        q += static_cast<size_t>(n);
    }
    return out;
}

// Gives the model and the first three values, as in "5:200/0/0"; a fourth value is not shown.
std::string Colour(const ColorRecord& c) {
    return std::to_string(c.model) + ":" + std::to_string(c.value[0]) + "/" + std::to_string(c.value[1]) +
           "/" + std::to_string(c.value[2]);
}

// Describes only the parts of a style that the tests compare, each with a leading space so that it
// can be appended to a call. A null style, or one without a uniform fill or a lens, adds nothing;
// outlines and fountain fills are not shown.
std::string StyleText(const UdxStyle* style) {
    std::string s;
    if (style && style->fill && style->fill->kind == kFillUniform)
        s += " fill " + Colour(style->fill->uniform.colour);
    if (style && style->lens) {
        // The style carries the lens as an untyped pointer, so whatever is drawn in these tests
        // must point at a UdxLensRecord.
        const auto* l = static_cast<const UdxLensRecord*>(style->lens);
        // An override lens keeps its colours and modes in another member than the other kinds. Its
        // text shows op 0, while the other kinds show modes 00, so that both have the same layout.
        const bool override = l->kind == kLensOverride;
        // The two modes are printed without a gap: outline mode 2 and fill mode 1 read "modes 21".
        s += " lens " + std::to_string(l->kind) + " op " + std::to_string(override ? 0 : l->lens.value) +
             " key " + std::to_string(l->key) + " " +
             Colour(override ? l->override.outlineColour : l->lens.first) + " " +
             Colour(override ? l->override.fillColour : l->lens.second) + " modes " +
             std::to_string(override ? l->override.outlineMode : 0) +
             std::to_string(override ? l->override.fillMode : 0) + " values " + std::to_string(l->frozen) +
             "," + std::to_string(l->viewY);
    }
    return s;
}

// Each point gets a leading space, so no points give an empty string. Rectangles are logged
// through it as two points, left and top followed by right and bottom: {0, 80, 100, 0} reads "
// 0,80 100,0".
std::string Points(int count, const WorldPoint* p) {
    std::string s;
    for (int i = 0; i < count; ++i)
        s += " " + std::to_string(p[i].x) + "," + std::to_string(p[i].y);
    return s;
}

// The installed font and the size; the style word is the one the font service finds.
std::string Font(const KvxFontChoice& f) {
    return std::to_string(f.font) + "/" + std::to_string(f.size);
}

// A callback client that writes every call it gets into its log.
struct Recorder {
    // One entry for each call, in the order of arrival; tests compare the whole sequence.
    std::vector<std::string> log;
    // The device is created on the address of this table, and its user pointer is the recorder
    // itself. The recorder must therefore outlive the device and must not be copied or moved
    // meanwhile.
    UdxClientCallbacks table{};
    int transforms = 0; // answer to the global-transform capability
    int prepass = 0;    // answer to WantsPagePrepass

    void Add(std::string s) { log.push_back(std::move(s)); }

    // Fills in the client table with lambdas that capture nothing, as they have to become plain
    // function pointers; each finds its recorder through the user argument. The short ones use a
    // comma expression to log the call and then return 0 for success.
    Recorder() {
        table.user = this;
        auto self = [](void* u) { return static_cast<Recorder*>(u); };
        // With the default answer 0, the device applies global transforms on its own stack and the
        // log shows coordinates already transformed.
        table.queryCapability = [](void* u, int code, const void*) {
            return code == kCapGlobalTransfo ? static_cast<Recorder*>(u)->transforms : 0;
        };
        table.wantsPagePrepass = [](void* u) { return static_cast<Recorder*>(u)->prepass; };
        table.beginPage = [](void* u) { return static_cast<Recorder*>(u)->Add("BeginPage"), 0; };
        table.endPage = [](void* u) { return static_cast<Recorder*>(u)->Add("EndPage"), 0; };
        table.beginGroup = [](void* u) { return static_cast<Recorder*>(u)->Add("BeginGroup"), 0; };
        table.endGroup = [](void* u) { return static_cast<Recorder*>(u)->Add("EndGroup"), 0; };
        // Logs the points and the bounds, so a test can tell whether both were transformed alike.
        // Node types are not logged.
        table.polyCurve = [](void* u, const UdxStyle* style, int count, const WorldPoint* p,
                             const PathNodeType*, const WorldRect* b, WorldRect*) {
            static_cast<Recorder*>(u)->Add("PolyCurve" + Points(count, p) + StyleText(style) + " bounds" +
                                           Points(2, reinterpret_cast<const WorldPoint*>(b)));
            return 0;
        };
        // The bounds are left out here, so a difference in them alone would not show in the log.
        table.ellipse = [](void* u, const UdxStyle* style, int cx, int cy, int w, int h, int start, int end,
                           int pie, int angle, const WorldRect*, WorldRect*) {
            static_cast<Recorder*>(u)->Add(
                "Ellipse " + std::to_string(cx) + "," + std::to_string(cy) + " " + std::to_string(w) + "x" +
                std::to_string(h) + " " + std::to_string(start) + "-" + std::to_string(end) + " pie " +
                std::to_string(pie) + " angle " + std::to_string(angle) + StyleText(style));
            return 0;
        };
        // The length decides where the text ends, so a terminating zero is not relied upon.
        table.comment = [](void* u, const char* text, int length) {
            return static_cast<Recorder*>(u)->Add("Comment " +
                                                  std::string(text, static_cast<size_t>(length))),
                   0;
        };
        table.beginLayer = [](void* u, void* name) {
            return static_cast<Recorder*>(u)->Add(std::string("BeginLayer ") + static_cast<char*>(name)), 0;
        };
        table.endLayer = [](void* u) { return static_cast<Recorder*>(u)->Add("EndLayer"), 0; };
        table.rectangle = [](void* u, const UdxStyle* style, int cx, int cy, int w, int h, int radius,
                             int angle, const WorldRect*, WorldRect*) {
            static_cast<Recorder*>(u)->Add("Rectangle " + std::to_string(cx) + "," + std::to_string(cy) +
                                           " " + std::to_string(w) + "x" + std::to_string(h) + " radius " +
                                           std::to_string(radius) + " angle " + std::to_string(angle) +
                                           StyleText(style));
            return 0;
        };
        table.clearClipping = [](void* u) { return static_cast<Recorder*>(u)->Add("ClearClipping"), 0; };
        table.beginTextObject = [](void* u, void* word) {
            return static_cast<Recorder*>(u)->Add(
                       "BeginTextObject " +
                       std::to_string(static_cast<KvxBeginTextObjectLayout*>(word)->word)),
                   0;
        };
        table.endTextObject = [](void* u) { return static_cast<Recorder*>(u)->Add("EndTextObject"), 0; };
        table.beginTextGroup = [](void* u, const UdxStyle* style, const TransfoMatrix*,
                                  const WorldRect* box) {
            static_cast<Recorder*>(u)->Add(
                "BeginTextGroup" + Points(2, reinterpret_cast<const WorldPoint*>(box)) + StyleText(style));
            return 0;
        };
        table.endTextGroup = [](void* u) { return static_cast<Recorder*>(u)->Add("EndTextGroup"), 0; };
        // Called once per character: a run of two characters drawn together shows up as two lines.
        table.drawChar = [](void* u, uint32_t c, const WorldPoint* at) {
            return static_cast<Recorder*>(u)->Add("DrawChar " + std::to_string(c) + Points(1, at)), 0;
        };
        table.addClippingRegion = [](void* u, const ClipArea* area, int mode) {
            static_cast<Recorder*>(u)->Add("Clip " + std::to_string(area->kind) + " mode " +
                                           std::to_string(mode));
            return 0;
        };
        table.removeLastClippingRegion = [](void* u) { return static_cast<Recorder*>(u)->Add("Unclip"), 0; };
        // These two lines would appear if transforms were passed on to the client. The expected
        // logs hold none of them, since the capability is answered with 0.
        table.addGlobalTransfo = [](void* u, const TransfoMatrix*) {
            return static_cast<Recorder*>(u)->Add("AddGlobalTransfo"), 0;
        };
        table.restoreLastGlobalTransfo = [](void* u) {
            return static_cast<Recorder*>(u)->Add("RestoreLastGlobalTransfo"), 0;
        };
        // The word is the address of a layout record, valid for the duration of the call, so what
        // is needed is turned into text at once.
        table.beginTextStream = [](void* u, UdxWord word) {
            const auto* s = reinterpret_cast<const KvxBeginTextStreamLayout*>(word);
            static_cast<Recorder*>(u)->Add("BeginTextStream " + std::to_string(s->flag) +
                                           Points(2, reinterpret_cast<const WorldPoint*>(&s->rect)));
            return 0;
        };
        table.endTextStream = [](void* u) { return static_cast<Recorder*>(u)->Add("EndTextStream"), 0; };
        // Of the frame only the number of outline points is logged, and the transform is ignored.
        table.textFrame = [](void* u, UdxWord frame, UdxWord x, UdxWord y, UdxWord) {
            const auto* f = reinterpret_cast<const KvxTextFrameLayout*>(frame);
            static_cast<Recorder*>(u)->Add("TextFrame " + std::to_string(f->outline.size()) + " at " +
                                           std::to_string(x) + "," + std::to_string(y));
            return 0;
        };
        // Logs the paragraph's own font, the pair of further fonts, the tab stops as
        // position:kind, and the bullet with its font and style. A bullet character is shown by
        // its number, so 0x2022 reads 8226.
        table.beginParagraph = [](void* u, void* paragraph) {
            const auto* p = static_cast<const KvxParagraphArgs*>(paragraph);
            std::string tabs;
            for (const KvxTabStopLayout& t : p->layout.tabs)
                tabs += " " + std::to_string(t.position) + ":" + std::to_string(t.kind);
            static_cast<Recorder*>(u)->Add("BeginParagraph mode " + std::to_string(p->layout.mode) +
                                           " font " + Font(p->font) + " pair " + Font(p->font2) + " " +
                                           Font(p->font3) + StyleText(p->style) + " tabs" + tabs +
                                           " bullet " + std::to_string(p->layout.bulletChar) + " " +
                                           Font(p->bulletFont) + StyleText(p->bulletStyle));
            return 0;
        };
        table.endParagraph = [](void* u) { return static_cast<Recorder*>(u)->Add("EndParagraph"), 0; };
        table.charInfo = [](void* u, void* info) {
            const auto* c = static_cast<const KvxCharInfoArgs*>(info);
            static_cast<Recorder*>(u)->Add("CharInfo " + std::to_string(c->layout.flags) + " font " +
                                           Font(c->font) + StyleText(c->style) + " dx " +
                                           std::to_string(c->layout.dx));
            return 0;
        };
        // Both words are addresses of arrays with count elements: 16-bit codes and 32-bit values.
        // They are logged in pairs, so a shift of one array against the other is seen.
        table.characters = [](void* u, int count, UdxWord codes, UdxWord values) {
            const auto* c = reinterpret_cast<const int16_t*>(codes);
            const auto* v = reinterpret_cast<const int32_t*>(values);
            std::string s = "Characters";
            for (int i = 0; i < count; ++i)
                s += " " + std::to_string(c[i]) + "=" + std::to_string(v[i]);
            static_cast<Recorder*>(u)->Add(s);
            return 0;
        };
        (void)self;
    }

    // Puts line breaks between entries but none at the end, so an expected text ends with its last
    // call and an empty log gives an empty string.
    std::string Joined() const {
        std::string s;
        for (const std::string& e : log)
            s += (s.empty() ? "" : "\n") + e;
        return s;
    }
};

// The record filter of a pre-pass: it takes the lens shapes and says so in the log.
std::vector<std::string>* g_recorded = nullptr;
// Reports through the global g_recorded because the layer is created from its type alone and gets
// no recorder passed to it. The pointer is set only while Play runs.
class LensRecording : public UdxDevice {
  public:
    // Answering 1 keeps shapes from being dropped as out of view before they reach PolyCurve.
    int IsRectVisible(const WorldRect*) override { return 1; }
    int PolyCurve(const UdxStyle*, int count, const WorldPoint* p, const PathNodeType*, const WorldRect*,
                  WorldRect*) override {
        if (g_recorded) g_recorded->push_back("recorded" + Points(count, p));
        return 0;
    }
};

// Plays a picture file into a fresh recorder with the given layers (those pushed on request when
// null); `before` and `after` run on its device around the play.
std::string Play(const std::vector<uint8_t>& file, const std::function<void(UdxFront*)>& before = {},
                 const std::function<void(UdxFront*)>& after = {}, int prepass = 0,
                 const UdxLayerMakers* layers = nullptr) {
    // Declared before the device that holds a pointer into it, and read only after that device is
    // destroyed.
    Recorder recorder;
    recorder.prepass = prepass;
    // Set before the device exists, so that a recording layer finds the log from its first call
    // on.
    g_recorded = &recorder.log;
    const UdxLayerMakers onRequest = OnRequestLayers();
    UdxFront* device = UdxCreateDevice(kUdxCallback, &recorder.table, layers ? layers : &onRequest);
    EXPECT_NE(device, nullptr);
    // A transform pushed here covers the whole play, and the matching call below takes it off
    // again before the device goes.
    if (before) before(device);
    KvxPlayerHandle* player = KvxPlayerCreateFromBytes(file.data(), file.size(), nullptr);
    EXPECT_NE(player, nullptr);
    if (player) {
        // The player is destroyed here, while the device it drew into still exists.
        EXPECT_EQ(KvxPlayerPlay(player, device), 0);
        KvxPlayerDestroy(player);
    }
    if (after) after(device);
    UdxDestroyDevice(device);
    // The log goes out of scope with this function, so the pointer must not stay behind.
    g_recorded = nullptr;
    return recorder.Joined();
}

// Colours made here print with the model 5, which is why the expected texts read "5:r/g/b".
ColorRecord Rgb(uint8_t r, uint8_t g, uint8_t b) {
    return {5, 5, 0, {r, g, b, 0}};
}

UdxFill Solid(const ColorRecord& colour) {
    UdxFill fill{};
    fill.kind = kFillUniform;
    fill.uniform.colour = colour;
    return fill;
}

// Draws a closed triangle 100 wide and 80 high from x on. The last point repeats the first and
// carries the close flag, hence four points in the log. The bounds run left, top, right, bottom
// with the top above: for x 200 they are 200,80 300,0.
int Triangle(UdxFront* d, const UdxStyle* style, int x) {
    const WorldPoint p[4] = {{x, 0}, {x + 100, 0}, {x + 50, 80}, {x, 0}};
    const PathNodeType t[4] = {kNodeStart, kNodeLine, kNodeLine,
                               static_cast<PathNodeType>(kNodeLine | kNodeClose)};
    const WorldRect b = {x, 80, x + 100, 0};
    return UdxPolyCurve(d, style, 4, p, t, &b, nullptr);
}

} // namespace

// Draws three shapes with lenses and checks them from four sides: as played back, as seen by a
// pre-pass, in the lens procedure chunks, and in the page's use list. A second file then repeats
// the chunk check for a lens inside a layer.
TEST(KvxWriterDeviceLenses, LensesReadBackWithTheirColoursAndSources) {
    UdxLensRecord colour{};
    colour.kind = kLensColour;
    colour.lens.value = 3; // the filter kind
    colour.lens.value2 = 40;
    // This number does not come back. The played lenses carry the keys 1, 2 and 3 in drawing
    // order, so the same record drawn twice returns with two different keys.
    colour.key = 77;
    colour.lens.first = Rgb(200, 0, 0);
    colour.lens.second = Rgb(0, 0, 9); // a filter without a second colour of its own takes the first
    colour.frozen = -5;
    colour.viewY = 1234;
    UdxLensRecord override{};
    override.kind = kLensOverride;
    override.key = 78;
    // The order is outline mode, outline colour, fill mode, fill colour, which reads back as
    // "5:1/2/3 5:4/5/6 modes 21".
    override.override = {2, Rgb(1, 2, 3), 1, Rgb(4, 5, 6)};
    UdxStyle withColour{nullptr, nullptr, &colour, nullptr, nullptr};
    UdxStyle withOverride{nullptr, nullptr, &override, nullptr, nullptr};
    int index = 0;
    std::vector<uint8_t> file = WriteWholePicture([&](UdxFront* d) {
        ASSERT_EQ(Triangle(d, &withColour, 0), 0);
        ASSERT_EQ(Triangle(d, &withOverride, 200), 0);
        // The index received here has to be given back to UdxEndEmbedded to close the same
        // embedding.
        ASSERT_EQ(UdxBeginEmbedded(d, 5, &index), 0);
        ASSERT_EQ(Triangle(d, &withColour, 400), 0);
        ASSERT_EQ(UdxEndEmbedded(d, index), 0);
        // Kinds the reader would refuse are not written.
        UdxLensRecord bad = colour;
        // A refused shape must leave no instruction behind; the count of seven instructions
        // further down depends on it.
        for (uint8_t kind : {uint8_t(5), uint8_t(6), uint8_t(7)}) {
            bad.kind = kind;
            UdxStyle refused{nullptr, nullptr, &bad, nullptr, nullptr};
            EXPECT_EQ(Triangle(d, &refused, 0), kUdxWriteError) << int(kind);
        }
    });
    const std::string drawn =
        "PolyCurve 0,0 100,0 50,80 0,0 lens 1 op 3 key 1 5:200/0/0 5:200/0/0 modes 00 values -5,1234 "
        "bounds 0,80 100,0\n"
        "PolyCurve 200,0 300,0 250,80 200,0 lens 4 op 0 key 2 5:1/2/3 5:4/5/6 modes 21 values 0,0 "
        "bounds 200,80 300,0\n"
        "PolyCurve 400,0 500,0 450,80 400,0 lens 1 op 3 key 3 5:200/0/0 5:200/0/0 modes 00 values "
        "-5,1234 bounds 400,80 500,0";
    // Without a pre-pass the shapes arrive once each, in drawing order.
    EXPECT_EQ(Play(file), drawn);
    // A device that wants the pre-pass gets the three lens shapes recorded first.
    const UdxLayerMakers recording = RecordingInto<LensRecording>({});
    // With the pre-pass answer 1 the shapes go to the recording layer first and are then drawn as
    // usual, so the log is the recorded lines followed by the same text as before.
    EXPECT_EQ(Play(file, {}, {}, 1, &recording),
              "recorded 0,0 100,0 50,80 0,0\nrecorded 200,0 300,0 250,80 200,0\n"
              "recorded 400,0 500,0 450,80 400,0\n" +
                  drawn);
    // One lens procedure per lens: what lies under it ends at the instruction that carries it and
    // starts at its page (the page's chunk, as the page index has it), or at the BeginEmbedded
    // inside an embedding.
    const std::vector<int32_t> pages = FindAll(file, "page");
    // The embedding gets no page of its own here, since it lies within the page already begun by
    // the first curve.
    ASSERT_EQ(pages.size(), 1u);
    auto list = Instructions(file, pages[0]);
    ASSERT_EQ(list.size(), 7u); // BeginPage, two curves, BeginEmbedded, a curve, EndEmbedded, EndPage
    const std::vector<int32_t> lenses = FindAll(file, "plns");
    ASSERT_EQ(lenses.size(), 3u);
    // The first three fields name the source: its kind, its parent and its id. Then come the
    // offsets where the source starts and ends, and the bounds of the lens. The embedded lens has
    // kind 0 and covers only the stretch from list[3] to list[4].
    const KvxLensProcedureLayout expected[3] = {
        {kKvxRefPages, -1, 1, pages[0], list[1].first, {0, 80, 100, 0}},
        {kKvxRefPages, -1, 1, pages[0], list[2].first, {200, 80, 300, 0}},
        {0, -1, 1, list[3].first, list[4].first, {400, 80, 500, 0}},
    };
    for (int i = 0; i < 3; ++i) {
        // The 8 bytes skipped are the chunk's name and size. The reader gets exactly the size of
        // one procedure, so ok() also tells that the layout did not need more.
        KvxLayoutReader r(file.data() + lenses[i] + 8, kKvxLensProcedureSize, false);
        KvxLensProcedureLayout lens;
        KvxReadLensProcedure(&r, &lens);
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(lens, expected[i]) << i;
    }
    // The page's reference list names the lens instructions and the lens procedures.
    Opened opened;
    ASSERT_NO_FATAL_FAILURE(Open(file, &opened));
    // A use of kind 1 stands for a lens instruction, one of kind 2 for an entry in another table,
    // whose kind is then in the second field. Other uses in the list are passed over.
    std::vector<KvxUseRecord> uses;
    ASSERT_EQ(KvxReadUseList(opened.in.get(), opened.tables.GetListOffset(kKvxRefPages, 0, 1), &uses), 0);
    int lensInstructions = 0, lensProcedures = 0;
    for (const KvxUseRecord& u : uses) {
        lensInstructions += u.kind == 1;
        lensProcedures += u.kind == 2 && u.second == kKvxRefLens;
    }
    EXPECT_EQ(lensInstructions, 3);
    EXPECT_EQ(lensProcedures, 3);
    EXPECT_EQ(std::get<KvxBeginPageLayout>(list[0].second.body).flags,
              0x1 | 0x2); // implicit, uses procedures

    // Under a layer the source is the layer of its page, from its BeginLayer.
    file = WriteWholePicture([&](UdxFront* d) {
        // The drawing does not end the layer itself; WriteWholePicture still expects a finish of
        // 0.
        ASSERT_EQ(UdxBeginLayer(d, const_cast<char*>("under")), 0);
        ASSERT_EQ(Triangle(d, &withColour, 0), 0);
    });
    list = Instructions(file, FindAll(file, "page")[0]);
    ASSERT_EQ(list[1].second.code, kKvxBeginLayer);
    const std::vector<int32_t> layerLens = FindAll(file, "plns");
    ASSERT_EQ(layerLens.size(), 1u);
    KvxLayoutReader r(file.data() + layerLens[0] + 8, kKvxLensProcedureSize, false);
    KvxLensProcedureLayout lens;
    KvxReadLensProcedure(&r, &lens);
    // The source is now layer 1 of page 1, and its start is the BeginLayer instruction instead of
    // the page's chunk.
    EXPECT_EQ(lens,
              (KvxLensProcedureLayout{kKvxRefLayer, 1, 1, list[1].first, list[2].first, {0, 80, 100, 0}}));
    EXPECT_EQ(std::get<KvxBeginLayerLayout>(list[1].second.body).flags, 0x2); // a lens object in the layer
}

// Draws the same masked image twice, with a reference to a source stream, and checks that the file
// holds one entry for the pixels with their mask and one for the source. The temporary stream
// service has to be up for the whole test, so TempInit comes first and TempTerm last.
TEST(KvxWriterDeviceImages, ImagesAreStoredOnceWithTheirMasksAndSources) {
    ASSERT_EQ(TempInit(), 1);
    RasterImage* pixels = RasterImageCreate(RIMG_RGB24, 4, 3, 3780000, 3780000);
    ASSERT_NE(pixels, nullptr);
    // Gives neighbouring bytes different values so that a swap or shift shows. Values past 255
    // wrap: byte 23 is 254 and byte 24, at 265, becomes 9.
    for (uint32_t i = 0; i < pixels->pixelBytes; ++i)
        pixels->pixels[i] = static_cast<uint8_t>(i * 11 + 1);
    RasterImage* bits = RasterImageCreate(RIMG_BITS1, 4, 3, 3780000, 3780000);
    ASSERT_NE(bits, nullptr);
    // Clears the padding bits too, because the comparison later covers the whole of pixelBytes.
    std::memset(bits->pixels, 0, bits->pixelBytes);
    bits->pixels[0] = 0xA0;
    // Wrapping leaves the two rasters with the test, which frees them itself at the end, after the
    // image that uses them is released.
    NamedImage* image = NamedImageFromMappedImage(MappedImageWrap(pixels), MappedImageWrap(bits));
    ASSERT_NE(image, nullptr);
    // The temporary stream the image names as its source.
    TempStreamId source = 0;
    HMMIO h = TempStreamCreate(&source, 0);
    ASSERT_NE(h, nullptr);
    const char sourceBytes[] = "source";
    // Six bytes, without the terminating zero of the array; the stored source must have this very
    // length.
    mmioWrite(h, sourceBytes, 6);
    // Closed before it is tagged and named as a reference, so that the writer finds the finished
    // stream by its id.
    TempMmioClose(h);
    ASSERT_EQ(TempStreamSetTag(source, 3), 1);
    ASSERT_EQ(NamedImageSetReference(image, source, "source", 6), 1);

    const WorldRect rect = {0, 300, 400, 0};
    TransfoMatrix placement;
    TransfoIdentity(&placement);
    // Moves the rectangle {0, 300, 400, 0} by 1000 and 500, which gives the bounds {1000, 800,
    // 1400, 500} below.
    TransfoTranslate(&placement, 1000, 500);
    const WorldRect bounds = {1000, 800, 1400, 500};
    UdxStyle none{};
    std::vector<uint8_t> file = WriteWholePicture([&](UdxFront* d) {
        ASSERT_EQ(UdxDrawImage(d, &none, image, 2, &rect, &placement, &bounds, 0, 0), 0);
        ASSERT_EQ(UdxDrawImage(d, &none, image, 2, &rect, &placement, &bounds, 0, 0), 0);
        // An image without bounds is refused and writes nothing, so the page still holds four
        // instructions: its begin, two images and its end.
        EXPECT_EQ(UdxDrawImage(d, &none, image, 2, &rect, &placement, nullptr, 0, 0), kUdxWriteError);
    });
    auto list = Instructions(file, FindAll(file, "page")[0]);
    ASSERT_EQ(list.size(), 4u);
    for (int i : {1, 2}) {
        const auto& d = std::get<KvxDrawImageLayout>(list[static_cast<size_t>(i)].second.body);
        // Both instructions name the same two entries, 1 for the image and 2 for its source.
        EXPECT_EQ(d.image, 1);
        EXPECT_EQ(d.source, 2);
        EXPECT_EQ(d.imageKind, 2);
        EXPECT_EQ(d.imageRect, rect);
        EXPECT_EQ(d.bounds, bounds);
    }
    // The page's box is the placed image rectangle.
    EXPECT_EQ(std::get<KvxBeginPageLayout>(list[0].second.body).box, bounds);

    Opened opened;
    ASSERT_NO_FATAL_FAILURE(Open(file, &opened));
    KvxInputStream& in = *opened.in;
    KvxRefTables& tables = opened.tables;
    // Two drawings, yet just two entries: the pixels together with their mask, and the source
    // stream.
    ASSERT_EQ(tables.images.Count(), 2);
    KvxStoredImage stored;
    ASSERT_EQ(KvxReadImageList(&in, tables.images.GetOffset(1), &stored), 0);
    EXPECT_EQ(stored.info.kind, kBitmapFileRi);
    EXPECT_EQ(stored.info.storage, kStoragePlain);
    EXPECT_EQ(stored.info.size, static_cast<int32_t>(stored.data.size()));
    RasterImage* back = nullptr;
    // The stored bytes are decoded as a raster and compared pixel for pixel, since the file form
    // of the image need not equal the memory form.
    ASSERT_EQ(KvxDecodeRasterImage(stored.data.data(), stored.data.size(), &back), 0);
    EXPECT_EQ(back->width, 4);
    EXPECT_EQ(back->height, 3);
    EXPECT_EQ(0, std::memcmp(back->pixels, pixels->pixels, pixels->pixelBytes));
    RasterImageFree(back);
    ASSERT_TRUE(stored.hasMask);
    ASSERT_EQ(KvxDecodeRasterImage(stored.mask.data(), stored.mask.size(), &back), 0);
    // The mask may have been stored as runs, in which case unpacking gives a second raster.
    // Otherwise both pointers mean the same one.
    RasterImage* unpacked = back->storage == kStoragePlain ? back : RasterImageUnpackRuns(back);
    ASSERT_NE(unpacked, nullptr);
    EXPECT_EQ(0, std::memcmp(unpacked->pixels, bits->pixels, bits->pixelBytes));
    EXPECT_EQ(stored.maskInfo.size2, static_cast<int32_t>(stored.mask.size()));
    // The storage field depends on how the mask was packed: 1 when it is plain, 255 when it is in
    // runs.
    EXPECT_EQ(stored.maskInfo.storage, back->storage == kStoragePlain ? 1 : 255);
    // Freed separately only when unpacking made a new raster; when the pointers are equal, the
    // next line already frees it.
    if (unpacked != back) RasterImageFree(unpacked);
    RasterImageFree(back);
    ASSERT_EQ(KvxReadImageList(&in, tables.images.GetOffset(2), &stored), 0);
    // The source is stored byte for byte, so both size fields read 6.
    EXPECT_EQ(stored.info, (KvxImageInfoLayout{0, 0, 6, 6}));
    EXPECT_EQ(stored.data, std::vector<uint8_t>(sourceBytes, sourceBytes + 6));

    NamedImageRelease(image);
    RasterImageFree(pixels);
    RasterImageFree(bits);
    TempStreamRelease(source);
    TempTerm();
}

// Text calls out of order must be refused without writing anything. The proof is the instruction
// list at the end, which holds only what the accepted calls made.
TEST(KvxWriterDeviceText, TextStreamsKeepTheirOrder) {
    const int16_t codes[1] = {'a'};
    const int32_t values[1] = {0};
    KvxCharInfoArgs info{};
    std::vector<uint8_t> file = WriteWholePicture([&](UdxFront* d) {
        EXPECT_EQ(UdxTextFrame(d, 0, 0, 0, 0), kUdxWriteError);   // outside a stream
        EXPECT_EQ(UdxEndTextStream(d), kUdxOk);                   // nothing to end
        EXPECT_EQ(UdxBeginParagraph(d, nullptr), kUdxWriteError); // outside a stream
        // A word of 0 passes no layout record, and a stream begins all the same.
        ASSERT_EQ(UdxBeginTextStream(d, 0), kUdxOk);
        EXPECT_EQ(UdxBeginTextStream(d, 0), kUdxWriteError); // one at a time
        EXPECT_EQ(UdxCharInfo(d, &info), kUdxWriteError);    // outside a paragraph
        EXPECT_EQ(UdxCharacters(d, 1, reinterpret_cast<UdxWord>(codes), reinterpret_cast<UdxWord>(values)),
                  kUdxWriteError);
        EXPECT_EQ(UdxEndParagraph(d), kUdxWriteError);
        // The close ends the group and the stream around it.
        ASSERT_EQ(UdxBeginGroup(d), kUdxOk);
    });
    std::vector<int> got;
    for (const auto& [at, r] : Instructions(file, FindAll(file, "page")[0]))
        got.push_back(r.code);
    // What was left open is closed from the inside out: the group, then the stream, then the page.
    EXPECT_EQ(got, (std::vector<int>{kKvxBeginPage, kKvxBeginTextStream, kKvxBeginGroup, kKvxEndGroup,
                                     kKvxEndTextStream, kKvxEndPage}));
}

// Sends a full text stream through the writer and the player and compares the log. Paragraph,
// bullet and character info each have a style, and their fonts have different sizes, so one taken
// for another would show.
TEST(KvxWriterDeviceText, ParagraphsAndCharacterInfosReadBackWithTheirStylesAndFonts) {
    // The fonts go through the font service, so it is opened before the picture is written;
    // without it the test is skipped and does not fail.
    if (FMOpen() != 1) GTEST_SKIP() << "no font service";
    UdxFill red = Solid(Rgb(200, 0, 0)), blue = Solid(Rgb(0, 0, 150));
    UdxStyle redStyle{&red, nullptr, nullptr, nullptr, nullptr};
    UdxStyle blueStyle{&blue, nullptr, nullptr, nullptr, nullptr};
    KvxParagraphArgs paragraph{};
    paragraph.layout.mode = 2;
    paragraph.layout.tabs = {{1000, 1}, {2000, 3}};
    paragraph.layout.fontPair = true;
    paragraph.layout.bullet = 1;
    paragraph.layout.bulletChar = 0x2022;
    paragraph.style = &redStyle;
    paragraph.font = {0, 0x80000001u, 1200, 0};
    paragraph.font2 = {0, 1, 0, 0};
    // Differs from font2 only in its style word, which Font leaves out. Both therefore read "0/0"
    // in the log.
    paragraph.font3 = {0, 0x80000001u, 0, 0};
    paragraph.bulletStyle = &blueStyle;
    paragraph.bulletFont = {0, 2, 900, 0};
    KvxCharInfoArgs info{};
    // The flags add up to 1 + 4 + 16 + 64 = 85, the number the log shows after CharInfo.
    info.layout.flags = 0x1 | 0x4 | 0x10 | 0x40;
    info.layout.size = 1500;
    info.layout.dx = 33;
    info.font = {0, 1, 1500, 0};
    info.style = &blueStyle;
    // Only the first field and the rectangle are logged; the last three values are written but not
    // compared here.
    KvxBeginTextStreamLayout stream{1, {0, 500, 800, 0}, 7, 8, 9};
    KvxTextFrameLayout frame{{{0, 0}, {800, 0}, {800, 500}}, {}, {}};
    TransfoMatrix identity;
    TransfoIdentity(&identity);
    // The last code is 0x2013, which the log shows as 8211. It needs both bytes, so a code cut
    // down to one byte would be noticed.
    const int16_t codes[3] = {'a', 'b', 0x2013};
    const int32_t values[3] = {1, -2, 300};
    std::vector<uint8_t> file = WriteWholePicture([&](UdxFront* d) {
        // The records are passed by address inside a word, so they are declared outside the lambda
        // and stay alive while the device reads them.
        ASSERT_EQ(UdxBeginTextStream(d, reinterpret_cast<UdxWord>(&stream)), 0);
        ASSERT_EQ(
            UdxTextFrame(d, reinterpret_cast<UdxWord>(&frame), 10, 20, reinterpret_cast<UdxWord>(&identity)),
            0);
        ASSERT_EQ(UdxBeginParagraph(d, &paragraph), 0);
        EXPECT_EQ(UdxBeginParagraph(d, &paragraph), kUdxWriteError); // one at a time
        ASSERT_EQ(UdxCharInfo(d, &info), 0);
        ASSERT_EQ(UdxCharacters(d, 3, reinterpret_cast<UdxWord>(codes), reinterpret_cast<UdxWord>(values)),
                  0);
        ASSERT_EQ(UdxEndParagraph(d), 0);
        ASSERT_EQ(UdxEndTextStream(d), 0);
    });
    // Played before the service is closed, since reading the picture back has to look up the fonts
    // again.
    const std::string played = Play(file);
    FMClose();
    EXPECT_EQ(played,
              "BeginTextStream 1 0,500 800,0\n"
              "TextFrame 3 at 10,20\n"
              "BeginParagraph mode 2 font 0/1200 pair 0/0 0/0 fill 5:200/0/0 tabs 1000:1 2000:3 bullet 8226 "
              "0/900 fill 5:0/0/150\n"
              "CharInfo 85 font 0/1500 fill 5:0/0/150 dx 33\n"
              "Characters 97=1 98=-2 8211=300\n"
              "EndParagraph\n"
              "EndTextStream");
}

// Compares two routes to the same result: the original played under a transform, and the original
// copied into a new file under that transform and then played without one. Equal logs mean that
// the copy holds the transformed coordinates itself.
TEST(KvxWriterDeviceReplay, PictureReplayedUnderATransformReadsBackTransformed) {
    UdxFill fill = Solid(Rgb(10, 20, 30));
    UdxStyle style{&fill, nullptr, nullptr, nullptr, nullptr};
    // The original: an implicit page with a group, a clip, curves and an ellipse.
    std::vector<uint8_t> original = WriteWholePicture([&](UdxFront* d) {
        ASSERT_EQ(UdxBeginGroup(d), 0);
        ClipArea clip{};
        clip.kind = kClipAreaRect;
        clip.rect = {500, -50, -500, 50};
        ASSERT_EQ(UdxAddClippingRegion(d, &clip, 1), 0);
        ASSERT_EQ(Triangle(d, &style, 0), 0);
        ASSERT_EQ(UdxRemoveLastClippingRegion(d), 0);
        ASSERT_EQ(UdxEndGroup(d), 0);
        const WorldRect eb = {100, 400, 300, 300};
        ASSERT_EQ(UdxEllipse(d, &style, 200, 350, 200, 100, 0, 90000000, 1, 0, &eb, nullptr), 0);
        ASSERT_EQ(Triangle(d, &style, 1000), 0);
    });
    TransfoMatrix m;
    TransfoIdentity(&m);
    // Scaling comes first and moving second, so x becomes 2x + 5000 and y becomes 2y - 3000. The
    // triangle's point (50,80) ends at (5100,-2840).
    TransfoScaleAbout(&m, 2.0, 2.0, 0, 0);
    TransfoTranslate(&m, 5000, -3000);
    // The original played under the transform, the transform applied by the recorder's stack.
    const std::string expected = Play(
        original, [&](UdxFront* d) { ASSERT_EQ(UdxAddGlobalTransfo(d, &m), 0); },
        [&](UdxFront* d) { ASSERT_EQ(UdxRestoreLastGlobalTransfo(d), 0); });
    // Makes sure that the transform had an effect at all; two logs that both ignored it would be
    // equal too.
    ASSERT_NE(expected.find("PolyCurve 5000,-3000 5200,-3000 5100,-2840"), std::string::npos) << expected;
    // The same replayed into a writer device under the transform, then read back.
    std::vector<uint8_t> copy = WriteWholePicture([&](UdxFront* d) {
        // Pushed on the writer device before the player starts and taken off afterwards, so it
        // covers each instruction of the replay.
        ASSERT_EQ(UdxAddGlobalTransfo(d, &m), 0);
        KvxPlayerHandle* player = KvxPlayerCreateFromBytes(original.data(), original.size(), nullptr);
        ASSERT_NE(player, nullptr);
        EXPECT_EQ(KvxPlayerPlay(player, d), 0);
        KvxPlayerDestroy(player);
        ASSERT_EQ(UdxRestoreLastGlobalTransfo(d), 0);
    });
    // No transform is given this time: the coordinates must come out of the file as they are.
    EXPECT_EQ(Play(copy), expected);
    // The copy's bounding box is the original's transformed.
    Opened a, b;
    ASSERT_NO_FATAL_FAILURE(Open(original, &a));
    ASSERT_NO_FATAL_FAILURE(Open(copy, &b));
    // Refers into the opened original, which therefore has to stay in scope until the comparison.
    const WorldRect& before = a.header.box;
    // The factors are positive, so left stays left and top stays top, and each side can be worked
    // out on its own.
    EXPECT_EQ(b.header.box, (WorldRect{2 * before.left + 5000, 2 * before.top - 3000, 2 * before.right + 5000,
                                       2 * before.bottom - 3000}));
}

// Sends many different kinds of call through one page and compares the log line by line, including
// the nesting of layer, group and text.
TEST(KvxWriterDeviceReplay, EveryKindOfInstructionReadsBackAsDrawn) {
    UdxFill fill = Solid(Rgb(10, 20, 30));
    UdxStyle style{&fill, nullptr, nullptr, nullptr, nullptr};
    std::vector<uint8_t> file = WriteWholePicture([&](UdxFront* d) {
        // A page begun explicitly is played back as BeginPage. In tests without this call the page
        // is implicit and the log has no such line.
        ASSERT_EQ(UdxBeginPage(d), 0);
        ASSERT_EQ(UdxComment(d, "note", 4), 0);
        ASSERT_EQ(UdxBeginLayer(d, const_cast<char*>("ink")), 0);
        ASSERT_EQ(UdxBeginGroup(d), 0);
        const WorldRect rb = {0, 70, 100, 30};
        ASSERT_EQ(UdxRectangle(d, &style, 50, 50, 100, 40, 5, 0, &rb, nullptr), 0);
        const WorldRect eb = {100, 400, 300, 300};
        ASSERT_EQ(UdxEllipse(d, &style, 200, 350, 200, 100, 0, 90000000, 1, 0, &eb, nullptr), 0);
        ASSERT_EQ(UdxEndGroup(d), 0);
        // The three kinds are logged as 1, 2 and 3. Only the rectangle needs its corners set; the
        // bands use the two limits in band.
        for (ClipAreaKind kind : {kClipAreaBandX, kClipAreaBandY, kClipAreaRect}) {
            ClipArea clip{};
            clip.kind = kind;
            clip.band = {-10, 10};
            if (kind == kClipAreaRect) clip.rect = {500, -50, -500, 50};
            ASSERT_EQ(UdxAddClippingRegion(d, &clip, 1), 0);
        }
        // Takes off only the last of the three regions. ClearClipping then drops the other two, so
        // both calls have something to do.
        ASSERT_EQ(UdxRemoveLastClippingRegion(d), 0);
        ASSERT_EQ(UdxClearClipping(d), 0);
        KvxBeginTextObjectLayout word{12};
        ASSERT_EQ(UdxBeginTextObject(d, &word), 0);
        TransfoMatrix identity;
        TransfoIdentity(&identity);
        const WorldRect box = {0, 50, 300, 0};
        ASSERT_EQ(UdxBeginTextGroup(d, &style, &identity, &box), 0);
        // The second character is 0xE9, logged as 233; read as a signed byte it would come out
        // negative.
        const uint16_t text[2] = {'A', 0xE9};
        const WorldPoint at[2] = {{0, 0}, {150, 0}};
        ASSERT_EQ(UdxDrawChars(d, 2, text, at), 0);
        ASSERT_EQ(UdxEndTextGroup(d), 0);
        ASSERT_EQ(UdxEndTextObject(d), 0);
        ASSERT_EQ(Triangle(d, &style, 1000), 0);
        // A mapping twice the size, applied by the reading device's own stack.
        const WorldRect picture = {0, 100, 100, 0}, target = {0, 200, 200, 0};
        // The picture rectangle of 100 is mapped to a target of 200, so (50,80) is played as
        // (100,160). The mapping adds no line of its own to the log, and the popping keeps it from
        // reaching later shapes.
        ASSERT_EQ(UdxPushMappingMode(d, &picture, &target), 0);
        ASSERT_EQ(Triangle(d, &style, 0), 0);
        ASSERT_EQ(UdxPopMappingMode(d), 0);
        ASSERT_EQ(UdxEndLayer(d), 0);
        ASSERT_EQ(UdxEndPage(d), 0);
    });
    EXPECT_EQ(Play(file), "BeginPage\n"
                          "Comment note\n"
                          "BeginLayer ink\n"
                          "BeginGroup\n"
                          "Rectangle 50,50 100x40 radius 5 angle 0 fill 5:10/20/30\n"
                          "Ellipse 200,350 200x100 0-90000000 pie 1 angle 0 fill 5:10/20/30\n"
                          "EndGroup\n"
                          "Clip 1 mode 1\n"
                          "Clip 2 mode 1\n"
                          "Clip 3 mode 1\n"
                          "Unclip\n"
                          "ClearClipping\n"
                          "BeginTextObject 12\n"
                          "BeginTextGroup 0,50 300,0 fill 5:10/20/30\n"
                          "DrawChar 65 0,0\n"
                          "DrawChar 233 150,0\n"
                          "EndTextGroup\n"
                          "EndTextObject\n"
                          "PolyCurve 1000,0 1100,0 1050,80 1000,0 fill 5:10/20/30 bounds 1000,80 1100,0\n"
                          "PolyCurve 0,0 200,0 100,160 0,0 fill 5:10/20/30 bounds 0,160 200,0\n"
                          "EndLayer\n"
                          "EndPage");
}

// Shapes of every kind one after another, each with its own fill, outline and path: what is
// read back of each is what was drawn, nothing of the shape before it.
TEST(KvxWriterDeviceReplay, EachShapeReadsBackWithItsOwnFieldsOnly) {
    // What was asked for one shape, kept so that it can be compared after reading. Fields that do
    // not belong to the kind are filled as well but not checked for it.
    struct Drawn {
        int kind;  // 0 curve, 1 rectangle, 2 ellipse
        int fill;  // 0 none, 1 uniform, 2 fountain
        int stops; // of a fountain
        bool outlined;
        std::vector<WorldPoint> points;
        int radius, pie;
    };
    // A fixed seed gives the same shapes on each run. The remainder is taken by hand because the
    // standard fixes the numbers of mt19937 but not those of its distributions.
    std::mt19937 random(5);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    std::vector<Drawn> shapes;
    for (int i = 0; i < 60; ++i) {
        // The picks sit in a braced list, which is evaluated from left to right, so the sequence
        // of shapes is fixed too. Fountains get 2 to 4 stops, and the radius is 0 or 10.
        Drawn d{pick(3), pick(3), 2 + pick(3), pick(2) == 0, {}, 10 * pick(2), pick(2)};
        // Between 2 and 9 points. Consecutive shapes mostly differ in length, so points left over
        // from a longer one would be noticed.
        const int n = 2 + pick(8);
        for (int k = 0; k < n; ++k)
            d.points.push_back({100 * i + 7 * k, 13 * k});
        shapes.push_back(d);
    }
    std::vector<uint8_t> file = WriteWholePicture([&](UdxFront* d) {
        ASSERT_EQ(UdxBeginPage(d), 0);
        for (size_t i = 0; i < shapes.size(); ++i) {
            const Drawn& s = shapes[i];
            UdxFill fill = Solid(Rgb(static_cast<uint8_t>(i), 20, 30));
            // Only the kind changes; the colour stays in the record and must not turn the fill
            // into a uniform one.
            if (s.fill == 0) fill.kind = kFillNone;
            if (s.fill == 2) {
                // Drops the uniform colour set above before the fountain's fields are filled in.
                fill = {};
                fill.kind = kFillFountain;
                fill.fountain.type = kFountainLinear;
                fill.fountain.stopCount = static_cast<int16_t>(s.stops);
                // Each stop has its own number as its red value and as its position, so the stops
                // are distinct and in rising order.
                for (int k = 0; k < s.stops; ++k)
                    fill.fountain.stops[k] = {
                        Rgb(static_cast<uint8_t>(k), 0, 0), static_cast<uint16_t>(k), {}};
            }
            UdxOutline outline{};
            outline.flags = kOutlineSolid;
            outline.width = 30;
            outline.aspect = 100;
            outline.colour = Rgb(1, 2, 3);
            // A null outline pointer means no outline. The record itself is always filled in, so
            // the pointer alone decides.
            UdxStyle style{&fill, s.outlined ? &outline : nullptr, nullptr, nullptr, nullptr};
            const int x = s.points[0].x;
            const WorldRect b = {x, 200, x + 90, 0};
            if (s.kind == 0) {
                // Every node is a line except the first, which has to start the path.
                std::vector<PathNodeType> types(s.points.size(), kNodeLine);
                types[0] = kNodeStart;
                ASSERT_EQ(UdxPolyCurve(d, &style, static_cast<int>(s.points.size()), s.points.data(),
                                       types.data(), &b, nullptr),
                          0);
            } else if (s.kind == 1) {
                ASSERT_EQ(UdxRectangle(d, &style, x + 45, 100, 90, 200, s.radius, 0, &b, nullptr), 0);
            } else {
                ASSERT_EQ(UdxEllipse(d, &style, x + 45, 100, 90, 200, 0, 0, s.pie, 0, &b, nullptr), 0);
            }
        }
        ASSERT_EQ(UdxEndPage(d), 0);
    });
    auto list = Instructions(file, FindAll(file, "page")[0]);
    // The page's begin and end account for the other two, and shape i is therefore found at i + 1.
    ASSERT_EQ(list.size(), shapes.size() + 2);
    for (size_t i = 0; i < shapes.size(); ++i) {
        SCOPED_TRACE(i);
        const Drawn& s = shapes[i];
        const KvxInstructionRecord& r = list[i + 1].second;
        const KvxStyleLayout* style = nullptr;
        // The type held in the record's body tells which kind was read, and it must agree with the
        // kind drawn.
        if (const auto* c = std::get_if<KvxPolyCurveLayout>(&r.body)) {
            ASSERT_EQ(s.kind, 0);
            ASSERT_EQ(c->path.points.size(), s.points.size());
            // Comparing x is enough to tell shapes apart: x runs from 100i to at most 100i + 56,
            // below the start of the next shape.
            for (size_t k = 0; k < s.points.size(); ++k)
                EXPECT_EQ(c->path.points[k].x, s.points[k].x);
            style = &c->style;
        } else if (const auto* rect = std::get_if<KvxRectangleLayout>(&r.body)) {
            ASSERT_EQ(s.kind, 1);
            EXPECT_EQ(rect->radius, s.radius);
            style = &rect->style;
        } else if (const auto* e = std::get_if<KvxEllipseLayout>(&r.body)) {
            ASSERT_EQ(s.kind, 2);
            EXPECT_EQ(e->pie, s.pie);
            style = &e->style;
        }
        // Still null if the instruction was none of the three shapes.
        ASSERT_NE(style, nullptr);
        EXPECT_EQ((style->flags & kKvxStyleFill) != 0, s.fill != 0);
        EXPECT_EQ(style->fill.kind, s.fill == 0 ? 0 : s.fill == 1 ? kFillUniform : kFillFountain);
        // Must be empty for the other fills. Stops kept from an earlier fountain would show here,
        // just as an outline kept from an earlier shape would show in the two checks below.
        EXPECT_EQ(style->fill.stops.size(), s.fill == 2 ? static_cast<size_t>(s.stops) : 0u);
        EXPECT_EQ((style->flags & kKvxStyleOutline) != 0, s.outlined);
        EXPECT_EQ(style->outline != 0, s.outlined);
    }
}

// Runs drawings that start with something other than a page or a plain shape. Each file must walk
// as a well-formed chain of chunks and play back as the text given beside it.
TEST(KvxWriterDeviceForm, WhatComesBeforeAnyPageWaitsForOneAndTheFormHoldsOnlyChunks) {
    UdxFill fill = Solid(Rgb(10, 20, 30));
    UdxStyle style{&fill, nullptr, nullptr, nullptr, nullptr};
    const WorldRect picture = {0, 100, 100, 0}, target = {0, 200, 200, 0};
    struct Case {
        const char* what;
        std::function<void(UdxFront*)> draw;
        const char* played;
    } cases[] = {
        {"a comment before the first drawing",
         [&](UdxFront* d) {
             // At this point no page is open, yet the comment must be played before the curve that
             // follows it.
             ASSERT_EQ(UdxComment(d, "first", 5), 0);
             ASSERT_EQ(Triangle(d, &style, 0), 0);
         },
         "Comment first\n"
         "PolyCurve 0,0 100,0 50,80 0,0 fill 5:10/20/30 bounds 0,80 100,0"},
        {"a comment and nothing else", [&](UdxFront* d) { ASSERT_EQ(UdxComment(d, "alone", 5), 0); },
         "Comment alone"},
        {"a mapping pushed before any page and popped after drawing",
         [&](UdxFront* d) {
             // Pushed with no page open, the mapping must still reach the curve drawn afterwards,
             // which comes back twice the size.
             ASSERT_EQ(UdxPushMappingMode(d, &picture, &target), 0);
             ASSERT_EQ(Triangle(d, &style, 0), 0);
             ASSERT_EQ(UdxPopMappingMode(d), 0);
             EXPECT_EQ(UdxPopMappingMode(d), kUdxWriteError) << "a pop without its push";
         },
         "PolyCurve 0,0 200,0 100,160 0,0 fill 5:10/20/30 bounds 0,160 200,0"},
        {"an embedding around a page, as the player makes one",
         [&](UdxFront* d) {
             int index = 0;
             ASSERT_EQ(UdxBeginEmbedded(d, 0, &index), 0);
             // This page is explicit and is played with its BeginPage and EndPage. The later
             // curves get implicit pages, which leave no such lines.
             ASSERT_EQ(UdxBeginPage(d), 0);
             ASSERT_EQ(Triangle(d, &style, 0), 0);
             ASSERT_EQ(UdxEndPage(d), 0);
             ASSERT_EQ(UdxEndEmbedded(d, index), 0);
             ASSERT_EQ(UdxBeginEmbedded(d, 0, &index), 0);
             ASSERT_EQ(Triangle(d, &style, 1000), 0);
             ASSERT_EQ(UdxEndEmbedded(d, index), 0);
             ASSERT_EQ(Triangle(d, &style, 2000), 0);
         },
         "BeginPage\n"
         "PolyCurve 0,0 100,0 50,80 0,0 fill 5:10/20/30 bounds 0,80 100,0\n"
         "EndPage\n"
         "PolyCurve 1000,0 1100,0 1050,80 1000,0 fill 5:10/20/30 bounds 1000,80 1100,0\n"
         "PolyCurve 2000,0 2100,0 2050,80 2000,0 fill 5:10/20/30 bounds 2000,80 2100,0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> file = WriteWholePicture(c.draw);
        // An empty answer means that the walk over the chunks found nothing wrong.
        EXPECT_EQ(RiffWalkError(file), "");
        EXPECT_EQ(Play(file), c.played);
    }
    // Each embedding stretch with an implicit page of its own: three pages.
    Opened opened;
    // Uses the embedding case by its position, so a case inserted before it would change what is
    // counted here.
    ASSERT_NO_FATAL_FAILURE(Open(WriteWholePicture(cases[3].draw), &opened));
    EXPECT_EQ(opened.tables.pages.Count(), 3);
}

TEST(KvxWriterDeviceForm, AnEmptyPictureKeepsTheEmptyBox) {
    Opened opened;
    ASSERT_NO_FATAL_FAILURE(Open(WriteWholePicture([](UdxFront*) {}), &opened));
    // The sides start at the opposite extremes, so the first rectangle joined to the box replaces
    // all four. With nothing drawn they stay as they are.
    EXPECT_EQ(opened.header.box, (WorldRect{INT32_MAX, INT32_MIN, INT32_MIN, INT32_MAX}));
}

// The device writes its opening chunks as it is made, and the stream is its owner's again
// then: it stands after them, with the owner's own bytes before them kept, for each byte order.
TEST(KvxWriterDeviceForm, AFileStreamStandsAfterTheOpeningOnceTheDeviceIsMade) {
    UdxFill fill = Solid(Rgb(10, 20, 30));
    UdxStyle style{&fill, nullptr, nullptr, nullptr, nullptr};
    // The process id in the name keeps test runs at the same time from sharing a file.
    const std::string path = testing::TempDir() + "/kvxwdev-opening-" + std::to_string(::getpid());
    for (int techCode : {0, 2, 4}) {
        SCOPED_TRACE(techCode);
        UdxKvxWriterDesc desc{};
        desc.coords32 = 1;
        desc.techCode = techCode;
        desc.extent = {0, 80, 100, 0};
        // The same drawing made in memory serves as the model for the file's contents. The
        // description is shared, and only its target is exchanged between the two.
        const std::vector<uint8_t> expected = WriteBytes([&](ByteStream* s) {
            desc.target = s;
            UdxFront* d = UdxCreateDevice(kUdxKvxWriter, &desc);
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(Triangle(d, &style, 0), 0);
            UdxDestroyDevice(d);
        });
        ByteStream s;
        ASSERT_EQ(StreamOpen(path.c_str(), kStreamFile, 0, &s), 1);
        // These three bytes belong to the owner of the stream. The form has to begin after them
        // and leave them alone.
        ASSERT_EQ(s.write(s.handle, "own", 3), 3);
        desc.target = &s;
        UdxFront* d = UdxCreateDevice(kUdxKvxWriter, &desc);
        ASSERT_NE(d, nullptr);
        // Moving by 0 from the current place tells the position. It has to be asked before the
        // first drawing, which would move the stream on.
        const LONG opened = s.seek(s.handle, 1, 0);
        EXPECT_EQ(Triangle(d, &style, 0), 0);
        UdxDestroyDevice(d);
        StreamClose(&s);
        std::vector<uint8_t> file;
        if (FILE* f = std::fopen(path.c_str(), "rb")) {
            for (int c; (c = std::fgetc(f)) != EOF;)
                file.push_back(static_cast<uint8_t>(c));
            std::fclose(f);
        }
        // Removed before the checks, because a failing ASSERT would return and leave the file
        // behind.
        std::remove(path.c_str());
        ASSERT_GT(file.size(), 3u);
        EXPECT_EQ(std::string(file.begin(), file.begin() + 3), "own");
        // The form matches the one from memory although it starts 3 bytes into the file, so the
        // offsets stored in it count from the form and not from the file.
        EXPECT_EQ(std::vector<uint8_t>(file.begin() + 3, file.end()), expected);
        // The first page follows the opening chunks.
        size_t at = 12;
        // Steps over the chunks that follow the 12-byte form header until the first page.
        while (at + 8 <= expected.size() && std::memcmp(expected.data() + at, "page", 4) != 0) {
            uint32_t size;
            std::memcpy(&size, expected.data() + at + 4, 4);
            // With this code the sizes stand in the opposite byte order.
            if (techCode == 4) size = __builtin_bswap32(size);
            // Chunks are padded to an even length: a size of 5 takes 8 + 5 + 1 = 14 bytes.
            at += 8 + size + (size & 1);
        }
        ASSERT_LT(at + 8, expected.size());
        // Three bytes of the owner's plus the opening chunks: the stream stands exactly where the
        // page will begin.
        EXPECT_EQ(opened, static_cast<LONG>(3 + at));
    }
}

// Statistics can be asked for in two ways, by an environment variable naming a folder or by a word
// in the description. The test draws the same triangle under each and looks for the report where
// it should then be.
TEST(KvxWriterDeviceStatistics, TheWriterCountsWhatItWritesWhenAsked) {
    const std::string folder = "C:\\kvxwdev-statistics";
    // Writing a small file first makes sure that the folder exists.
    suite_test::WriteSystemFile(folder + "\\keep", "");
    SetEnvironmentVariableA("DIZOREDODADEV", folder.c_str());
    UdxFill fill = Solid(Rgb(10, 20, 30));
    UdxStyle style{&fill, nullptr, nullptr, nullptr, nullptr};
    UdxKvxWriterDesc desc{};
    desc.coords32 = 1;
    int finish = -1;
    WritePicture(
        desc, [&](UdxFront* d) { ASSERT_EQ(Triangle(d, &style, 0), 0); }, &finish);
    // Cleared right after the picture is written, so that the second half and later tests run
    // without it.
    SetEnvironmentVariableA("DIZOREDODADEV", nullptr);
    EXPECT_EQ(finish, 0);
    const std::string report = suite_test::ReadSystemFile(folder + "\\kova.log");
    EXPECT_NE(report.find("Pages .......... 1"), std::string::npos) << report;
    EXPECT_NE(report.find("\t1  PolyCurve Instructions"), std::string::npos) << report;
    EXPECT_NE(report.find("UNIFORM\t\t .. 1"), std::string::npos) << report;
    // The second file lists the instructions themselves, whereas the log holds the counts.
    EXPECT_NE(suite_test::ReadSystemFile(folder + "\\kova.txt").find("  PolyCurve"), std::string::npos);
    // The descriptor's statistics word asks for them as well; without the variable the report
    // goes to the temporary folder.
    char temp[MAX_PATH] = {};
    ASSERT_GT(GetTempPathA(sizeof temp, temp), 0u);
    // The path from GetTempPathA ends with a backslash, so the name is simply appended.
    const std::string inTemp = std::string(temp) + "kova.log";
    // A report left from an earlier run would satisfy the check below, so it is removed first.
    DeleteFileA(inTemp.c_str());
    desc.statistics = 1;
    WritePicture(
        desc, [&](UdxFront* d) { ASSERT_EQ(Triangle(d, &style, 0), 0); }, &finish);
    EXPECT_NE(suite_test::ReadSystemFile(inTemp).find("PolyCurve Instructions"), std::string::npos);
}
