/*
 * Exercises the font manager through its public calls: opening and closing, style arithmetic,
 * realising fonts into slots, measuring, drawing, and resolving requested names. The tests share
 * the manager's global state, namely the font table, the default font and the twenty slots, so
 * handles are released as each test goes along. Expected numbers are mostly relations, such as a
 * small capital being eight tenths of a full one, and a few outline and width bounds rest on the
 * proportions of Arial.
 */
#include "fonts_test.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kNormal = kFontStyleNormal;

} // namespace

// The fixture already holds one open. The open here makes two, so the first close keeps the table,
// the second empties it and the third has nothing to close and answers 0. The table is then opened
// again for the lookups that follow.
TEST_F(FontsTest, OpenBuildsTheTableAndChoosesATextDefault) {
    EXPECT_GT(FMGetTextFontCount(), 0);
    int index = -1;
    uint32_t style = 0;
    FMGetDefaultFont(&index, &style);
    ASSERT_GE(index, 0);
    EXPECT_EQ(FMIsSymbolFont(index), 0);
    EXPECT_EQ(style & kFontWeightMask, kNormal);

    // Nested opens only count; a close without an open leaves the count at 0.
    EXPECT_EQ(FMOpen(), 1);
    EXPECT_EQ(FMClose(), 1);
    EXPECT_GT(FMGetFontCount(), 0);
    EXPECT_EQ(FMClose(), 1);
    EXPECT_EQ(FMGetFontCount(), 0);
    EXPECT_EQ(FMClose(), 0);
    EXPECT_EQ(FMOpen(), 1);

    FontInfo info;
    int notFound = -1;
    ASSERT_EQ(FMFindFont("Arial", &info, &notFound), 1);
    EXPECT_EQ(notFound, 0);
    EXPECT_STREQ(info.faceName, "Arial");
    EXPECT_TRUE(info.flags & kFontInfoAvailable);
    // A miss is no failure: the call still answers 1, sets notFound and fills in the default font.
    // The index compared was read before the table was rebuilt, so the rebuild must choose the
    // same default.
    ASSERT_EQ(FMFindFont("arial", &info, &notFound), 1); // exact case only
    EXPECT_EQ(notFound, 1);
    EXPECT_EQ(info.index, index);
}

TEST_F(FontsTest, StyleTextsSizesAndPositions) {
    // A style with exactly one weight/slant bit gets 25098 plus the number of that bit, so bit 13
    // gives 25111. With no bit, or with two as in 3, the text of 400 upright, 25104, is used.
    struct Text {
        uint32_t style;
        int id;
    } texts[] = {{1u << 0, 25098}, {1u << 6, 25104}, {1u << 13, 25111}, {0, 25104}, {3, 25104}};
    for (const Text& t : texts)
        EXPECT_EQ(FMStyleTextId(t.style), t.id) << t.style;

    // Capitals value 1 takes eight tenths of the size and positions 1 and 2 take half, rounded
    // down but not below 1: 7 gives 3, and 1 stays 1. Position 3 changes nothing. Both reductions
    // multiply: 100 becomes 80, then 40.
    struct Size {
        uint32_t style;
        int32_t size, adjusted;
    } sizes[] = {{kNormal, 100, 100},
                 {kNormal | 1u << 29, 100, 80},
                 {kNormal | 1u << 27, 100, 50},
                 {kNormal | 2u << 27, 7, 3},
                 {kNormal | 1u << 27, 1, 1},
                 {kNormal | 3u << 27, 100, 100},
                 {kNormal | 1u << 29 | 2u << 27, 100, 40}};
    for (const Size& s : sizes)
        EXPECT_EQ(FMAdjustSizeForStyle(s.style, s.size), s.adjusted) << std::hex << s.style;

    TransfoMatrix twice = {2, 0, 0, 0, 2, 0};
    // The sign of the size is dropped, so -12 doubled is 24. A null transform leaves the size as
    // it is.
    EXPECT_EQ(FMScaleSize(-12, &twice), 24);
    EXPECT_EQ(FMScaleSize(0, &twice), 0);
    EXPECT_EQ(FMScaleSize(7, nullptr), 7);
}

