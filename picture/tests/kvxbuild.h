// A test-side builder of KVX pictures: pages and procedures given as instruction records,
// written through the record layouts and the table writers as the writer device lays them out.
// Instructions that name other positions (groups, jumps, lens sources) get them through a fix-up
// called once the positions of every instruction are known. Used by the tests and the fuzz
// target's seeds; a build that fails gives no bytes.
#pragma once

#include "kvx16.h"
#include "kvx16records.h"
#include "kvximage.h"
#include "kvxrecords.h"
#include "kvxtables.h"

#include "clrmain.h"
#include "win32/win32.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <vector>

#define KVX_BUILD_CHECK(expr)                                                                                \
    if (!(expr)) return false

struct KvxBuildSection {
    std::vector<KvxInstructionRecord> records;
    // Bytes written before the instruction of that index (pads and junk).
    std::vector<std::pair<size_t, std::vector<uint8_t>>> raw;
    // Called with the positions of every instruction (and of the end) to patch offsets.
    std::function<void(std::vector<KvxInstructionRecord>&, const std::vector<int32_t>&)> fix;
    // Instead of `records` (large sections): `count` records made one at a time; the reference
    // `make` answers stays valid until its next call.
    size_t count = 0;
    std::function<const KvxInstructionRecord&(size_t)> make;
    std::vector<KvxUseRecord> uses; // the owner's reference list
    int kind = kKvxRefContainer;    // procedures: 11, 12 or 4; 13 for a lens
    KvxLensProcedureLayout lens{};  // lens chunks only
    std::vector<int32_t> positions; // filled when written
    int32_t offset = 0;             // of the chunk
};

class KvxPictureBuilder {
  public:
    explicit KvxPictureBuilder(int techCode = kKvxTechNative, bool coords16 = false)
        : techCode_(techCode), coords16_(coords16) {}
    KvxRefTables tables{false, false};
    std::vector<KvxBuildSection> pages;
    std::vector<KvxBuildSection> procedures; // ids 1.. in order
    std::vector<KvxStoredImage> images;      // ids 1.. in order
    std::vector<KvxStoredImage> bitmaps;     // of monochrome bitmap fills, ids 1.. in order
    WorldRect box{0, 1000, 1000, 0};
    bool extent = false;
    WorldRect extentBox{};
    int32_t instructions = 0;
    // The memory file grows by whole steps, each copying what was written: large pictures set
    // a step as large as they are.
    DWORD memoryStep = 1 << 16;

    int Colour(int r, int g, int b) {
        ColorRecord c;
        ClrMakeRgb(&c, r, g, b);
        return tables.colours.FindOrAdd(c);
    }

    std::vector<uint8_t> Build() {
        MMIOINFO info{};
        info.fccIOProc = FOURCC_MEM;
        info.adwInfo[0] = memoryStep;
        HMMIO h = mmioOpenA(nullptr, &info, MMIO_CREATE | MMIO_READWRITE);
        ByteStream s;
        if (!h || StreamOpen(h, kStreamMmio | kStreamMmioHandle, 0, &s) != 1) {
            if (h) mmioClose(h, 0);
            return {};
        }
        KvxOutputStream out(&s, techCode_);
        bool ok = out.CreateForm() == 0 && Write(out) && out.Ascend() == 0;
        int32_t length = out.Tell();
        std::vector<uint8_t> bytes(ok ? static_cast<size_t>(length) : 0);
        ok = ok && mmioSeek(h, 0, SEEK_SET) == 0 &&
             mmioRead(h, reinterpret_cast<HPSTR>(bytes.data()), length) == length;
        StreamClose(&s);
        mmioClose(h, 0);
        if (!ok) bytes.clear();
        return bytes;
    }

