/*
 * Tests that build picture forms, RIFF for codes 0 and 2 and RIFX for code 4, and check them byte
 * by byte and by reading them back. WriteForm hands each body a KvxOutputStream; the resulting
 * bytes go back in through a memory stream or through LoadBytes and are read with KvxInputStream.
 * Expected offsets come from one layout: a 12-byte form head, an 8-byte head before each chunk's
 * data, and a pad byte after odd data. So the header chunk's data starts at byte 20. The literal
 * 350 in the expectations is the value of kUdxReadError. The random comparison of held and direct
 * writes goes through real files instead.
 */
#include "kvxfile.h"
#include "kvxtest.h"

#include "win32/win32.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Builds a form with a header, then optionally an extent and the patched header fields. The patch
// goes last because it needs the position that KvxWriteHeader hands back and rewrites bytes
// already written.
std::vector<uint8_t> WriteHeaderForm(int techCode, int coordSize, const KvxHeaderPatch* patch = nullptr,
                                     const WorldRect* extent = nullptr) {
    // ASSERT macros return from the function they stand in, which must be void. Inside this lambda
    // a failure ends only the body, and WriteHeaderForm still returns whatever WriteForm produced.
    return WriteForm(techCode, [&](KvxOutputStream& out) {
        int32_t field = -1;
        ASSERT_EQ(KvxWriteHeader(&out, {techCode, coordSize, 0x1234}, &field, nullptr), 0);
        // The patchable fields start 84 bytes into the header data: 62 text bytes, a 2-byte unit,
        // an 8-byte factor and three 4-byte values. In the file that is byte 12 + 8 + 84 = 104.
        EXPECT_EQ(field, 12 + 8 + 84);
        if (extent) {
            ASSERT_EQ(KvxWriteExtent(&out, *extent, nullptr), 0);
        }
        if (patch) {
            // The caller's patch is const and cannot know the position, so a copy receives it.
            KvxHeaderPatch p = *patch;
            p.fieldPosition = field;
            ASSERT_EQ(KvxPatchHeader(&out, p), 0);
        }
    });
}

// Loads a file's form through a memory stream, as a reader does.
int LoadForm(const std::vector<uint8_t>& file, std::vector<uint8_t>* form) {
    // Asking GlobalAlloc for a movable block of zero bytes gives a discarded block with no memory
    // behind it, so an empty file gets one byte.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, file.empty() ? 1 : file.size());
    if (!file.empty()) std::memcpy(GlobalLock(block), file.data(), file.size());
    GlobalUnlock(block);
    ByteStream s;
    EXPECT_EQ(StreamOpen(block, kStreamMmio | kStreamMemory, 1, &s), 1);
    int rc = KvxInputStream::Load(&s, form);
    // The stream reads from the block, so it is closed before the block is freed; the block stays
    // this function's to free.
    StreamClose(&s);
    GlobalFree(block);
    return rc;
}

// Loads by hand and then reads the header. A refusal at either step comes back as the same kind of
// code, so callers can expect 350 without knowing which step refused.
int ReadHeaderOf(const std::vector<uint8_t>& file, KvxHeaderInfo* info) {
    std::vector<uint8_t> form;
    if (int rc = KvxInputStream::LoadBytes(file.data(), file.size(), &form)) return rc;
    KvxInputStream in(std::move(form));
    return KvxReadHeader(&in, info);
}

// Pads a text with zeros to a fixed field width. The text must not be longer than the width, since
// it is copied whole: the 24 characters of "{Zelta Binary Meta File}" in 32 bytes leave 8 zeros.
std::vector<uint8_t> Field(const std::string& text, size_t width) {
    std::vector<uint8_t> f(width, 0);
    std::memcpy(f.data(), text.data(), text.size());
    return f;
}

// The two vectors must be different ones, because insert may not take its range from the vector it
// grows.
void Append(std::vector<uint8_t>& to, const std::vector<uint8_t>& more) {
    to.insert(to.end(), more.begin(), more.end());
}

// The 62 text bytes a header starts with: identification, system name, technology code and
// coordinate size as given (the size field holds at most its two bytes), version 2.0.
std::vector<uint8_t> HeaderTexts(const char* ident, const char* os, const char* code, const char* size) {
    // Field widths are 32 + 16 + 4 + 2 + 4 + 4 = 62, in the order the file holds them.
    std::vector<uint8_t> h = Field(ident, 32);
    Append(h, Field(os, 16));
    Append(h, Field(code, 4));
    std::vector<uint8_t> sizeField(2, 0);
    // Copied without a terminator, so that a two-character size such as "44" can fill the field
    // and leave no zero behind it.
    std::memcpy(sizeField.data(), size, std::strlen(size));
    Append(h, sizeField);
    Append(h, Field("2", 4));
    Append(h, Field("0", 4));
    return h;
}

// Reads four bytes lowest first, whatever the host's order: 0x34, 0x12, 0, 0 gives 0x1234. The
// vector must hold at least at + 4 bytes.
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
    // The top byte is widened to unsigned before the shift, because a byte of 0x80 or more shifted
    // by 24 as an int would run into the sign bit.
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

} // namespace