TEST_F(FontsTest, TwentySlotsAreHandlesAndCache) {
    int arial = IndexOf("Arial");
    ASSERT_GE(arial, 0);
    MemoryContext m(10, 10);
    std::vector<FontHandle> handles;
    for (int i = 0; i < 20; i++) {
        FontHandle h = FMRealizeFont(m.context, arial, kNormal, 100 + i, nullptr, 0, 0);
        ASSERT_NE(h, 0) << i;
        handles.push_back(h);
    }
    // With all twenty slots held, another realisation answers 0 instead of taking a slot away from
    // its user.
    EXPECT_EQ(FMRealizeFont(m.context, arial, kNormal, 500, nullptr, 0, 0), 0);
    EXPECT_EQ(FMReleaseFont(handles[5]), 1);
    EXPECT_EQ(FMReleaseFont(handles[5]), 0);
    // Slot 5 is the only free one, so a font of another size must get the very same handle number.
    // A handle kept after its release may therefore come to name a different font.
    EXPECT_EQ(FMRealizeFont(m.context, arial, kNormal, 500, nullptr, 0, 0), handles[5]);
    for (FontHandle h : handles)
        FMReleaseFont(h);
    EXPECT_EQ(FMReleaseFont(0), 0);
    EXPECT_EQ(FMReleaseFont(21), 0);
}

TEST_F(FontsTest, DisplayFontsAreSharedAndContextFontsReused) {
    int arial = IndexOf("Arial");
    // A null context asks for a display font. Equal requests share one slot and raise its
    // reference count, so it takes two releases to free it; FMGetCharRange serves below as a probe
    // of whether the handle is still in use.
    FontHandle a = FMRealizeFont(nullptr, arial, kNormal, 240, nullptr, 0, 0);
    FontHandle b = FMRealizeFont(nullptr, arial, kNormal, 240, nullptr, 0, 0);
    ASSERT_NE(a, 0);
    EXPECT_EQ(a, b);
    EXPECT_EQ(FMReleaseFont(a), 1);
    uint16_t first = 0;
    EXPECT_EQ(FMGetCharRange(a, &first, nullptr, nullptr), 1); // still held by the second user
    EXPECT_EQ(FMReleaseFont(a), 1);
    EXPECT_EQ(FMGetCharRange(a, &first, nullptr, nullptr), 0);
    uint16_t code = 'A';
    POINT at = {0, 0};
    FontHandle d = FMRealizeFont(nullptr, arial, kNormal, 240, nullptr, 0, 0);
    EXPECT_EQ(FMDrawGlyphs(d, 1, &code, &at), 0); // display fonts cannot draw
    FMReleaseFont(d);

    MemoryContext m(10, 10);
    // Fonts on a context are not shared while in use: the second equal request gets a slot of its
    // own.
    FontHandle c1 = FMRealizeFont(m.context, arial, kNormal, 240, nullptr, 0, 0);
    FontHandle c2 = FMRealizeFont(m.context, arial, kNormal, 240, nullptr, 0, 0);
    ASSERT_NE(c1, 0);
    EXPECT_NE(c1, c2);
    // Measuring and outlining come before the release, so the slot has been used when it is
    // realised again; the width must come out the same afterwards.
    int32_t w1 = 0;
    ASSERT_EQ(FMGetCharWidths(c1, &code, 1, &w1), 1);
    MemHandle block = 0;
    void* address = nullptr;
    ASSERT_EQ(FMGetGlyphOutline(c1, 'A', &block, &address), 1);
    MemFree(block);
    FMReleaseFont(c1);
    FontHandle again = FMRealizeFont(m.context, arial, kNormal, 240, nullptr, 0, 0);
    EXPECT_EQ(again, c1);
    int32_t w2 = 0;
    ASSERT_EQ(FMGetCharWidths(again, &code, 1, &w2), 1);
    EXPECT_EQ(w1, w2);
    FMReleaseFont(again);
    // The slot of c1 is free once more, but it was realised under the old window origin. A change
    // of the context's mapping must keep it from being taken for a match.
    CgiSetWindowOrg(m.context, 5, 0, nullptr);
    FontHandle moved = FMRealizeFont(m.context, arial, kNormal, 240, nullptr, 0, 0);
    EXPECT_NE(moved, c1);
    FMReleaseFont(moved);
    FMReleaseFont(c2);
}