  private:
    bool Write(KvxOutputStream& out) {
        int32_t field = 0;
        KVX_BUILD_CHECK(KvxWriteHeader(&out, {techCode_, coords16_ ? 2 : 4, 0}, &field, nullptr) == 0);
        const KvxRecordForm form = coords16_ ? Kvx16Form() : KvxRecordForm{};
        for (size_t i = 0; i < procedures.size(); ++i) {
            int id = tables.procedures.FindOrAdd(procedures[i].kind, static_cast<uint32_t>(i + 1), 0, 0);
            KVX_BUILD_CHECK(id == static_cast<int>(i + 1));
        }
        for (size_t i = 0; i < pages.size(); ++i) {
            KvxBuildSection& page = pages[i];
            KVX_BUILD_CHECK(WriteSection(&out, kKvxChunkPage, &page));
            tables.pages.AddPageAt(-1, page.offset);
            if (!page.uses.empty()) {
                int32_t at = KvxWriteUseList(&out, page.uses);
                tables.SetListOffset(kKvxRefPages, 0, static_cast<int>(i + 1), at);
            }
        }
        for (size_t i = 0; i < procedures.size(); ++i) {
            KvxBuildSection& p = procedures[i];
            int id = static_cast<int>(i + 1);
            if (p.kind == kKvxRefLens) {
                p.offset = out.Tell();
                KVX_BUILD_CHECK(out.CreateChunk(kKvxChunkLens) == 0);
                KvxLayoutWriter w(out.bigEndian());
                w.Clear();
                KvxWriteLensProcedure(&w, p.lens);
                KVX_BUILD_CHECK(out.Write(w.bytes().data(), w.size()) == 0);
                KVX_BUILD_CHECK(out.Ascend() == 0);
            } else {
                KVX_BUILD_CHECK(WriteSection(&out, kKvxChunkProcedure, &p));
            }
            tables.procedures.SetOffset(id, p.offset);
            if (!p.uses.empty()) tables.procedures.SetListOffset(id, KvxWriteUseList(&out, p.uses));
        }
        for (size_t i = 0; i < images.size(); ++i) {
            int id = static_cast<int>(i + 1);
            int32_t at = 0;
            KVX_BUILD_CHECK(KvxWriteImageList(&out, images[i], &at, coords16_) == 0);
            KVX_BUILD_CHECK(tables.images.SetOffset(id, at) == 0);
            // The table's kinds are the bitmap-file kinds plus one; 0 a stream's bytes.
            KVX_BUILD_CHECK(tables.images.SetKind(id, images[i].info.kind ? images[i].info.kind + 1 : 0) ==
                            0);
        }
        for (size_t i = 0; i < bitmaps.size(); ++i) {
            int32_t at = 0;
            KVX_BUILD_CHECK(KvxWriteImageList(&out, bitmaps[i], &at, coords16_) == 0);
            KVX_BUILD_CHECK(tables.bitmaps.Place(static_cast<int>(i + 1), at) == 0);
        }
        KVX_BUILD_CHECK(KvxWriteResourceChunks(&out, &tables, form) == 0);
        int32_t extentAt = 0;
        if (extent) KVX_BUILD_CHECK(KvxWriteExtent(&out, extentBox, &extentAt) == 0);
        int32_t master = KvxWriteTablesIndex(&out, &tables, 0, extentAt, form);
        KVX_BUILD_CHECK(master > 0);
        KvxHeaderPatch patch{field, master, box, -1, -1, instructions};
        if (coords16_) Kvx16FromBox(box, &patch.box);
        return KvxPatchHeader(&out, patch) == 0;
    }

    bool WriteSection(KvxOutputStream* out, int chunk, KvxBuildSection* s) {
        s->offset = out->Tell();
        KVX_BUILD_CHECK(out->CreateChunk(chunk) == 0);
        int32_t start = out->Tell();
        // Two passes when there are fix-ups: positions first, then the records with them.
        const size_t n = s->make ? s->count : s->records.size();
        std::vector<uint8_t> bytes;
        for (int pass = 0; pass < (s->fix ? 2 : 1); ++pass) {
            if (pass == 1) s->fix(s->records, s->positions);
            KVX_BUILD_CHECK(out->Seek(start) == 0);
            s->positions.clear();
            s->positions.reserve(n + 1);
            for (size_t i = 0; i < n; ++i) {
                for (auto& [at, raw] : s->raw)
                    if (at == i) KVX_BUILD_CHECK(out->Write(raw.data(), raw.size()) == 0);
                s->positions.push_back(out->Tell());
                const KvxInstructionRecord& record = s->make ? s->make(i) : s->records[i];
                KVX_BUILD_CHECK((coords16_ ? Kvx16EncodeInstruction(record, out->bigEndian(), &bytes)
                                           : KvxEncodeInstruction(record, out->bigEndian(), &bytes)) == 0);
                KVX_BUILD_CHECK(out->Write(bytes.data(), bytes.size()) == 0);
            }
            s->positions.push_back(out->Tell());
        }
        return out->Ascend() == 0;
    }

    int techCode_;
    bool coords16_; // records, index chunks and image lists in the 16-bit form
};

// Records of the tests.
inline KvxInstructionRecord Rec(int code) {
    return {static_cast<int16_t>(code), std::monostate{}};
}
inline KvxInstructionRecord Rec(int code, KvxInstructionBody body) {
    return {static_cast<int16_t>(code), std::move(body)};
}

inline KvxInstructionRecord PageRecord(int id, WorldRect box, int32_t flags = 0) {
    KvxBeginPageLayout p{};
    p.page = static_cast<int16_t>(id);
    p.flags = flags;
    p.box = box;
    TransfoIdentity(&p.transform);
    return Rec(kKvxBeginPage, p);
}

inline KvxStyleLayout FillStyle(int colour) {
    KvxStyleLayout s{};
    s.flags = kKvxStyleFill;
    s.fill.kind = kFillUniform;
    s.fill.colour = static_cast<int16_t>(colour);
    return s;
}

