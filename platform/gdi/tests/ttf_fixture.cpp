// The tests' tiny TrueType font: the tables FreeType needs (head, hhea, maxp, OS/2, hmtx, cmap,
// loca, glyf, name, post), written field by field.
#include "ttf_fixture.h"

#include <algorithm>
#include <cstdio>
#include <map>

namespace gdi_test {

namespace {

// Collects the bytes of one table, high byte first as TrueType stores them: U16(0x1234) appends 12
// and then 34. Each method keeps just the low bits of its width.
struct Writer {
    std::vector<uint8_t> b;
    void U8(unsigned v) { b.push_back(static_cast<uint8_t>(v)); }
    void U16(unsigned v) {
        U8(v >> 8);
        U8(v);
    }
    // The mask leaves the two's complement form, so -200 becomes 0xFF38.
    void S16(int v) { U16(static_cast<unsigned>(v) & 0xFFFF); }
    void U32(uint32_t v) {
        U16(v >> 16);
        U16(v & 0xFFFF);
    }
    void Tag(const char* t) {
        for (int i = 0; i < 4; ++i)
            U8(static_cast<uint8_t>(t[i]));
    }
    void Pad4() {
        while (b.size() % 4)
            U8(0);
    }
};

struct Point {
    int x, y;
};

// A simple glyph of closed polygons (all points on the curve).
std::vector<uint8_t> Glyph(const std::vector<std::vector<Point>>& contours) {
    Writer w;
    // A glyph without an outline takes no bytes at all; its two neighbouring loca offsets are then
    // equal, which is how the space is stored.
    if (contours.empty()) return {};
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -(1 << 30), y1 = -(1 << 30);
    for (const auto& c : contours)
        for (const Point& p : c)
            x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
    w.S16(static_cast<int>(contours.size()));
    w.S16(x0), w.S16(y0), w.S16(x1), w.S16(y1);
    // Each contour is given by the index of its last point, counted over the whole glyph. Starting
    // at -1, two contours of four points give 3 and 7.
    int end = -1;
    for (const auto& c : contours)
        w.U16(static_cast<unsigned>(end += static_cast<int>(c.size())));
    w.U16(0); // no instructions
    for (const auto& c : contours)
        for (size_t i = 0; i < c.size(); ++i)
            w.U8(0x01);
    // Coordinates are stored as differences from the previous point, and at carries on from one
    // contour to the next. The box's x values 100, 100, 500, 500, 200 become 100, 0, 400, 0, -300.
    // The flag 0x01 marks a point on the curve and leaves every difference 16 bits wide.
    Point at{0, 0};
    for (const auto& c : contours)
        for (const Point& p : c)
            w.S16(p.x - at.x), at.x = p.x;
    at = Point{0, 0};
    for (const auto& c : contours)
        for (const Point& p : c)
            w.S16(p.y - at.y), at.y = p.y;
    // The short loca format stores offsets divided by two, so each glyph must have an even length.
    if (w.b.size() % 2) w.U8(0);
    return w.b;
}

std::vector<uint8_t> Cmap(const std::map<unsigned, unsigned>& codes, bool symbol) {
    Writer w;
    // One segment for each code, and the closing 0xFFFF segment that format 4 requires.
    size_t segs = codes.size() + 1;
    w.U16(0), w.U16(1);
    w.U16(3), w.U16(symbol ? 0 : 1), w.U32(12);
    w.U16(4);
    // Sixteen fixed bytes and four arrays of two bytes per segment: three codes make four segments
    // and a length of 48.
    w.U16(static_cast<unsigned>(16 + 8 * segs));
    w.U16(0);
    w.U16(static_cast<unsigned>(2 * segs));
    unsigned range = 1, selector = 0;
    // Finds the largest power of two not above segs for the binary search fields. Four segments
    // give range 4 and selector 2, written as 8, 2 and 0.
    while (range * 2 <= segs)
        range *= 2, ++selector;
    w.U16(2 * range), w.U16(selector), w.U16(static_cast<unsigned>(2 * segs - 2 * range));
    for (const auto& [code, glyph] : codes)
        w.U16(code);
    w.U16(0xFFFF);
    w.U16(0);
    for (const auto& [code, glyph] : codes)
        w.U16(code);
    w.U16(0xFFFF);
    // The delta is added to the code modulo 65536. For 'A' (0x41) and glyph 2 it is 0xFFC1, and
    // 0x41 + 0xFFC1 wraps round to 2.
    for (const auto& [code, glyph] : codes)
        w.U16((glyph - code) & 0xFFFF);
    // A delta of 1 takes 0xFFFF to glyph 0, the missing glyph.
    w.U16(1);
    for (size_t i = 0; i < segs; ++i)
        w.U16(0);
    return w.b;
}

std::vector<uint8_t> Name(const TinyFont& f) {
    std::vector<std::pair<unsigned, std::string>> names = {
        {1, f.family}, {2, f.style}, {4, f.family + " " + f.style}, {6, "FixtureFont"}};
    Writer w, strings;
    // The strings start after the 6-byte header and the 12-byte records, at 54 for four names.
    // Lengths and offsets count bytes, two for each character.
    w.U16(0), w.U16(static_cast<unsigned>(names.size())), w.U16(static_cast<unsigned>(6 + 12 * names.size()));
    for (const auto& [id, text] : names) {
        w.U16(3), w.U16(1), w.U16(0x409), w.U16(id), w.U16(static_cast<unsigned>(2 * text.size()));
        w.U16(static_cast<unsigned>(strings.b.size()));
        for (char c : text)
            strings.U16(static_cast<unsigned char>(c));
    }
    w.b.insert(w.b.end(), strings.b.begin(), strings.b.end());
    return w.b;
}

} // namespace

std::vector<uint8_t> BuildTinyFont(const TinyFont& f) {
    // The order fixes the glyph numbers used below: 0 missing, 1 space, 2 box. The box's inner
    // contour runs the opposite way to the outer one, which makes it a hole.
    std::vector<std::vector<uint8_t>> glyphs = {
        Glyph({{{50, 0}, {50, 700}, {450, 700}, {450, 0}}}),
        Glyph({}),
        Glyph(
            {{{100, 0}, {100, 700}, {500, 700}, {500, 0}}, {{200, 200}, {400, 200}, {400, 500}, {200, 500}}}),
    };
    const int advances[3] = {500, f.fixedPitch ? f.boxAdvance : 250, f.boxAdvance};
    std::map<unsigned, unsigned> codes;
    if (f.symbol) {
        codes = {{0xF020, 1}, {0xF041, 2}};
    } else {
        codes = {{0x20, 1}, {'A', 2}, {'B', 2}};
    }

    // The map keeps the tags sorted by byte value, as the directory needs, whatever order the
    // tables are built in.
    std::map<std::string, std::vector<uint8_t>> tables;
    Writer head;
    head.U32(0x00010000), head.U32(0x00010000), head.U32(0), head.U32(0x5F0F3CF5);
    head.U16(0x000B), head.U16(1000);
    for (int i = 0; i < 4; ++i)
        head.U32(0);
    head.S16(0), head.S16(0), head.S16(500), head.S16(700);
    // The fourth value, 0, selects short loca offsets and must agree with the halved ones written
    // below.
    head.U16(0), head.U16(8), head.S16(2), head.S16(0), head.S16(0);
    tables["head"] = head.b;

    Writer hhea;
    hhea.U32(0x00010000), hhea.S16(f.ascender), hhea.S16(f.descender), hhea.S16(f.lineGap);
    hhea.U16(static_cast<unsigned>(std::max({advances[0], advances[1], advances[2]})));
    hhea.S16(0), hhea.S16(0), hhea.S16(500), hhea.S16(1), hhea.S16(0), hhea.S16(0);
    for (int i = 0; i < 4; ++i)
        hhea.S16(0);
    hhea.S16(0), hhea.U16(3);
    tables["hhea"] = hhea.b;

    Writer maxp;
    // Three glyphs, at most eight points and two contours, which are the box's; keep these in step
    // with the outlines.
    maxp.U32(0x00010000), maxp.U16(3), maxp.U16(8), maxp.U16(2), maxp.U16(0), maxp.U16(0), maxp.U16(2);
    for (int i = 0; i < 8; ++i)
        maxp.U16(0);
    tables["maxp"] = maxp.b;

    Writer os2;
    os2.U16(3), os2.S16(f.avgWidth), os2.U16(static_cast<unsigned>(f.weight)), os2.U16(5), os2.U16(0);
    for (int i = 0; i < 8; ++i)
        os2.S16(100);
    os2.S16(50), os2.S16(300); // strike-out size, position
    os2.S16(f.symbol ? 0x0C00 : 0x0800);
    // The fourth digit is 9 for a monospaced face and has to agree with the fixed pitch flag in
    // post.
    const uint8_t panose[10] = {static_cast<uint8_t>(f.symbol ? 5 : 2),
                                11,
                                6,
                                static_cast<uint8_t>(f.fixedPitch ? 9 : 4),
                                2,
                                2,
                                2,
                                2,
                                2,
                                4};
    for (uint8_t p : panose)
        os2.U8(p);
    os2.U32(1), os2.U32(0), os2.U32(0), os2.U32(0);
    os2.Tag("TEST");
    os2.U16(0x40);
    os2.U16(f.symbol ? 0xF020 : 0x20), os2.U16(f.symbol ? 0xF041 : 'B');
    os2.S16(700), os2.S16(-200), os2.S16(0), os2.U16(static_cast<unsigned>(f.winAscent)),
        os2.U16(static_cast<unsigned>(f.winDescent));
    os2.U32(f.symbol ? 0x80000000u : 1u), os2.U32(0);
    os2.S16(500), os2.S16(700), os2.U16(0), os2.U16(0x20), os2.U16(1);
    tables["OS/2"] = os2.b;

    Writer hmtx;
    const int leftBearings[3] = {50, 0, 100}; // each glyph's xMin
    for (int i = 0; i < 3; ++i)
        hmtx.U16(static_cast<unsigned>(advances[i])), hmtx.S16(leftBearings[i]);
    tables["hmtx"] = hmtx.b;

    // Offsets are in units of two bytes, and one more than the glyph count closes the last glyph:
    // 34, 0 and 56 bytes give 0, 17, 17 and 45.
    Writer loca, glyf;
    for (const auto& g : glyphs) {
        loca.U16(static_cast<unsigned>(glyf.b.size() / 2));
        glyf.b.insert(glyf.b.end(), g.begin(), g.end());
    }
    loca.U16(static_cast<unsigned>(glyf.b.size() / 2));
    tables["loca"] = loca.b;
    tables["glyf"] = glyf.b;
    tables["cmap"] = Cmap(codes, f.symbol);
    tables["name"] = Name(f);

    Writer post;
    post.U32(0x00030000), post.U32(0), post.S16(-100), post.S16(50), post.U32(f.fixedPitch ? 1 : 0);
    for (int i = 0; i < 4; ++i)
        post.U32(0);
    tables["post"] = post.b;

    // Offset table and directory (tags in order), then the tables on four-byte boundaries.
    Writer out;
    unsigned n = static_cast<unsigned>(tables.size()), range = 1, selector = 0;
    while (range * 2 <= n)
        range *= 2, ++selector;
    // For ten tables range is 8 and selector 3, so the search fields are 128, 3 and 32, and the
    // first table starts at 172.
    out.U32(0x00010000), out.U16(n), out.U16(range * 16), out.U16(selector), out.U16(n * 16 - range * 16);
    uint32_t offset = 12 + 16 * n;
    for (const auto& [tag, data] : tables) {
        uint32_t sum = 0;
        // Adds the table up as big-endian 32-bit words modulo 2^32; a short last word counts as if
        // padded with zeros.
        for (size_t i = 0; i < data.size(); ++i)
            sum += static_cast<uint32_t>(data[i]) << (8 * (3 - i % 4));
        out.Tag(tag.c_str()), out.U32(sum), out.U32(offset), out.U32(static_cast<uint32_t>(data.size()));
        // The offset is rounded up to four just as Pad4 pads the data below, so 54 bytes of head
        // take 56. The two must stay in step.
        offset += static_cast<uint32_t>((data.size() + 3) & ~size_t(3));
    }
    for (const auto& [tag, data] : tables) {
        out.b.insert(out.b.end(), data.begin(), data.end());
        out.Pad4();
    }
    return out.b;
}

bool WriteTinyFont(const TinyFont& font, const std::string& hostPath) {
    std::vector<uint8_t> bytes = BuildTinyFont(font);
    FILE* f = std::fopen(hostPath.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose is evaluated first, so the file is closed after a short write too, and a failure
    // while flushing is reported.
    return std::fclose(f) == 0 && ok;
}

} // namespace gdi_test