TEST_F(FontsTest, SizesOfRealisations) {
    int arial = IndexOf("Arial");
    MemoryContext m(10, 10);
    // A size of 0 stands for 8000, and a negative size counts by its magnitude.
    struct Case {
        int32_t size;
        int32_t adjusted;
    } cases[] = {{0, 8000}, {-12, 12}, {300, 300}};
    for (const Case& c : cases) {
        FontHandle h = FMRealizeFont(m.context, arial, kNormal, c.size, nullptr, 0, 0);
        ASSERT_NE(h, 0);
        int32_t size = -1;
        EXPECT_EQ(FMGetAdjustedSize(h, &size), 1);
        EXPECT_EQ(size, c.adjusted) << c.size;
        FMReleaseFont(h);
    }
    // A raised font is shifted up by half its size, 50 for 100, and a lowered one gets a negative
    // offset. The caller's own positions stay on the baseline.
    FontHandle raised = FMRealizeFont(m.context, arial, kNormal | 1u << 27, 100, nullptr, 0, 0);
    int32_t x = -1, y = -1;
    ASSERT_EQ(FMGetPositionOffset(raised, &x, &y), 1);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 50);
    FMReleaseFont(raised);
    FontHandle lowered = FMRealizeFont(m.context, arial, kNormal | 2u << 27, 7, nullptr, 0, 0);
    ASSERT_EQ(FMGetPositionOffset(lowered, &x, &y), 1);
    EXPECT_EQ(y, -1);
    FMReleaseFont(lowered);
}

TEST_F(FontsTest, WidthsScaleAndSmallCapitalsUseTheCompanion) {
    int arial = IndexOf("Arial");
    MemoryContext m(10, 10);
    // The last code is a Unicode character above 255. Its width is not compared; it only has to
    // leave the call successful.
    const uint16_t codes[] = {'A', 'a', '1', 0x2603};
    FontHandle plain = FMRealizeFont(m.context, arial, kNormal, 1000, nullptr, 0, 0);
    int32_t w[4] = {};
    ASSERT_EQ(FMGetCharWidths(plain, codes, 4, w), 1);
    EXPECT_GT(w[0], 500);
    EXPECT_LT(w[0], 800);
    EXPECT_NE(w[0], w[1]);

    TransfoMatrix twice = {2, 0, 0, 0, 2, 0};
    FontHandle doubled = FMRealizeFont(m.context, arial, kNormal, 1000, &twice, 0, 0);
    int32_t wd[4] = {};
    ASSERT_EQ(FMGetCharWidths(doubled, codes, 4, wd), 1);
    // The transform doubles the glyphs but not the reported widths, which a caller can thus use
    // without knowing the transform. The tolerance of 2 allows for rounding.
    EXPECT_NEAR(wd[0], w[0], 2); // in units of the requested size

    FontHandle caps = FMRealizeFont(m.context, arial, kNormal | 1u << 29, 1000, nullptr, 0, 0);
    ASSERT_NE(caps, 0);
    uint32_t style = 0;
    FMGetHandleFont(caps, nullptr, &style);
    // Capitals value 1 is read back from the handle as 3, the mark of a font that has a companion
    // for its small capitals.
    EXPECT_EQ(FontStyleCapitals(style), 3);
    int32_t wc[4] = {};
    ASSERT_EQ(FMGetCharWidths(caps, codes, 4, wc), 1);
    // Capitals and digits come from the font itself, so their widths must match exactly. Only
    // lower-case letters go to the companion: a capital of 667 would give about 533.
    EXPECT_EQ(wc[0], w[0]);
    EXPECT_NEAR(wc[1], w[0] * 8 / 10, 3); // 'a' is an 'A' of the companion
    EXPECT_EQ(wc[2], w[2]);

    FontCharMetrics metrics[1];
    ASSERT_EQ(FMGetCharMetrics(plain, codes, 1, metrics), 1);
    EXPECT_EQ(metrics[0].width, w[0]);
    EXPECT_GT(metrics[0].ascent, metrics[0].descent);
    FMReleaseFont(plain);
    FMReleaseFont(doubled);
    FMReleaseFont(caps);
    // The value 3 is not accepted from a caller; a request that carries it is realised without
    // capitals.
    FontHandle capsRequest3 = FMRealizeFont(m.context, arial, kNormal | 3u << 29, 1000, nullptr, 0, 0);
    FMGetHandleFont(capsRequest3, nullptr, &style);
    EXPECT_EQ(FontStyleCapitals(style), 0);
    FMReleaseFont(capsRequest3);
}