// Pins the header chunk and the start of the profile chunk against bytes written out by hand, so
// that a writer and a reader sharing the same mistake cannot agree with each other. The same file
// is then read back for its values.
TEST(KvxHeader, WrittenBytesMatchTheGoldenLayout) {
    KvxHeaderPatch patch{};
    // Four different bytes, so a wrong byte order or a shifted field shows up at once.
    patch.masterIndex = 0x01020304;
    patch.box = {-5, 6, 7, -8};
    patch.thumbnail = -1;
    patch.info = 0x400;
    patch.instructions = 9;
    std::vector<uint8_t> file = WriteHeaderForm(0, 4, &patch);

    // The form size in bytes 4 to 7 stays zero here and is filled in once the file's length has
    // been checked.
    std::vector<uint8_t> want = {'R', 'I', 'F', 'F', 0,   0,   0,   0, 'K', 'V',
                                 'X', '1', 'c', 'o', 'n', 't', 180, 0, 0,   0};
    Append(want, Field("{Zelta Binary Meta File}", 32));
    Append(want, Field("Windows 3.1", 16));
    Append(want, Field("2", 4)); // code 0 is written as the native code 2
    Append(want, Field("4", 2));
    Append(want, Field("2", 4));
    Append(want, Field("0", 4));
    // The unit word. Unit 35 with factor 1e-7 gives a scale of 1, so 32-bit coordinates are kept
    // as they are.
    Append(want, {35, 0});
    Append(want, {0x48, 0xAF, 0xBC, 0x9A, 0xF2, 0xD7, 0x7A, 0x3E}); // 1e-7
    Append(want, {0, 0, 0, 0, 0x34, 0x12, 0, 0, 0, 0, 0, 0});
    // Master index, info and thumbnail, in file order: 0x400 becomes 0, 4, 0, 0 and -1 becomes
    // four 0xFF bytes.
    Append(want, {4, 3, 2, 1, 0, 4, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF});
    // The box and then the instruction count, lowest byte first; -5 is FB FF FF FF in two's
    // complement.
    Append(want, {0xFB, 0xFF, 0xFF, 0xFF, 6, 0, 0, 0, 7, 0, 0, 0, 0xF8, 0xFF, 0xFF, 0xFF, 9, 0, 0, 0});
    // Zeros fill the header data up to its 180 bytes: 84 before the patched fields, 32 of fields
    // and 64 here.
    Append(want, std::vector<uint8_t>(64, 0));
    Append(want, {'c', 'c', 'm', 'm', 72, 0, 0, 0, 0x50, 0x50, 0, 0});
    ASSERT_EQ(file.size(), 12 + 8 + 180 + 8 + 72u);
    // The form size leaves out the first 8 bytes: 280 - 8 = 272, which is 0x110, so the bytes are
    // 0x10 and 0x01.
    want[4] = static_cast<uint8_t>(file.size() - 8);
    want[5] = static_cast<uint8_t>((file.size() - 8) >> 8);
    // Compares the 212 bytes listed above; of the profile chunk that takes in its head and first
    // four data bytes, not the rest of its 72.
    EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + want.size()), want);
    EXPECT_EQ(Le32(file, 4), file.size() - 8);

    KvxHeaderInfo h;
    ASSERT_EQ(ReadHeaderOf(file, &h), 0);
    EXPECT_EQ(h.masterIndex, 0x01020304);
    EXPECT_EQ(h.info, 0x400);
    EXPECT_EQ(h.thumbnail, -1);
    EXPECT_EQ(h.instructions, 9);
    EXPECT_EQ(h.headerWord, 0x1234);
    EXPECT_EQ(h.box.left, -5);
    EXPECT_EQ(h.box.bottom, -8);
    EXPECT_FALSE(h.osMismatch);
}

// Feeds KvxCheckHeader hand-made text blocks, one property changed at a time from a header that
// passes. The row "2x" shows that the code must match as a whole text, as a plain number
// conversion would read it as 2. The row "0" shows that the code a writer may be given is not
// accepted in a file.
TEST(KvxHeader, CheckAcceptsOnlyKnownNamesCodesAndSizes) {
    struct Case {
        const char* ident;
        const char* os;
        const char* code;
        const char* size;
        int rc;
    } cases[] = {
        {"{Zelta Binary Meta File}", "Windows 3.1", "2", "4", 0},
        {"xZelta Binary Meta File!", "Macintosh", "4", "2", 0}, // braces are not compared
        {"{Zelta Binary Meta File}", "Macintosh", "2", "4", 0}, // a name for another code warns only
        {"{Zelta Binary Meta Filf}", "Windows 3.1", "2", "4", 350},
        {"{Zelta Binary Meta File}", "Unknown", "2", "4", 350},
        {"{Zelta Binary Meta File}", "Windows 3.11", "2", "4", 350},
        {"{Zelta Binary Meta File}", "", "2", "4", 350},
        {"{Zelta Binary Meta File}", "Windows 3.1", "0", "4", 350},
        {"{Zelta Binary Meta File}", "Windows 3.1", "1", "4", 350},
        {"{Zelta Binary Meta File}", "Windows 3.1", "3", "4", 350},
        {"{Zelta Binary Meta File}", "Windows 3.1", "", "4", 350},
        {"{Zelta Binary Meta File}", "Windows 3.1", "2x", "4", 350},
        {"{Zelta Binary Meta File}", "Windows 3.1", "2", "3", 350},
        {"{Zelta Binary Meta File}", "Windows 3.1", "2", "", 350},
        {"{Zelta Binary Meta File}", "Windows 3.1", "2", "44", 350}, // no terminator in the field
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.os) + " / " + c.code + " / " + c.size);
        std::vector<uint8_t> h = HeaderTexts(c.ident, c.os, c.code, c.size);
        ASSERT_EQ(h.size(), 62u);
        KvxHeaderTexts t{};
        EXPECT_EQ(KvxCheckHeader(h.data(), &t), c.rc);
        // The parsed values are compared only for accepted headers; what a refused one leaves in
        // the structure is not part of the test.
        if (c.rc == 0) {
            EXPECT_EQ(t.techCode, std::atoi(c.code));
            EXPECT_EQ(t.coordSize, std::atoi(c.size));
            EXPECT_EQ(t.major, 2);
        }
    }
}

// Each check of the header raises where it stands: a test (or a user's report) tells which one
// refused the file.
TEST(KvxHeader, RefusalNamesTheCheckThatRefused) {
    struct Case {
        const char* ident;
        const char* os;
        const char* size;
    } cases[] = {
        {"{Zelta Binary Meta Filf}", "Windows 3.1", "4"},
        {"{Zelta Binary Meta File}", "Unknown", "4"},
        {"{Zelta Binary Meta File}", "Windows 3.1", "3"},
    };
    // Empties the list of raises first, so that errors left by earlier tests do not count towards
    // the single raise expected per case.
    UdxTakeRaises();
    std::vector<uint_least32_t> lines;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.os) + " / " + c.size);
        std::vector<uint8_t> h = HeaderTexts(c.ident, c.os, "2", c.size);
        ASSERT_EQ(KvxCheckHeader(h.data(), nullptr), kUdxReadError);
        std::vector<support::Raise> raises = UdxTakeRaises();
        // Stops the test when there is no raise, since the lines below index the first one.
        ASSERT_EQ(raises.size(), 1u);
        EXPECT_EQ(raises[0].code, kUdxReadError);
        EXPECT_NE(raises[0].Text().find("picture/kvxfile.cpp:"), std::string::npos) << raises[0].Text();
        EXPECT_NE(std::string(raises[0].where.function_name()).find("KvxCheckHeader"), std::string::npos);
        lines.push_back(raises[0].where.line());
    }
    // The three refusals must come from three different source lines, hence a comparison of each
    // pair.
    EXPECT_NE(lines[0], lines[1]);
    EXPECT_NE(lines[1], lines[2]);
    EXPECT_NE(lines[0], lines[2]);
    // A header that passes raises nothing.
    std::vector<uint8_t> good = HeaderTexts("{Zelta Binary Meta File}", "Windows 3.1", "2", "4");
    EXPECT_EQ(KvxCheckHeader(good.data(), nullptr), kUdxOk);
    EXPECT_TRUE(UdxTakeRaises().empty());
}