inline KvxInstructionRecord Box(KvxStyleLayout style, WorldRect r) {
    KvxRectangleLayout l{};
    l.style = style;
    l.centre = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    l.width = r.right - r.left;
    l.height = r.top - r.bottom;
    l.bounds = r;
    return Rec(kKvxRectangle, l);
}

inline KvxInstructionRecord Curve(KvxStyleLayout style, std::vector<KvxPoint> points) {
    KvxPolyCurveLayout l{};
    l.style = style;
    l.path.points = points;
    l.path.types.assign(points.size(), 1);
    if (!l.path.types.empty()) l.path.types[0] = 0;
    WorldRect b{points[0].x, points[0].y, points[0].x, points[0].y};
    for (const KvxPoint& p : points) {
        b.left = std::min(b.left, p.x);
        b.right = std::max(b.right, p.x);
        b.top = std::max(b.top, p.y);
        b.bottom = std::min(b.bottom, p.y);
    }
    l.bounds = b;
    return Rec(kKvxPolyCurve, l);
}

// An image (3 x 2 unless told) as its 'RI' file: RGB pixels (pixel i of the colour i * 40,
// i * 40 + 1, i * 40 + 2), or a 1-bit mask with its left column set; empty when it cannot be
// made.
inline std::vector<uint8_t> TestImageFile(bool mask, int width = 3, int height = 2) {
    RasterImage* image = RasterImageCreate(mask ? RIMG_BITS1 : RIMG_RGB24, width, height, 72, 72);
    if (!image) return {};
    std::memset(image->pixels, 0, image->pixelBytes);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* row = image->pixels + y * image->stride;
            if (mask) {
                if (x == 0) row[0] |= 0x80;
            } else {
                for (int k = 0; k < 3; ++k)
                    row[3 * x + k] = static_cast<uint8_t>((y * width + x) * 40 + k);
            }
        }
    std::vector<uint8_t> file;
    if (KvxEncodeRasterImage(image, &file)) file.clear();
    RasterImageFree(image);
    return file;
}

// The "imag" list of a named image of that file with its mask.
inline KvxStoredImage TestNamedImage(int width = 3, int height = 2) {
    KvxStoredImage named{};
    named.data = TestImageFile(false, width, height);
    named.info = {kBitmapFileRi, 1, static_cast<int32_t>(named.data.size()), 0};
    named.hasMask = true;
    named.mask = TestImageFile(true, width, height);
    named.maskInfo = {kBitmapFileRi, 1, static_cast<int32_t>(named.mask.size()), 0};
    return named;
}

// A 'BM' file: the header fields given, the colour table (blue, green, red each) and the rows as
// they are (bottom row first, each padded to 4 bytes by the caller).
inline std::vector<uint8_t> TestBmFile(int bits, int width, int height,
                                       const std::vector<std::array<uint8_t, 3>>& colours,
                                       const std::vector<uint8_t>& rows, uint32_t used = 0,
                                       uint32_t compression = 0) {
    std::vector<uint8_t> file;
    auto put = [&](uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            file.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    const uint32_t bitsAt = 54 + 4 * static_cast<uint32_t>(colours.size());
    file = {'B', 'M'};
    put(bitsAt + static_cast<uint32_t>(rows.size()), 4);
    put(0, 4);
    put(bitsAt, 4);
    put(40, 4);
    put(static_cast<uint32_t>(width), 4);
    put(static_cast<uint32_t>(height), 4);
    put(1, 2);
    put(static_cast<uint32_t>(bits), 2);
    put(compression, 4);
    put(static_cast<uint32_t>(rows.size()), 4);
    put(2835, 4); // 72 dots per inch
    put(2835, 4);
    put(used, 4);
    put(0, 4);
    for (const auto& c : colours) {
        file.insert(file.end(), c.begin(), c.end());
        file.push_back(0);
    }
    file.insert(file.end(), rows.begin(), rows.end());
    return file;
}

// The "imag" list of a 16-bit file holding a bitmap file of that kind as it stands.
inline KvxStoredImage TestStoredFile(int kind, std::vector<uint8_t> file) {
    KvxStoredImage stored{};
    stored.data = std::move(file);
    const int32_t n = static_cast<int32_t>(stored.data.size());
    stored.info = {static_cast<int16_t>(kind), 0, n, n};
    return stored;
}

inline KvxInstructionRecord DrawImageRecord(int image, int source, WorldRect box) {
    KvxDrawImageLayout d{};
    d.image = static_cast<int16_t>(image);
    d.source = static_cast<int16_t>(source);
    d.imageKind = 3;
    d.bounds = box;
    d.imageRect = box;
    TransfoIdentity(&d.placement);
    return Rec(kKvxDrawImage, d);
}