// A reused slot gets its small-capitals companion back, and releasing gives every slot back,
// however often the same font is realised again.
TEST_F(FontsTest, SmallCapitalsSurviveReusedSlots) {
    int arial = IndexOf("Arial");
    MemoryContext m(40, 40);
    HGDIOBJ old = SelectObject(m.context->dc, GetStockObject(BLACK_BRUSH));
    const uint16_t codes[] = {'B', 'b'};
    for (CgiContext* context : {m.context, static_cast<CgiContext*>(nullptr)}) {
        // Twenty-five rounds exceed the twenty slots, so a companion left behind in each round
        // would make a later realisation fail. The outer loop repeats this for display fonts,
        // which are shared and reused by other rules.
        for (int cycle = 0; cycle < 25; cycle++) {
            FontHandle h = FMRealizeFont(context, arial, kNormal | 1u << 29, 200, nullptr, 0, 0);
            ASSERT_NE(h, 0) << cycle;
            int32_t w[2] = {};
            ASSERT_EQ(FMGetCharWidths(h, codes, 2, w), 1);
            EXPECT_NEAR(w[1], w[0] * 8 / 10, 2) << cycle;
            if (context) {
                // Drawn as a small 'B': less ink than the full-size one.
                MemoryContext small(40, 40), full(40, 40);
                for (MemoryContext* target : {&small, &full}) {
                    // The negative extent turns y upwards and the origin at 40 puts y = 0 on the
                    // bottom edge, so a glyph at y = 5 stands at device row 35.
                    CgiSetWindowExt(target->context, 1, -1, nullptr);
                    CgiSetViewportOrg(target->context, 0, 40, nullptr);
                    SelectObject(target->context->dc, GetStockObject(BLACK_BRUSH));
                }
                // The handle belongs to the outer context and must be given back before the
                // variable is reused for the font on the small bitmap.
                ASSERT_EQ(FMReleaseFont(h), 1);
                h = FMRealizeFont(small.context, arial, kNormal | 1u << 29, 30, nullptr, 0, 0);
                FontHandle plain = FMRealizeFont(full.context, arial, kNormal, 30, nullptr, 0, 0);
                uint16_t lower = 'b', upper = 'B';
                POINT at = {5, 5};
                ASSERT_EQ(FMDrawGlyphs(h, 1, &lower, &at), 1);
                ASSERT_EQ(FMDrawGlyphs(plain, 1, &upper, &at), 1);
                EXPECT_LT(small.DarkPixels(), full.DarkPixels()) << cycle;
                FMReleaseFont(plain);
                // Released while its context lives.
                ASSERT_EQ(FMReleaseFont(h), 1);
                continue;
            }
            ASSERT_EQ(FMReleaseFont(h), 1);
        }
    }
    // Nothing leaked: all twenty slots can be had.
    std::vector<FontHandle> handles;
    for (int i = 0; i < 20; i++) {
        handles.push_back(FMRealizeFont(m.context, arial, kNormal, 300 + i, nullptr, 0, 0));
        EXPECT_NE(handles.back(), 0) << i;
    }
    for (FontHandle h : handles)
        FMReleaseFont(h);
    SelectObject(m.context->dc, old);
}

TEST_F(FontsTest, GlyphOutlinesAreCachedCopies) {
    int arial = IndexOf("Arial");
    MemoryContext m(10, 10);
    FontHandle h = FMRealizeFont(m.context, arial, kNormal, 1000, nullptr, 0, 0);
    MemHandle b1 = 0, b2 = 0;
    void *a1 = nullptr, *a2 = nullptr;
    ASSERT_EQ(FMGetGlyphOutline(h, 'O', &b1, &a1), 1);
    ASSERT_EQ(FMGetGlyphOutline(h, 'O', &b2, &a2), 1);
    // Every call hands out a block of its own, which the caller frees, even when the outline comes
    // from the cache.
    EXPECT_NE(b1, b2);
    auto* bytes = static_cast<uint8_t*>(a1);
    // The count is stored low byte first. Points start at byte 4 with 8 bytes each, so the first y
    // lies at byte 8, and the node types follow at 4 + 8 * n.
    int n = bytes[0] | bytes[1] << 8;
    ASSERT_GT(n, 8);
    EXPECT_EQ(MemSize(b1), GlyphOutlineSize(n));
    EXPECT_EQ(std::memcmp(a1, a2, GlyphOutlineSize(n)), 0);
    EXPECT_TRUE(bytes[4 + 8 * n] & 2); // the first node type carries bit 1
    int32_t maxY = 0;
    for (int i = 0; i < n; i++) {
        int32_t y;
        std::memcpy(&y, bytes + 8 + 8 * i, 4);
        maxY = std::max(maxY, y);
    }
    EXPECT_GT(maxY, 600); // a capital in units of the size, y up
    EXPECT_LT(maxY, 800);
    MemFree(b1);
    MemFree(b2);
    MemHandle none = 0;
    void* at = nullptr;
    EXPECT_EQ(FMGetGlyphOutline(h, 0x2603, &none, &at), 0); // outside the range
    FMReleaseFont(h);
}