// Names and codes do not map one to one: code 0 stands for the same name as 2, while a name not in
// the table gives 1, and code 1 has no name to give back.
TEST(KvxHeader, TechnologyTable) {
    bool native = false;
    EXPECT_EQ(KvxTechCodeByName("Windows 3.1", &native), 2);
    EXPECT_TRUE(native);
    EXPECT_EQ(KvxTechCodeByName("Macintosh", &native), 4);
    EXPECT_FALSE(native);
    EXPECT_EQ(KvxTechCodeByName("Unknown", nullptr), 1);
    EXPECT_EQ(KvxTechCodeByName("OS/2", nullptr), 1);
    EXPECT_STREQ(KvxTechNameByCode(0), "Windows 3.1");
    EXPECT_EQ(KvxTechNameByCode(1), nullptr);
    EXPECT_EQ(KvxTechNameByCode(3), nullptr);
    EXPECT_EQ(KvxTechNormalizeCode(0), 2);
    EXPECT_EQ(KvxTechNormalizeCode(4), 4);
    EXPECT_EQ(KvxByteOrderFlag(0) + KvxByteOrderFlag(2) + KvxByteOrderFlag(4), 2);
    EXPECT_STREQ(KvxChunkFourcc(709), "ixlr");
    EXPECT_STREQ(KvxChunkFourcc(11), "KVX1");
    // A number without a chunk still yields a four-character text, not a null pointer.
    EXPECT_STREQ(KvxChunkFourcc(12), "err ");
}

// Internal units are 1e-7 metres. A thousandth of an inch is 0.0000254 metres, which makes 254 of
// them, and a 16-bit header must apply that factor to its box when read.
TEST(KvxHeader, UnitScaleAndSixteenBitHeader) {
    EXPECT_DOUBLE_EQ(KvxUnitsToInternal(64, 0.001), 254.0);
    EXPECT_DOUBLE_EQ(KvxUnitsToInternal(35, 1e-7), 1.0);
    EXPECT_DOUBLE_EQ(KvxUnitsToInternal(7, 1e-7), 1.0); // any other unit is metres

    KvxHeaderPatch patch{};
    patch.box = {1, 2, -3, 100};
    KvxHeaderInfo h;
    ASSERT_EQ(ReadHeaderOf(WriteHeaderForm(2, 2, &patch), &h), 0);
    EXPECT_TRUE(h.coords16);
    EXPECT_EQ(h.unit, 64);
    // The writer marks a form with 16-bit coordinates as version 1; one with 32-bit coordinates
    // says version 2.
    EXPECT_EQ(h.texts.major, 1);
    EXPECT_DOUBLE_EQ(h.scale, 254.0);
    // The stored box {1, 2, -3, 100} is scaled by 254, so 1 becomes 254, -3 becomes -762 and 100
    // becomes 25400.
    EXPECT_EQ(h.box.left, 254);
    EXPECT_EQ(h.box.right, -762);
    EXPECT_EQ(h.box.bottom, 25400);

    // The same structure is used again, so a successful read has to reset what the 16-bit header
    // set, such as coords16 and the scale.
    ASSERT_EQ(ReadHeaderOf(WriteHeaderForm(2, 4, &patch), &h), 0);
    EXPECT_FALSE(h.coords16);
    EXPECT_DOUBLE_EQ(h.scale, 1.0);
    EXPECT_EQ(h.box.bottom, 100);
}

// A 16-bit coordinate times the scale has to fit a 32-bit one. Millimetres give 0.001 / 1e-7 =
// 10000, and 32767 * 10000 = 327670000 fits. Whole metres give 10000000, and 32767 times that is
// far beyond the 32-bit range.
TEST(KvxHeader, SixteenBitScaleMustKeepCoordinatesDrawable) {
    // The factor follows the unit word after the 62 text bytes of the header chunk.
    constexpr size_t kUnitAt = 12 + 8 + 62;
    struct Case {
        int coordSize;
        int16_t unit;
        double factor;
        int rc;
    } cases[] = {
        {2, kKvxUnitInches, 0.001, 0}, // thousandths of an inch
        {2, kKvxUnitMetres, 0.001, 0}, // millimetres
        {2, kKvxUnitMetres, 1.0, kUdxReadError},
        {2, kKvxUnitMetres, -1.0, kUdxReadError},
        {2, kKvxUnitMetres, 1e300, kUdxReadError},
        {2, kKvxUnitMetres, std::numeric_limits<double>::quiet_NaN(), kUdxReadError},
        {4, kKvxUnitMetres, 1.0, 0}, // 32-bit coordinates are stored unscaled
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> file = WriteHeaderForm(2, c.coordSize);
        // Overwrites the unit at byte 82 and the factor at byte 84 with the host's own byte order,
        // which suits the RIFF form that code 2 writes. Byte 84 is no multiple of 8, so the double
        // is copied and not stored through a pointer.
        std::memcpy(file.data() + kUnitAt, &c.unit, 2);
        std::memcpy(file.data() + kUnitAt + 2, &c.factor, 8);
        KvxHeaderInfo h;
        EXPECT_EQ(ReadHeaderOf(file, &h), c.rc) << c.coordSize << " " << c.unit << " " << c.factor;
    }
}

