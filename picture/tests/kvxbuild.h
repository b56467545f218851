// A test-side builder of KVX pictures: pages and procedures given as instruction records,
// written through the record layouts and the table writers as the writer device lays them out.
// Instructions that name other positions (groups, jumps, lens sources) get them through a fix-up
// called once the positions of every instruction are known. Used by the tests and the fuzz
// target's seeds; a build that fails gives no bytes.
#pragma once

#include "kvxrecords.h"
#include "kvxtables.h"

#include "clrmain.h"
#include "win32/win32.h"

#include <algorithm>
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
    std::vector<KvxUseRecord> uses; // the owner's reference list
    int kind = kKvxRefContainer;    // procedures: 11, 12 or 4; 13 for a lens
    KvxLensProcedureLayout lens{};  // lens chunks only
    std::vector<int32_t> positions; // filled when written
    int32_t offset = 0;             // of the chunk
};

class KvxPictureBuilder {
  public:
    explicit KvxPictureBuilder(int techCode = kKvxTechNative) : techCode_(techCode) {}
    KvxRefTables tables{false, false};
    std::vector<KvxBuildSection> pages;
    std::vector<KvxBuildSection> procedures; // ids 1.. in order
    WorldRect box{0, 1000, 1000, 0};
    bool extent = false;
    WorldRect extentBox{};
    int32_t instructions = 0;

    int Colour(int r, int g, int b) {
        ColorRecord c;
        ClrMakeRgb(&c, r, g, b);
        return tables.colours.FindOrAdd(c);
    }

    std::vector<uint8_t> Build() {
        ByteStream s;
        int unused = 0;
        if (StreamOpen(&unused, kStreamMmio | kStreamMemory, 0, &s) != 1) return {};
        KvxOutputStream out(&s, techCode_);
        bool ok = out.CreateForm() == 0 && Write(out) && out.Ascend() == 0;
        int32_t length = out.Tell();
        StreamClose(&s);
        std::vector<uint8_t> bytes;
        const uint8_t* data = static_cast<const uint8_t*>(GlobalLock(s.memory));
        if (ok && data) bytes.assign(data, data + length);
        GlobalUnlock(s.memory);
        GlobalFree(s.memory);
        return bytes;
    }

  private:
    bool Write(KvxOutputStream& out) {
        int32_t field = 0;
        KVX_BUILD_CHECK(KvxWriteHeader(&out, {techCode_, 4, 0}, &field, nullptr) == 0);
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
        KVX_BUILD_CHECK(KvxWriteResourceChunks(&out, &tables) == 0);
        int32_t extentAt = 0;
        if (extent) KVX_BUILD_CHECK(KvxWriteExtent(&out, extentBox, &extentAt) == 0);
        int32_t master = KvxWriteTablesIndex(&out, &tables, 0, extentAt);
        KVX_BUILD_CHECK(master > 0);
        KvxHeaderPatch patch{field, master, box, -1, -1, instructions};
        return KvxPatchHeader(&out, patch) == 0;
    }

    bool WriteSection(KvxOutputStream* out, int chunk, KvxBuildSection* s) {
        s->offset = out->Tell();
        KVX_BUILD_CHECK(out->CreateChunk(chunk) == 0);
        int32_t start = out->Tell();
        // Two passes: positions first, then the records with their fix-ups.
        for (int pass = 0; pass < 2; ++pass) {
            if (pass == 1 && s->fix) s->fix(s->records, s->positions);
            KVX_BUILD_CHECK(out->Seek(start) == 0);
            s->positions.clear();
            for (size_t i = 0; i < s->records.size(); ++i) {
                for (auto& [at, bytes] : s->raw)
                    if (at == i) KVX_BUILD_CHECK(out->Write(bytes.data(), bytes.size()) == 0);
                s->positions.push_back(out->Tell());
                std::vector<uint8_t> bytes;
                KVX_BUILD_CHECK(KvxEncodeInstruction(s->records[i], out->bigEndian(), &bytes) == 0);
                KVX_BUILD_CHECK(out->Write(bytes.data(), bytes.size()) == 0);
            }
            s->positions.push_back(out->Tell());
        }
        return out->Ascend() == 0;
    }

    int techCode_;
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