TEST_F(FontsTest, GlyphsAreDrawnNativelyOrAsOutlines) {
    int arial = IndexOf("Arial");
    // The first pass leaves the choice of native text open; the second rules it out, so that the
    // glyphs must be drawn from their outlines.
    for (int native = 1; native >= 0; native--) {
        MemoryContext m(60, 40);
        CgiSetWindowExt(m.context, 1, -1, nullptr);
        CgiSetViewportOrg(m.context, 0, 40, nullptr);
        HGDIOBJ old = SelectObject(m.context->dc, GetStockObject(BLACK_BRUSH));
        FontHandle h = FMRealizeFont(m.context, arial, kNormal, 30, nullptr, 0, 0);
        ASSERT_NE(h, 0);
        if (!native) FMDisableNativeText(h);
        // The space has no ink, but it must not make the run fail or stop the letter after it.
        uint16_t codes[] = {'H', ' ', 'I'};
        POINT at[] = {{5, 10}, {25, 10}, {35, 10}};
        EXPECT_EQ(FMDrawGlyphs(h, 3, codes, at), 1) << native;
        EXPECT_GT(m.DarkPixels(), 60) << native;
        FMReleaseFont(h);
        SelectObject(m.context->dc, old);
    }
    MemoryContext m(20, 20);
    FontHandle caps = FMRealizeFont(m.context, arial, kNormal | 2u << 29, 10, nullptr, 0, 0);
    uint16_t lower[] = {'a', 'b', '1'};
    POINT at[] = {{0, 0}, {5, 0}, {10, 0}};
    // FMDrawGlyphs writes the capitals back into the caller's array, which is why the codes are
    // not const; pass a copy if the text is needed again. Only this rewriting is checked here, not
    // the result of the call.
    FMDrawGlyphs(caps, 3, lower, at);
    EXPECT_EQ(lower[0], 'A'); // upper-cased in place
    EXPECT_EQ(lower[1], 'B');
    FMReleaseFont(caps);
}