// Writes the same values in both byte orders and expects equal results from reading. The values
// reach into the high bytes and to both ends of the 32-bit range, so that a missing swap or a lost
// sign cannot pass.
TEST(KvxContainer, RifxFileReadsBackTheSameValuesAsRiff) {
    KvxHeaderPatch patch{};
    patch.masterIndex = 0x1A2B3C4D;
    patch.box = {-100000, 200000, 300000, -400000};
    patch.thumbnail = 777;
    patch.info = -1;
    patch.instructions = 65537;
    WorldRect extent = {-1, 2, 0x7FFFFFFF, INT32_MIN};
    std::vector<uint8_t> riff = WriteHeaderForm(2, 4, &patch, &extent);
    std::vector<uint8_t> rifx = WriteHeaderForm(4, 4, &patch, &extent);
    ASSERT_EQ(riff.size(), rifx.size());
    EXPECT_EQ(std::string(rifx.begin(), rifx.begin() + 4), "RIFX");
    // The first chunk's size is in bytes 16 to 19; as a big-endian number 180 has its value in the
    // last of them.
    EXPECT_EQ(rifx[16], 0); // sizes are big-endian
    EXPECT_EQ(rifx[19], 180);
    EXPECT_EQ(std::string(rifx.begin() + 52, rifx.begin() + 61), "Macintosh"); // texts as they stand

    KvxHeaderInfo a, b;
    ASSERT_EQ(ReadHeaderOf(riff, &a), 0);
    ASSERT_EQ(ReadHeaderOf(rifx, &b), 0);
    EXPECT_EQ(b.texts.techCode, 4);
    EXPECT_EQ(a.unit, b.unit);
    // Exact equality is right for the factor, because swapping its eight bytes back must restore
    // the very same bits.
    EXPECT_EQ(a.factor, b.factor);
    EXPECT_EQ(a.headerWord, b.headerWord);
    EXPECT_EQ(a.masterIndex, b.masterIndex);
    EXPECT_EQ(a.thumbnail, b.thumbnail);
    EXPECT_EQ(a.info, b.info);
    EXPECT_EQ(a.instructions, b.instructions);
    EXPECT_EQ(std::memcmp(&a.box, &b.box, sizeof a.box), 0);

    // Reads both files again, this time through a memory stream and on to the later chunks. Each
    // reader leaves the stream behind its chunk, so Tell gives the start of the next: header,
    // profile, extent.
    for (const auto* file : {&riff, &rifx}) {
        std::vector<uint8_t> form;
        ASSERT_EQ(LoadForm(*file, &form), 0);
        KvxInputStream in(std::move(form));
        KvxHeaderInfo h;
        ASSERT_EQ(KvxReadHeader(&in, &h), 0);
        ColorProfileRecord profile, def{};
        // The profile chunk written along with the header holds the default record, so that record
        // is what must come back.
        CmsInitDefaultProfile(&def);
        ASSERT_EQ(KvxReadColorProfile(&in, in.Tell(), &profile), 0);
        EXPECT_EQ(profile.signature, def.signature);
        EXPECT_EQ(std::memcmp(profile.matrix, def.matrix, sizeof def.matrix), 0);
        EXPECT_EQ(profile.gamma[2], def.gamma[2]);
        EXPECT_EQ(profile.last, def.last);
        WorldRect back;
        ASSERT_EQ(KvxReadExtent(&in, in.Tell(), &back), 0);
        EXPECT_EQ(std::memcmp(&back, &extent, sizeof back), 0);
    }
}

// Writes one picture twice, with the mmio chunk calls for code 0 and with chunk heads made by hand
// for code 2. Code 0 is stored as "2" in the header, so the two files can be compared whole.
TEST(KvxContainer, MmioChunkCallsAndManualChunksWriteTheSameBytes) {
    KvxHeaderPatch patch{};
    patch.masterIndex = 300;
    patch.box = {1, -2, 3, -4};
    patch.instructions = 5;
    WorldRect extent = {9, 8, 7, 6};
    auto picture = [&](int code, bool* mmio) {
        return WriteForm(code, [&](KvxOutputStream& out) {
            *mmio = out.usesMmioChunks();
            int32_t field = -1;
            ASSERT_EQ(KvxWriteHeader(&out, {code, 4, 0}, &field, nullptr), 0);
            ASSERT_EQ(KvxWriteExtent(&out, extent, nullptr), 0);
            ASSERT_EQ(out.CreateList(kKvxChunkInfoList), 0);
            ASSERT_EQ(out.CreateChunk(kKvxChunkComment), 0);
            // Three bytes, so that both ways have to add a pad byte before the chunk is closed.
            ASSERT_EQ(out.Write("odd", 3), 0);
            ASSERT_EQ(out.Ascend(), 0);
            // The first Ascend closes the comment chunk, this one the list around it.
            ASSERT_EQ(out.Ascend(), 0);
            KvxHeaderPatch p = patch;
            p.fieldPosition = field;
            ASSERT_EQ(KvxPatchHeader(&out, p), 0);
        });
    };
    // Both flags start with the opposite of what is expected, so the checks pass only if the
    // lambda has set them.
    bool viaMmio = false, viaHand = true;
    std::vector<uint8_t> mmio = picture(0, &viaMmio);
    std::vector<uint8_t> manual = picture(2, &viaHand);
    EXPECT_TRUE(viaMmio);
    EXPECT_FALSE(viaHand);
    EXPECT_EQ(mmio, manual);
    KvxHeaderInfo h;
    ASSERT_EQ(ReadHeaderOf(mmio, &h), 0);
    EXPECT_EQ(h.instructions, 5);
}

