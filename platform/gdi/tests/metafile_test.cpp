// Metafiles: the record layout, recording and replaying draws the same pixels as drawing
// directly, memory and disk metafiles, and damaged metafile bits refused.
#include "gdi_test_util.h"
#include "suite_test.h"
#include "support/bytes.h"
#include "win32/kernel.h"
#include "win32/standin.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace gdi_test;

namespace {

// A scene that uses most of what a metafile records.
void DrawScene(HDC dc, HDC pictureSource) {
    // The same calls run on a bitmap DC and on a recording DC. The objects are deleted at the end,
    // before the metafile is played, so the recording has to hold its own copy of each pen, brush
    // and region.
    SetBkColor(dc, RGB(200, 220, 240));
    HPEN dashed = CreatePen(PS_DASH, 1, RGB(0, 0, 160));
    HPEN wide = CreatePen(PS_SOLID, 3, RGB(0, 128, 0));
    HBRUSH hatch = CreateHatchBrush(HS_DIAGCROSS, RGB(160, 0, 0));
    HBRUSH solid = CreateSolidBrush(RGB(250, 200, 0));
    // Each row of a 1-bit bitmap is padded to 16 bits, so every second byte is filler and eight
    // rows take 16 bytes.
    const BYTE checker[] = {0xAA, 0, 0x55, 0, 0xAA, 0, 0x55, 0, 0xAA, 0, 0x55, 0, 0xAA, 0, 0x55, 0};
    HBITMAP checkerBm = CreateBitmap(8, 8, 1, 1, checker);
    HBRUSH pattern = CreatePatternBrush(checkerBm);

    HGDIOBJ oldPen = SelectObject(dc, dashed);
    HGDIOBJ oldBrush = SelectObject(dc, hatch);
    Rectangle(dc, 2, 2, 30, 20);
    SelectObject(dc, wide);
    SelectObject(dc, solid);
    Ellipse(dc, 25, 5, 60, 35);
    RoundRect(dc, 5, 40, 40, 60, 10, 8);
    SelectObject(dc, pattern);
    // A 1-bit pattern brush takes its two colours from the DC: 0 bits get the text colour and 1
    // bits the background colour set at the top.
    SetTextColor(dc, RGB(90, 0, 90));
    const POINT star[] = {{70, 5}, {80, 35}, {55, 15}, {85, 15}, {60, 35}};
    // The outline crosses itself. WINDING fills the star's middle, which ALTERNATE would leave
    // empty, so a lost fill mode shows in the pixels.
    SetPolyFillMode(dc, WINDING);
    Polygon(dc, star, 5);
    SelectObject(dc, oldPen);
    Pie(dc, 45, 40, 75, 62, 75, 40, 45, 40);
    Chord(dc, 2, 62, 30, 78, 30, 70, 2, 62);
    Arc(dc, 35, 62, 60, 78, 60, 70, 35, 70);
    const POINT line[] = {{62, 65}, {90, 70}, {70, 78}};
    Polyline(dc, line, 3);
    MoveToEx(dc, 0, 79, nullptr);
    LineTo(dc, 95, 60);
    SetPixel(dc, 93, 2, RGB(1, 2, 3));
    SelectObject(dc, solid);
    PatBlt(dc, 88, 40, 6, 6, PATINVERT);

    // The clip cuts the XOR rectangle off at x = 50 although it reaches 60, and the restore stops
    // both settings from touching what follows.
    int saved = SaveDC(dc);
    IntersectClipRect(dc, 0, 0, 50, 100);
    SetROP2(dc, R2_XORPEN);
    Rectangle(dc, 40, 20, 60, 45);
    RestoreDC(dc, saved);

    HRGN rgn = CreateEllipticRgn(60, 45, 90, 60);
    FillRgn(dc, rgn, hatch);
    FrameRgn(dc, rgn, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)), 2, 1);
    DeleteObject(rgn);
    RECT inv{10, 22, 20, 38};
    InvertRect(dc, &inv);
    // PlayMetaFile is given no source DC, so recording has to store the source's pixels.
    BitBlt(dc, 86, 20, 8, 8, pictureSource, 0, 0, SRCCOPY);
    StretchBlt(dc, 76, 50, 16, 8, pictureSource, 0, 0, 8, 8, SRCINVERT);

    // One logical unit is two pixels with y up: (0, 0)-(10, 5) covers x 40 to 60 and y 90 to 100,
    // inside the 104 rows of the bitmaps.
    int mode = SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, 10, 10, nullptr);
    SetViewportExtEx(dc, 20, -20, nullptr);
    SetViewportOrgEx(dc, 40, 100, nullptr);
    Rectangle(dc, 0, 0, 10, 5);
    SetMapMode(dc, mode);
    SetViewportOrgEx(dc, 0, 0, nullptr);

    SelectObject(dc, oldBrush);
    for (HGDIOBJ o :
         {static_cast<HGDIOBJ>(dashed), static_cast<HGDIOBJ>(wide), static_cast<HGDIOBJ>(hatch),
          static_cast<HGDIOBJ>(solid), static_cast<HGDIOBJ>(pattern), static_cast<HGDIOBJ>(checkerBm)})
        DeleteObject(o);
}