TEST_F(FontsTest, RequestListsResolveInstalledNamesAndFallBackToTheDefault) {
    FontRequestList* list = FMFontRequestListCreate();
    ASSERT_NE(list, nullptr);
    uint32_t bold = 1u << 12, boldUnderlined = bold | 1u << 18;
    // Adding answers the position in the list. A repeated name and style gets the position it
    // already has, here 0, while the same name without a style is a request of its own.
    EXPECT_EQ(FMFontRequestListAdd(list, "arial", &bold, nullptr), 0);
    const uint8_t unclassified[10] = {};
    EXPECT_EQ(FMFontRequestListAdd(list, "No Such Font", nullptr, unclassified), 1);
    EXPECT_EQ(FMFontRequestListAdd(list, "arial", &bold, nullptr), 0);
    EXPECT_EQ(FMFontRequestListAdd(list, "arial", nullptr, nullptr), 2);
    EXPECT_EQ(FMFontRequestListAdd(list, "Courier New", &boldUnderlined, nullptr), 3);
    EXPECT_EQ(FMFontRequestListResolve(list, 1, nullptr), 0);

    int index = -2;
    uint32_t style = 0;
    // The answer 1 means the name was found installed. With 0 a substitute stands in, though index
    // and style are still filled in. Unlike in FMFindFont, "arial" matches "Arial" here.
    EXPECT_EQ(FMFontRequestListGet(list, 0, &index, &style), 1);
    EXPECT_EQ(index, IndexOf("Arial"));
    EXPECT_EQ(style, bold);
    // Nothing near it: the mapping table's default substitute stands in. The request has no
    // style and GDI knows no face of its name, so its style is 0, whatever the substitute's.
    EXPECT_EQ(FMFontRequestListGet(list, 1, &index, &style), 0);
    EXPECT_EQ(index, IndexOf("DejaVu Serif"));
    EXPECT_EQ(style, 0u);
    // An unstyled name that GDI knows takes the style of the face GDI lists first.
    EXPECT_EQ(FMFontRequestListGet(list, 2, &index, &style), 1);
    EXPECT_EQ(index, IndexOf("Arial"));
    EXPECT_EQ(style, kNormal);
    EXPECT_EQ(FMFontRequestListGet(list, 3, &index, &style), 1);
    EXPECT_EQ(index, IndexOf("Courier New"));
    // The underline bit is not part of the weight and slant, and has to come through the resolving
    // unchanged.
    EXPECT_EQ(style, boldUnderlined);
    // Position 4 lies just past the four requests, so 0 here means that there is no such entry.
    EXPECT_EQ(FMFontRequestListGet(list, 4, &index, &style), 0);
    EXPECT_EQ(FMFontRequestListFree(list), 1);

    char mb[8];
    // Each code keeps only its low byte, so 0x141 becomes 0x41, an 'A'. A count of 0 converts up
    // to the terminating zero, and a null output buffer gives null.
    const uint16_t wide[] = {'a', 0x141, 0};
    EXPECT_STREQ(FMWideToMultiByte(wide, mb, 0), "aA");
    EXPECT_EQ(FMWideToMultiByte(wide, nullptr, 0), nullptr);
}

TEST_F(FontsTest, EnumerationNamesAndScreenFonts) {
    struct Seen {
        int calls = 0;
        // Stays true as long as each font seen carries the text flag.
        bool symbolsOnly = true;
    } seen;
    ASSERT_EQ(FMEnumFonts(
                  [](FontInfo* info, void* data) -> int {
                      auto* s = static_cast<Seen*>(data);
                      s->calls++;
                      s->symbolsOnly = s->symbolsOnly && (info->flags & kFontInfoText);
                      // Returning 0 ends the enumeration early, which still counts as success for
                      // FMEnumFonts.
                      return s->calls < 2; // stop after the second
                  },
                  &seen, 0),
              1);
    EXPECT_EQ(seen.calls, std::min(2, FMGetTextFontCount()));
    EXPECT_TRUE(seen.symbolsOnly);

    int arial = IndexOf("Arial");
    // The outputs start with values the call must overwrite, so an empty name and a resident flag
    // of 0 prove that they were written.
    char face[8], ps[32] = "x";
    int resident = -1;
    ASSERT_EQ(FMGetFontNames(arial, 1u << 12, face, sizeof face, ps, sizeof ps, &resident), 1);
    EXPECT_STREQ(face, "Arial");
    EXPECT_STREQ(ps, ""); // no font configuration file: no PostScript name, not resident
    EXPECT_EQ(resident, 0);
    EXPECT_EQ(FMGetFontNames(999, 0, face, sizeof face, nullptr, 0, nullptr), 0);

    MemoryContext m(10, 10);
    HFONT font = FMCreateScreenFont(m.context, arial, kFontStyleNormal, 200, 0);
    ASSERT_NE(font, nullptr);
    LOGFONTA lf{};
    ASSERT_NE(GetObjectA(font, sizeof lf, &lf), 0);
    EXPECT_STREQ(lf.lfFaceName, "Arial");
    // A width of 0 would leave the choice to GDI; a screen font has to carry an explicit one.
    EXPECT_NE(lf.lfWidth, 0); // measured on the display
    // GDI does not delete a font that is selected into a device context, so a stock font is
    // selected first.
    SelectObject(m.context->dc, GetStockObject(SYSTEM_FONT));
    DeleteObject(font);
    // Afterwards fonts get GDI's own width again.
    FontHandle h = FMRealizeFont(m.context, arial, kFontStyleNormal, 200, nullptr, 0, 0);
    ASSERT_NE(h, 0);
    FMReleaseFont(h);
}