// Covers the pad in both byte orders, first in the raw bytes and then in how the reader steps over
// it.
TEST(KvxContainer, OddChunkIsPaddedAndThePadIsNotCounted) {
    for (int code : {2, 4}) {
        SCOPED_TRACE(code);
        std::vector<uint8_t> file = WriteForm(code, [](KvxOutputStream& out) {
            ASSERT_EQ(out.CreateList(kKvxChunkInfoList), 0);
            ASSERT_EQ(out.CreateChunk(kKvxChunkKeywords), 0);
            ASSERT_EQ(out.Write("abc", 3), 0);
            ASSERT_EQ(out.Ascend(), 0);
            ASSERT_EQ(out.CreateChunk(kKvxChunkComment), 0);
            ASSERT_EQ(out.Write("de", 2), 0);
            ASSERT_EQ(out.Ascend(), 0);
            ASSERT_EQ(out.Ascend(), 0);
        });
        // form 12 + LIST 12 + IKEY 8 + 3 + pad + ICMT 8 + 2
        ASSERT_EQ(file.size(), 12 + 12 + 8 + 4 + 8 + 2u);
        EXPECT_EQ(std::string(file.begin() + 24, file.begin() + 28), "IKEY");
        // The value sits in the first of the four size bytes for RIFF and in the last for RIFX,
        // hence 28 or 31.
        EXPECT_EQ(file[code == 2 ? 28 : 31], 3); // the size leaves out the pad
        EXPECT_EQ(file[35], 0);                  // the pad byte
        EXPECT_EQ(std::string(file.begin() + 36, file.begin() + 40), "ICMT");
        // The list size adds up its 4-byte type, the first chunk with pad (8 + 3 + 1) and the
        // second (8 + 2), which makes 26.
        EXPECT_EQ(file[code == 2 ? 16 : 19], 4 + 12 + 8 + 2); // list size counts its type and the pad

        KvxInputStream in(file);
        ASSERT_EQ(in.EnterList(kKvxChunkInfoList, 12), 0);
        // Position -1 enters the chunk that starts where the stream stands; other calls give the
        // position outright.
        ASSERT_EQ(in.EnterChunk(kKvxChunkKeywords, -1), 0);
        EXPECT_EQ(in.ChunkSize(), 3);
        char text[4] = {};
        EXPECT_EQ(in.Read(text, 4), 350); // never past the chunk
        // The refused read of four bytes has not moved the stream, so all three are still there.
        EXPECT_EQ(in.Read(text, 3), 0);
        EXPECT_STREQ(text, "abc");
        ASSERT_EQ(in.LeaveChunk(kKvxChunkKeywords), 0);
        EXPECT_EQ(in.Tell(), 36); // after the pad
        ASSERT_EQ(in.EnterChunk(kKvxChunkComment, -1), 0);
        // Leaving with another number fails and drops the record where the stream stands.
        EXPECT_EQ(in.LeaveChunk(kKvxChunkKeywords), 350);
        // Nothing of the comment was read, so the stream is still at its data: 36 plus the 8-byte
        // head. Only the comment's record is gone, and the list stays entered.
        EXPECT_EQ(in.Tell(), 44);
        EXPECT_EQ(in.depth(), 1u);
    }
}

// A counted text is a 16-bit length followed by that many bytes. The chunk holds "hello", an empty
// text and one that claims 3 bytes where only 1 is left.
TEST(KvxContainer, CountedTextsStayInsideTheirChunk) {
    for (int code : {2, 4}) {
        SCOPED_TRACE(code);
        std::vector<uint8_t> file = WriteForm(code, [](KvxOutputStream& out) {
            ASSERT_EQ(out.CreateChunk(kKvxChunkComment), 0);
            ASSERT_EQ(out.WriteI16(5), 0);
            ASSERT_EQ(out.Write("hello", 5), 0);
            ASSERT_EQ(out.WriteI16(0), 0);
            ASSERT_EQ(out.WriteI16(3), 0); // longer than what is left
            ASSERT_EQ(out.Write("x", 1), 0);
            ASSERT_EQ(out.Ascend(), 0);
        });
        KvxInputStream in(file);
        ASSERT_EQ(in.EnterChunk(kKvxChunkComment, 12), 0);
        std::string text;
        ASSERT_EQ(in.ReadString(&text), 0);
        EXPECT_EQ(text, "hello");
        // The same string is passed again, so a length of zero must also clear what the earlier
        // read put there.
        ASSERT_EQ(in.ReadString(&text), 0);
        EXPECT_EQ(text, "");
        EXPECT_EQ(in.ReadString(&text), 350);
    }
}

// Damages a good file in one place at a time and expects a refusal with code 350 each time, not a
// crash or a partial success.
TEST(KvxContainer, DamagedFilesAreRefusedWithoutReadingPastThem) {
    KvxHeaderPatch patch{};
    patch.box = {1, 2, 3, 4};
    const std::vector<uint8_t> good = WriteHeaderForm(2, 4, &patch);
    KvxHeaderInfo h;
    ASSERT_EQ(ReadHeaderOf(good, &h), 0);

    // Every truncation fails.
    for (size_t n = 0; n < good.size(); ++n) {
        std::vector<uint8_t> cut(good.begin(), good.begin() + n);
        EXPECT_EQ(ReadHeaderOf(cut, &h), 350) << n;
    }

    // Works on a fresh copy for each change, so damages do not add up.
    auto damaged = [&](const std::function<void(std::vector<uint8_t>&)>& change) {
        std::vector<uint8_t> f = good;
        change(f);
        return ReadHeaderOf(f, &h);
    };
    EXPECT_EQ(damaged([](auto& f) { f[4] += 2; }), 350);                      // form size past the file
    // Turns the size 180 into 180 + 256 = 436, more than the 280 bytes of the whole file.
    EXPECT_EQ(damaged([](auto& f) { f[17] = 1; }), 350);                      // "cont" size past the form
    EXPECT_EQ(damaged([](auto& f) { f[16] = 179; }), 350);                    // "cont" too small
    EXPECT_EQ(damaged([](auto& f) { std::memcpy(&f[12], "ccmm", 4); }), 350); // first chunk not "cont"
    EXPECT_EQ(damaged([](auto& f) { std::memcpy(&f[8], "KVX2", 4); }), 350);
    EXPECT_EQ(damaged([](auto& f) { std::memcpy(&f[0], "RIFX", 4); }), 350); // order and code disagree
    EXPECT_EQ(damaged([](auto& f) { f[20 + 48] = '4'; }), 350);              // code 4 in a RIFF form
    EXPECT_EQ(damaged([](auto& f) { f[20 + 52] = '3'; }), 350);
    // A form grown past the file but whose head says so is also refused at load.
    std::vector<uint8_t> form;
    // The claimed size is the largest signed 32-bit number, so adding the 8 bytes of the head to
    // it would overflow 32-bit arithmetic.
    EXPECT_EQ(LoadForm({'R', 'I', 'F', 'F', 0xFF, 0xFF, 0xFF, 0x7F, 'K', 'V', 'X', '1'}, &form), 350);

    // Chunks entered at positions past the form or onto another chunk are refused.
    ASSERT_EQ(LoadForm(good, &form), 0);
    EXPECT_EQ(form, good);
    KvxInputStream in(form);
    // At position 12 stands the header chunk, so asking for the extent there finds the wrong name.
    EXPECT_EQ(in.EnterChunk(kKvxChunkExtent, 12), 350);
    EXPECT_EQ(in.EnterChunk(kKvxChunkProfile, static_cast<int32_t>(form.size())), 350);
    EXPECT_EQ(in.EnterChunk(kKvxChunkProfile, -5), 350);
    // A refused entry must leave no record behind, otherwise later limits and leaves would work on
    // the wrong chunk.
    EXPECT_EQ(in.depth(), 0u);

    // A chunk too small for its words is refused and is not left entered.
    std::vector<uint8_t> shortProfile = WriteForm(2, [](KvxOutputStream& out) {
        ASSERT_EQ(out.CreateChunk(kKvxChunkProfile), 0);
        ASSERT_EQ(out.WriteZeros(8), 0);
        ASSERT_EQ(out.Ascend(), 0);
    });
    KvxInputStream small(shortProfile);
    ColorProfileRecord profile;
    EXPECT_EQ(KvxReadColorProfile(&small, 12, &profile), 350);
    EXPECT_EQ(small.depth(), 0u);
}