// No two pixels share a colour, so a shifted, flipped or swapped copy of the picture differs from
// the right one. The largest component is 14 * 15 = 210, within a byte.
struct Picture8 {
    TestDC dc{8, 8};
    Picture8() {
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                SetPixel(dc.dc, x, y, RGB(x * 30, y * 30, (x + y) * 15));
    }
};

std::vector<uint8_t> Bits(HMETAFILE mf) {
    std::vector<uint8_t> b(GetMetaFileBitsEx(mf, 0, nullptr));
    GetMetaFileBitsEx(mf, static_cast<UINT>(b.size()), b.data());
    return b;
}

// Little-endian read; at + 3 must lie inside the vector. The top byte is made unsigned before the
// shift, as 0x80 << 24 does not fit an int.
uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
uint16_t U16(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

// A metafile written record by record, for records our recorder never writes.
class MetaBuilder {
  public:
    // The size counts words and includes its own two and the function's one, so a record with one
    // parameter is 4 long. Returning the builder lets calls be chained in playing order.
    MetaBuilder& Record(WORD function, const std::vector<WORD>& params) {
        records_.U32(static_cast<uint32_t>(3 + params.size()));
        records_.U16(function);
        for (WORD w : params)
            records_.U16(w);
        return *this;
    }
    // Puts the 9-word header in front and the 3-word end record behind. The total is in words
    // while records_ counts bytes, hence the halving: records of 8 bytes give 9 + 4 + 3 = 16.
    std::vector<uint8_t> Bytes() const {
        support::ByteWriter out;
        out.U16(1);
        out.U16(9);
        out.U16(0x300);
        out.U32(static_cast<uint32_t>(9 + records_.size() / 2 + 3));
        // One object slot, enough for the brush a case may create. The longest-record field after
        // it is left at zero, and the bits are still expected to load.
        out.U16(1);
        out.U32(0);
        out.U16(0);
        out.Bytes(records_.bytes().data(), records_.size());
        out.U32(3);
        out.U16(0);
        return out.Take();
    }

  private:
    support::ByteWriter records_;
};

// The words of a DIB info header, then `extra` more words (table, masks, bits).
std::vector<WORD> DibWords(uint32_t headerSize, int32_t width, int32_t height, WORD bpp, uint32_t compression,
                           size_t extra) {
    // headerSize is only written down: the header built here is 40 bytes, or 20 words, whatever it
    // claims.
    support::ByteWriter h;
    h.U32(headerSize);
    h.I32(width);
    h.I32(height);
    h.U16(1);
    h.U16(bpp);
    h.U32(compression);
    h.Fill(0, 20);
    std::vector<WORD> words;
    support::ByteReader in(h.bytes());
    while (!in.atEnd())
        words.push_back(in.U16());
    // The filler is not white, so a brush or picture made from it would show.
    words.resize(words.size() + extra, 0x5A5A);
    return words;
}

std::vector<WORD> Join(std::vector<WORD> head, const std::vector<WORD>& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

} // namespace

// Walks the bytes by hand: after the 18-byte header each record is a 4-byte size in words, a
// 2-byte function and then its parameters, with coordinates stored last argument first. The
// variable at marks the start of a record, so its parameters begin 6 bytes further on.
TEST(Metafiles, RecordLayout) {
    HDC meta = CreateMetaFileA(nullptr);
    EXPECT_EQ(GetObjectType(meta), static_cast<DWORD>(OBJ_METADC));
    EXPECT_EQ(GetDeviceCaps(meta, TECHNOLOGY), DT_METAFILE);
    MoveToEx(meta, 1, 2, nullptr);
    LineTo(meta, 3, 4);
    Rectangle(meta, 5, 6, 7, 8);
    SetBkColor(meta, RGB(0x11, 0x22, 0x33));
    HMETAFILE mf = CloseMetaFile(meta);
    ASSERT_NE(mf, nullptr);
    EXPECT_EQ(GetObjectType(meta), 0u); // the DC is gone
    EXPECT_EQ(GetObjectType(mf), static_cast<DWORD>(OBJ_METAFILE));
    std::vector<uint8_t> b = Bits(mf);
    // Header, MoveTo, LineTo, Rectangle, SetBkColor, end: 6 bytes a record plus 2 for each
    // parameter word, 68 in all. The asserted size also keeps the reads below inside the vector.
    ASSERT_EQ(b.size(), 18u + 10u + 10u + 14u + 10u + 6u);
    EXPECT_EQ(U16(b, 0), 1);     // in memory
    EXPECT_EQ(U16(b, 2), 9);     // header words
    EXPECT_EQ(U16(b, 4), 0x300); // version
    EXPECT_EQ(U32(b, 6), b.size() / 2);
    EXPECT_EQ(U32(b, 12), 7u); // the longest record, in words
    const uint16_t expected[][3] = {{META_MOVETO, 2, 1}, {META_LINETO, 4, 3}};
    size_t at = 18;
    for (const auto& r : expected) {
        EXPECT_EQ(U32(b, at), 5u);
        EXPECT_EQ(U16(b, at + 4), r[0]);
        EXPECT_EQ(U16(b, at + 6), r[1]);
        EXPECT_EQ(U16(b, at + 8), r[2]);
        at += 10;
    }
    EXPECT_EQ(U16(b, at + 4), META_RECTANGLE);
    EXPECT_EQ(U16(b, at + 6), 8); // bottom, right, top, left
    EXPECT_EQ(U16(b, at + 12), 5);
    at += 14;
    EXPECT_EQ(U16(b, at + 4), META_SETBKCOLOR);
    EXPECT_EQ(U32(b, at + 6), RGB(0x11, 0x22, 0x33));
    at += 10;
    EXPECT_EQ(U32(b, at), 3u); // the end record
    EXPECT_EQ(U16(b, at + 4), 0);
    DeleteMetaFile(mf);
}

TEST(Metafiles, ReplayDrawsWhatDirectDrawingDraws) {
    // Both passes read the same source picture and both bitmaps start alike, so a differing byte
    // comes from recording or replay.
    Picture8 source;
    TestDC direct(96, 104), replayed(96, 104);
    DrawScene(direct.dc, source.dc.dc);

    HDC meta = CreateMetaFileA(nullptr);
    DrawScene(meta, source.dc.dc);
    HMETAFILE mf = CloseMetaFile(meta);
    ASSERT_NE(mf, nullptr);
    // Nothing was drawn while recording.
    EXPECT_EQ(Picture(replayed.dc, 96, 104), Picture(TestDC(96, 104).dc, 96, 104));
    ASSERT_TRUE(PlayMetaFile(replayed.dc, mf));
    EXPECT_EQ(std::memcmp(direct.bits, replayed.bits, 96 * 104 * 4), 0) << Picture(direct.dc, 96, 104) << "\n"
                                                                        << Picture(replayed.dc, 96, 104);
    // Playback leaves the DC's own objects selected.
    EXPECT_EQ(GetCurrentObject(replayed.dc, OBJ_PEN), GetStockObject(BLACK_PEN));

    // The bits make an equal metafile; played twice over, XOR parts differ only where drawn twice.
    std::vector<uint8_t> bits = Bits(mf);
    HMETAFILE copy = SetMetaFileBitsEx(static_cast<UINT>(bits.size()), bits.data());
    ASSERT_NE(copy, nullptr);
    TestDC again(96, 104);
    PlayMetaFile(again.dc, copy);
    EXPECT_EQ(std::memcmp(direct.bits, again.bits, 96 * 104 * 4), 0);
    DeleteMetaFile(copy);
    DeleteMetaFile(mf);
}

TEST(Metafiles, DiskMetafilesAndCopies) {
    std::string file = standin::DataRoot() + "/scene.wmf";
    HDC meta = CreateMetaFileA(file.c_str());
    SelectObject(meta, GetStockObject(GRAY_BRUSH));
    Ellipse(meta, 0, 0, 20, 10);
    HMETAFILE mf = CloseMetaFile(meta);
    ASSERT_NE(mf, nullptr);
    EXPECT_EQ(Bits(mf)[0], 2); // a disk metafile

    HMETAFILE read = GetMetaFileA(file.c_str());
    ASSERT_NE(read, nullptr);
    // The type word is compared too, so a metafile read from a file still calls itself a disk one.
    EXPECT_EQ(Bits(read), Bits(mf));
    std::string second = standin::DataRoot() + "/copy.wmf";
    HMETAFILE copied = CopyMetaFileA(read, second.c_str());
    ASSERT_NE(copied, nullptr);
    HMETAFILE inMemory = CopyMetaFileA(read, nullptr);
    TestDC a(20, 10), b(20, 10);
    PlayMetaFile(a.dc, mf);
    PlayMetaFile(b.dc, GetMetaFileA(second.c_str()));
    EXPECT_EQ(Picture(a.dc, 20, 10, {{RGB(128, 128, 128), 'g'}}),
              Picture(b.dc, 20, 10, {{RGB(128, 128, 128), 'g'}}));
    // Without a letter for grey the ellipse's inside shows as '?', which proves that the equal
    // pictures above are not both blank.
    EXPECT_NE(Picture(a.dc, 20, 10).find('?'), std::string::npos);
    for (HMETAFILE h : {mf, read, copied, inMemory})
        EXPECT_TRUE(DeleteMetaFile(h));
    EXPECT_EQ(GetMetaFileA((standin::DataRoot() + "/missing.wmf").c_str()), nullptr);
}

// A disk metafile takes the file's place only when its DC is closed: one deleted unclosed, or
// one whose file cannot be made, leaves the file as it was and nothing beside it.
TEST(Metafiles, ADiskMetafileReplacesTheFileOnlyWhenClosed) {
    const std::string folder = suite_test::MakeTempFolder("metasave");
    const std::string file = folder + "/scene.wmf";
    suite_test::WriteSystemFile(file, "the last picture");
    HDC meta = CreateMetaFileA(file.c_str());
    ASSERT_NE(meta, nullptr);
    Ellipse(meta, 0, 0, 20, 10);
    EXPECT_EQ(suite_test::ReadHostFile(file), "the last picture"); // nothing yet while recording
    // Deleting the DC gives up the recording; the listing below shows that no other file stays
    // behind.
    DeleteDC(meta);
    EXPECT_EQ(suite_test::ReadHostFile(file), "the last picture");
    EXPECT_EQ(suite_test::Listing(folder), std::vector<std::string>{"scene.wmf"});

    // Bad targets fail when the DC is made, not when it is closed, and leave the reason in
    // GetLastError.
    EXPECT_EQ(CreateMetaFileA((folder + "/missing/scene.wmf").c_str()), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    ::chmod(file.c_str(), 0444);
    EXPECT_EQ(CreateMetaFileA(file.c_str()), nullptr); // read-only
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    ::chmod(file.c_str(), 0644);

    // With write permission back, closing the DC puts the new metafile in place of the old text
    // under the same name.
    meta = CreateMetaFileA(file.c_str());
    Ellipse(meta, 0, 0, 20, 10);
    HMETAFILE mf = CloseMetaFile(meta);
    ASSERT_NE(mf, nullptr);
    HMETAFILE read = GetMetaFileA(file.c_str());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(Bits(read), Bits(mf));
    EXPECT_EQ(suite_test::Listing(folder), std::vector<std::string>{"scene.wmf"});
    DeleteMetaFile(read);
    DeleteMetaFile(mf);
}

TEST(Metafiles, DamagedBitsAreRefused) {
    HDC meta = CreateMetaFileA(nullptr);
    Rectangle(meta, 0, 0, 5, 5);
    HMETAFILE mf = CloseMetaFile(meta);
    std::vector<uint8_t> good = Bits(mf);
    DeleteMetaFile(mf);
    // The undamaged bits must load, or the refusals below would prove nothing about the damage.
    ASSERT_NE(SetMetaFileBitsEx(static_cast<UINT>(good.size()), good.data()), nullptr);

    std::vector<std::vector<uint8_t>> damaged;
    damaged.push_back(std::vector<uint8_t>(good.begin(), good.begin() + 10)); // header cut short
    auto badHeader = good;
    badHeader[2] = 7;
    damaged.push_back(badHeader);
    auto hugeRecord = good;
    hugeRecord[18] = 0xFF, hugeRecord[19] = 0xFF; // a record longer than the file
    damaged.push_back(hugeRecord);
    auto tinyRecord = good;
    tinyRecord[18] = 1, tinyRecord[19] = 0; // a record shorter than its own header
    damaged.push_back(tinyRecord);
    for (size_t i = 0; i < damaged.size(); ++i)
        EXPECT_EQ(SetMetaFileBitsEx(static_cast<UINT>(damaged[i].size()), damaged[i].data()), nullptr) << i;
}

TEST(Metafiles, EnhancedMetafileDCsRecordToo) {
    HDC emf = CreateEnhMetaFileA(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(GetObjectType(emf), static_cast<DWORD>(OBJ_ENHMETADC));
    SelectObject(emf, GetStockObject(BLACK_BRUSH));
    Rectangle(emf, 0, 0, 4, 3);
    HENHMETAFILE h = CloseEnhMetaFile(emf);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GetObjectType(h), static_cast<DWORD>(OBJ_ENHMETAFILE));
    TestDC t(6, 5);
    // The target is 4 by 3, the size of the recorded rectangle, so the picture is moved by (2, 1)
    // and not scaled.
    RECT at{2, 1, 6, 4};
    EXPECT_TRUE(PlayEnhMetaFile(t.dc, h, &at));
    EXPECT_EQ(Picture(t.dc, 6, 5), Rows({"......", "..####", "..####", "..####", "......"}));
    // The wrong delete call must refuse the handle and leave it alive, as the right one then
    // succeeds.
    EXPECT_FALSE(DeleteMetaFile(reinterpret_cast<HMETAFILE>(h)));
    EXPECT_TRUE(DeleteEnhMetaFile(h));
}

// The records' own sizes are right, so loading accepts each metafile; what is wrong is the DIB
// inside a record. Playback still returns TRUE: the bad record draws nothing and the records after
// it go on.
TEST(Metafiles, DibRecordsAreReadWithinTheirRecord) {
    const std::vector<WORD> blt = {LOWORD(SRCCOPY), HIWORD(SRCCOPY), 0, 0, 4, 4, 0, 0};
    const std::vector<WORD> stretch = {
        LOWORD(SRCCOPY), HIWORD(SRCCOPY), DIB_RGB_COLORS, 4, 4, 0, 0, 4, 4, 0, 0};
    const std::vector<WORD> toDevice = {DIB_RGB_COLORS, 4, 0, 0, 0, 4, 4, 0, 0};
    const std::vector<WORD> patternPt = {BS_DIBPATTERNPT, DIB_RGB_COLORS};
    // An 8-bit DIB needs a table of 256 * 4 bytes, or 512 words, so 100 words cut it short. Three
    // masks take 6 words where 2 are given, and 8 rows of 8 bytes need 32 words where 8 follow the
    // table.
    struct Case {
        const char* what;
        WORD function;
        std::vector<WORD> params;
    } cases[] = {
        {"a header size far past the record", META_DIBBITBLT,
         Join(blt, DibWords(0x10000000, 4, 4, 8, BI_RGB, 16))},
        {"a colour table cut short", META_STRETCHDIB, Join(stretch, DibWords(40, 4, 4, 8, BI_RGB, 100))},
        {"masks missing", META_SETDIBTODEV, Join(toDevice, DibWords(40, 4, 4, 16, BI_BITFIELDS, 2))},
        {"rows adding to 1.6 GB", META_DIBCREATEPATTERNBRUSH,
         Join(patternPt, DibWords(40, 40000, 40000, 8, BI_RGB, 512))},
        {"rows cut short", META_DIBCREATEPATTERNBRUSH,
         Join(patternPt, DibWords(40, 8, 8, 8, BI_RGB, 512 + 8))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The brush record is selected and painted with: a brush that could not be read leaves
        // the white brush in place.
        std::vector<uint8_t> bits = MetaBuilder()
                                        .Record(c.function, c.params)
                                        .Record(META_SELECTOBJECT, {0})
                                        .Record(META_PATBLT, {LOWORD(PATCOPY), HIWORD(PATCOPY), 8, 8, 0, 0})
                                        .Bytes();
        HMETAFILE mf = SetMetaFileBitsEx(static_cast<UINT>(bits.size()), bits.data());
        ASSERT_NE(mf, nullptr);
        TestDC dc(8, 8);
        // PATCOPY paints with the selected brush, so white pixels at the end mean that no brush
        // made from bad data took this one's place.
        SelectObject(dc.dc, GetStockObject(WHITE_BRUSH));
        EXPECT_TRUE(PlayMetaFile(dc.dc, mf));
        EXPECT_EQ(Picture(dc.dc, 8, 8), Rows({"........", "........", "........", "........", "........",
                                              "........", "........", "........"}));
        DeleteMetaFile(mf);
    }
}