namespace {

// Loading must end at the size the form's head states, whichever way the bytes come in, and must
// fail when fewer bytes are there.
TEST(KvxContainer, FormsLoadAlikeThroughMmioChunkCallsAndByHand) {
    KvxHeaderPatch patch{};
    patch.instructions = 5;
    for (int code : {2, 4}) {
        std::vector<uint8_t> file = WriteHeaderForm(code, 4, &patch);
        std::vector<uint8_t> tail = file;
        tail.insert(tail.end(), {1, 2, 3}); // bytes after the form are not the form's
        std::vector<uint8_t> viaMmio, byHand;
        ASSERT_EQ(LoadForm(tail, &viaMmio), 0);
        ASSERT_EQ(KvxInputStream::LoadBytes(tail.data(), tail.size(), &byHand), 0);
        EXPECT_EQ(viaMmio, file);
        EXPECT_EQ(byHand, file);
        std::vector<uint8_t> taken;
        // The overload that takes a vector must trim the extra bytes in the same way as the one
        // taking a pointer and a length.
        ASSERT_EQ(KvxInputStream::LoadBytes(std::vector<uint8_t>(tail), &taken), 0);
        EXPECT_EQ(taken, file);
        EXPECT_EQ(KvxInputStream::LoadBytes(std::vector<uint8_t>(file.begin(), file.end() - 2), &taken), 350);
        // The cuts fall before the form type, right after the form head, inside the header data,
        // and exactly behind the header chunk at 20 + 180. The last one shows that a cut between
        // two chunks is refused as well.
        for (size_t n : {size_t{8}, size_t{12}, size_t{100}, size_t{200}}) {
            std::vector<uint8_t> cut(file.begin(), file.begin() + static_cast<long>(n));
            EXPECT_EQ(LoadForm(cut, &viaMmio), 350) << n;
        }
    }
}

TEST(KvxContainer, BytesAreCopiedToAnMmioFileFromTheStreamPosition) {
    std::vector<uint8_t> file = WriteHeaderForm(2, 4);
    KvxInputStream in(file);
    ASSERT_EQ(in.EnterChunk(kKvxChunkHeader, 12), 0);
    // Describes an mmio file in memory: no buffer is given, so the system allocates one and
    // enlarges it by at least adwInfo[0] bytes when it runs out.
    MMIOINFO info{};
    info.fccIOProc = FOURCC_MEM;
    info.cchBuffer = 0;
    info.adwInfo[0] = 8192;
    HMMIO target = mmioOpenA(nullptr, &info, MMIO_CREATE | MMIO_READWRITE);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(in.CopyToMmio(target, 100), 0);
    EXPECT_EQ(in.Tell(), 20 + 100);
    // After 100 of the 180 header bytes 80 are left, so 81 is the smallest count that must fail.
    EXPECT_EQ(in.CopyToMmio(target, 81), kUdxWriteError); // past the chunk
    // Writing left the memory file's position at its end; it has to go back before the bytes can
    // be read.
    ASSERT_EQ(mmioSeek(target, 0, SEEK_SET), 0);
    std::vector<uint8_t> copied(100);
    EXPECT_EQ(mmioRead(target, reinterpret_cast<HPSTR>(copied.data()), 100), 100);
    EXPECT_TRUE(std::equal(copied.begin(), copied.end(), file.begin() + 20));
    mmioClose(target, 0);
}

TEST(KvxByteOrder, SwapsReverseOneValue) {
    uint16_t w = 0x1234;
    uint32_t l = 0x11223344;
    uint64_t q = 0x0102030405060708;
    KvxSwap16(&w);
    KvxSwap32(&l);
    KvxSwap64(&q);
    EXPECT_EQ(w, 0x3412);
    EXPECT_EQ(l, 0x44332211u);
    EXPECT_EQ(q, 0x0807060504030201u);
}

// While a KvxByteSwapper lives, its stream works in the opposite byte order, and the order returns
// when the swapper goes. Values written through it must read back equal through another one.
TEST(KvxByteOrder, SwapperReversesArraysWhileItLivesAndPutsTheOrderBack) {
    const uint16_t words[2] = {0x0102, 0xA0B0};
    const uint32_t longs[1] = {0x01020304};
    const double doubles[1] = {1.5};
    std::vector<uint8_t> file = WriteForm(2, [&](KvxOutputStream& out) {
        ASSERT_EQ(out.CreateChunk(kKvxChunkImageData), 0);
        {
            // The inner block ends the swapper before the next plain write. Its work shows in the
            // bytes: 0x0102 gives 1, 2 through the swapper but 2, 1 when written afterwards.
            KvxByteSwapper swapper(&out);
            EXPECT_TRUE(out.bigEndian());
            EXPECT_EQ(swapper.WriteWords(words, 2), 0);
            EXPECT_EQ(swapper.WriteLongs(longs, 1), 0);
            EXPECT_EQ(swapper.WriteDoubles(doubles, 1), 0);
            // A count no buffer holds is refused before anything is touched.
            EXPECT_EQ(swapper.WriteLongs(nullptr, SIZE_MAX / 2), kUdxNoMemory);
            EXPECT_EQ(swapper.ReadWords(nullptr, 0), kUdxReadError); // a writing swapper
        }
        EXPECT_FALSE(out.bigEndian());
        ASSERT_EQ(out.WriteI16(0x0102), 0);
        ASSERT_EQ(out.Ascend(), 0);
    });
    // In turn: two words, one long, the double 1.5 (0x3FF8000000000000) with its high byte first,
    // and the plain 16-bit value in the stream's own order.
    const std::vector<uint8_t> expected = {1, 2, 0xA0, 0xB0, 1, 2, 3, 4, 0x3F, 0xF8, 0, 0, 0, 0, 0, 0, 2, 1};
    ASSERT_EQ(file.size(), 12u + 8 + expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), file.begin() + 20));

    KvxInputStream in(file);
    ASSERT_EQ(in.EnterChunk(kKvxChunkImageData, 12), 0);
    {
        KvxByteSwapper swapper(&in);
        uint16_t w[2];
        uint32_t l;
        double d;
        ASSERT_EQ(swapper.ReadWords(w, 2), 0);
        ASSERT_EQ(swapper.ReadLongs(&l, 1), 0);
        ASSERT_EQ(swapper.ReadDoubles(&d, 1), 0);
        // Comparing with the source arrays after the write also shows that swapping was done on a
        // copy.
        EXPECT_EQ(w[0], words[0]);
        EXPECT_EQ(w[1], words[1]);
        EXPECT_EQ(l, longs[0]);
        EXPECT_EQ(d, doubles[0]);
        EXPECT_EQ(swapper.ReadLongs(&l, 1), kUdxReadError);      // two bytes are left
        EXPECT_EQ(swapper.WriteWords(words, 1), kUdxWriteError); // a reading swapper
    }
    EXPECT_FALSE(in.bigEndian());
    int16_t tail;
    // The refused read of four bytes left the last two in place, and they are read here in the
    // stream's normal order.
    ASSERT_EQ(in.ReadI16(&tail), 0);
    EXPECT_EQ(tail, 0x0102);
}

// The scratch block starts at 8192 bytes even for a smaller request, grows while keeping its
// contents, and is given back by Free. Copies between an mmio file and a form pass through such a
// block: 20000 bytes go as 8192 + 8192 + 3616.
TEST(KvxContainer, ScratchBlockGrowsAndCopiesGoThroughItInPieces) {
    KvxScratch scratch;
    EXPECT_EQ(scratch.Lock(-1), nullptr);
    uint8_t* p = scratch.Lock(10);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(scratch.size(), 8192);
    p[8191] = 7;
    scratch.Release();
    p = scratch.Lock(20000);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(scratch.size(), 20000);
    EXPECT_EQ(p[8191], 7); // kept when it grows
    // Touches the last byte asked for, so that a block smaller than its stated size can show up
    // under a memory checker.
    p[19999] = 1;
    scratch.Release();
    EXPECT_EQ(scratch.Lock(100), p); // never shrinks
    scratch.Free();
    EXPECT_EQ(scratch.size(), 0);

    // 20000 bytes (three pieces) from an mmio file into a form and back out of it.
    std::vector<uint8_t> bytes(20000);
    // The i / 256 term keeps the pattern from repeating every 256 bytes. Without it byte 8192
    // would equal byte 0 and swapped pieces would go unnoticed; with it they are 32 and 0.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 31 + i / 256);
    MMIOINFO info{};
    info.fccIOProc = FOURCC_MEM;
    info.adwInfo[0] = 8192;
    HMMIO source = mmioOpenA(nullptr, &info, MMIO_CREATE | MMIO_READWRITE);
    ASSERT_NE(source, nullptr);
    mmioWrite(source, reinterpret_cast<const char*>(bytes.data()), static_cast<LONG>(bytes.size()));
    // The copy starts from the source's current position, which is at the end after writing.
    mmioSeek(source, 0, SEEK_SET);
    std::vector<uint8_t> file = WriteForm(2, [&](KvxOutputStream& out) {
        ASSERT_EQ(out.CreateChunk(kKvxChunkImageData), 0);
        EXPECT_EQ(out.CopyFromMmio(source, 20000), 0);
        EXPECT_EQ(out.CopyFromMmio(source, 1), kUdxWriteError); // the source is used up
        ASSERT_EQ(out.Ascend(), 0);
    });
    mmioClose(source, 0);
    // The count also shows that the failed copy of one more byte added nothing to the chunk.
    ASSERT_EQ(file.size(), 20u + bytes.size());
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), file.begin() + 20));
    KvxInputStream in(file);
    ASSERT_EQ(in.EnterChunk(kKvxChunkImageData, 12), 0);
    HMMIO target = mmioOpenA(nullptr, &info, MMIO_CREATE | MMIO_READWRITE);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(in.CopyToMmio(target, bytes.size()), 0);
    std::vector<uint8_t> back(bytes.size());
    mmioSeek(target, 0, SEEK_SET);
    EXPECT_EQ(mmioRead(target, reinterpret_cast<HPSTR>(back.data()), static_cast<LONG>(back.size())),
              static_cast<LONG>(back.size()));
    EXPECT_EQ(back, bytes);
    mmioClose(target, 0);
}

} // namespace

namespace {

// The bytes of a file, or none when it cannot be read.
std::vector<uint8_t> HostFileBytes(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        // An int, not a char, so that a byte of 0xFF is told apart from EOF.
        int c;
        while ((c = std::fgetc(f)) != EOF)
            bytes.push_back(static_cast<uint8_t>(c));
        std::fclose(f);
    }
    return bytes;
}

// One run of random chunks, writes and patches through a file stream, every answer and
// position noted. Writes go straight to the stream (kDirect), gathered in the output stream
// (kHeld), or gathered with the gathering lent now and then and held again at once (kLent).
enum RandomHolding { kDirect, kHeld, kLent };
// What one run leaves for comparison: the results and positions in the order of the calls, and the
// finished file's bytes. Two runs agree only if both members are equal.
struct RandomRun {
    std::vector<int64_t> answers;
    std::vector<uint8_t> file;
};

// The seed alone must decide the operations. Random numbers are drawn the same way for each kind
// of holding, and choices that depend on depth or position agree as long as the streams behave
// alike. A difference in behaviour therefore shows up in the answers or in the bytes.
RandomRun WriteRandomForm(const std::string& path, int techCode, unsigned seed, RandomHolding holding) {
    RandomRun run;
    ByteStream s;
    EXPECT_EQ(StreamOpen(path.c_str(), kStreamFile, 0, &s), 1);
    // A few bytes before the form: positions count from where the stream stood.
    EXPECT_EQ(s.write(s.handle, "pre", 3), 3);
    {
        // The block ends the output stream's life before the stream it writes to is closed.
        KvxOutputStream out(&s, techCode);
        if (holding != kDirect) out.Hold();
        std::mt19937 random(seed);
        // Gives a number from 0 to n - 1; n must be above zero because it is the divisor.
        auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
        auto note = [&](int64_t v) { run.answers.push_back(v); };
        note(out.CreateForm());
        for (int step = 0; step < 400; ++step) {
            note(out.Tell());
            // True at steps 13, 110, 207 and 304. Runs that do not lend note a plain 0, so Lend
            // has to succeed with 0 for the lists to match.
            if (step % 97 == 13) {
                // Lent: the gathered bytes reach the stream, and are gathered again for patches.
                note(holding == kLent ? out.Lend() : 0);
                if (holding == kLent) out.Hold();
                note(out.Tell());
            }
            switch (pick(8)) {
            case 0:
                note(pick(2) ? out.CreateList(kKvxChunkPage) : out.CreateChunk(kKvxChunkProcedure));
                break;
            case 1:
                // The form itself, at depth 1, stays open until the closing loop, so later steps
                // always have something to write into.
                if (out.depth() > 1) note(out.Ascend());
                break;
            case 2: {
                // Now and then more than the stream gathers at once.
                const size_t n = pick(10) == 0 ? 70000 + pick(9000) : pick(300);
                // The length can be 0, so empty writes are compared too.
                std::vector<uint8_t> bytes(n);
                for (uint8_t& b : bytes)
                    b = static_cast<uint8_t>(random());
                note(out.Write(bytes.data(), n));
                break;
            }
            case 3: {
                // A patch somewhere behind, then back to the end; now and then a longer one, which
                // may run past the end or past what the stream gathers at once.
                const int32_t end = out.Tell();
                // The target may be any byte already written, chunk heads included. The result
                // need not be a readable form, as only the bytes of the runs are compared.
                note(out.Seek(end > 0 ? pick(end) : 0));
                // Of eight kinds, 0 writes 66000 to 68999 bytes, 1 writes 1 to 3000, and the other
                // six write a single 4-byte value.
                const int kind = pick(8);
                if (kind > 1) {
                    note(out.WriteI32(static_cast<int32_t>(random())));
                } else {
                    std::vector<uint8_t> bytes(kind ? 1 + pick(3000) : 66000 + pick(3000));
                    for (uint8_t& b : bytes)
                        b = static_cast<uint8_t>(random());
                    note(out.Write(bytes.data(), bytes.size()));
                }
                note(out.Tell());
                // Returns to the end as it was before the patch. When a long patch ran past it,
                // the steps that follow overwrite the surplus.
                note(out.Seek(end));
                break;
            }
            case 4:
                note(out.WriteI16(pick(65536)));
                break;
            case 5: {
                // Division by 7 fills the low bytes of most of these doubles, so that a wrong byte
                // order is visible in more than the top bytes.
                const double d[2] = {pick(1000) / 7.0, -1.5};
                note(out.WriteDoubles(d, 2));
                break;
            }
            case 6:
                note(out.WriteZeros(pick(20)));
                break;
            default:
                note(out.WriteI32(static_cast<int32_t>(random())));
                break;
            }
        }
        // Closes what the random steps left open, the form last.
        while (out.depth() > 0)
            note(out.Ascend());
        note(out.Tell());
        note(out.Release());
        // The position is noted on both sides of Release, so a release that moves it differently
        // in one kind of run is caught.
        note(out.Tell());
    }
    StreamClose(&s);
    // Read only after the stream is closed, when its bytes are in the file.
    run.file = HostFileBytes(path);
    return run;
}

} // namespace

// Takes the direct run as the measure for held and lent ones, over both byte orders and six seeds.
TEST(KvxContainer, HeldWritesGiveTheSameBytesAndPositionsAsDirectOnes) {
    const std::string dir = testing::TempDir();
    // The process number in the names keeps test processes running at the same time from writing
    // to each other's files.
    const std::string direct = dir + "/kvx-direct-" + std::to_string(::getpid());
    const std::string held = dir + "/kvx-held-" + std::to_string(::getpid());
    for (int techCode : {kKvxTechNative, kKvxTechBigEndian}) {
        for (unsigned seed = 1; seed <= 6; ++seed) {
            const RandomRun a = WriteRandomForm(direct, techCode, seed, kDirect);
            // An unreadable file gives no bytes, and two empty results would compare equal; this
            // makes sure there is something to compare.
            ASSERT_GT(a.file.size(), 1000u);
            for (RandomHolding holding : {kHeld, kLent}) {
                const RandomRun b = WriteRandomForm(held, techCode, seed, holding);
                EXPECT_EQ(a.answers, b.answers) << techCode << " " << seed << " " << holding;
                // Compared inside EXPECT_TRUE, so a failure prints the code, seed and holding and
                // not two long lists of bytes.
                EXPECT_TRUE(a.file == b.file) << techCode << " " << seed << " " << holding;
            }
        }
    }
    std::remove(direct.c_str());
    std::remove(held.c_str());
}

TEST(KvxContainer, StreamsWhoseChunksTheMmioCallsMakeAreNotHeld) {
    // The mmio chunk calls move the stream without the output stream seeing it: asked to hold
    // one, it writes straight through, and the bytes stay those of a direct write.
    for (bool hold : {false, true}) {
        // Runs the same steps with and without Hold and expects the same bytes both times.
        ByteStream s;
        int unused = 0;
        ASSERT_EQ(StreamOpen(&unused, kStreamMmio | kStreamMemory, 0, &s), 1);
        KvxOutputStream out(&s, 0);
        // Asked for before the form is created, so that the request covers every write that
        // follows.
        if (hold) out.Hold();
        ASSERT_TRUE(out.usesMmioChunks());
        ASSERT_EQ(out.CreateForm(), 0);
        ASSERT_EQ(out.CreateChunk(kKvxChunkExtent), 0);
        ASSERT_EQ(out.Write("abc", 3), 0);
        // Written through: the stream itself stands past the bytes.
        EXPECT_EQ(s.seek(s.handle, 1, 0), 12 + 8 + 3);
        ASSERT_EQ(out.Ascend(), 0);
        ASSERT_EQ(out.Ascend(), 0);
        // Closing the odd chunk added its pad, which moves the end from 23 to 24.
        EXPECT_EQ(out.Tell(), 12 + 8 + 4);
        StreamClose(&s);
        // The stream made its own memory block, which outlives StreamClose; the test locks it here
        // and has to free it.
        const auto* data = static_cast<const uint8_t*>(GlobalLock(s.memory));
        // Takes a copy of the 24 bytes (12 + 8 + 4), so the block can be unlocked and freed before
        // they are compared.
        const std::vector<uint8_t> bytes(data, data + 24);
        GlobalUnlock(s.memory);
        GlobalFree(s.memory);
        EXPECT_EQ(std::memcmp(bytes.data() + 12,
                              "xtnt\x03\x00\x00\x00"
                              "abc\x00",
                              12),
                  0)
            << hold;
    }
}
