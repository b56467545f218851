// KVX picture files: the form, the header chunk, the colour profile, the extent and the index
// tables. Whatever header is accepted, a header written with its values reads back the same.
#include "fuzz_support.h"

#include "kvxfile.h"
#include "kvximage.h"
#include "kvxrefs.h"
#include "kvxtables.h"
#include "win32/win32.h"

#include "clrmain.h"
#include "udxfill.h"

#include <cstdlib>
#include <cstring>

namespace {

// Index chunks of two pages, the second with two layers; answers the master index's offset.
int32_t WriteTables(KvxOutputStream* out) {
    // The chunks go out from the inside to the outside: each later index stores the offsets of
    // earlier ones, so the master index, which names them all, can only be written last.
    KvxPageTable pages;
    pages.AddPageAt(-1, 20);
    pages.AddPageAt(-1, 30);
    pages.AddLayer(2, "Guides", 40);
    pages.AddLayer(2, "", 50);
    // A slot left at zero means that the kind has no chunk, and ReadTables passes over it.
    int32_t entries[24] = {};
    int32_t layers = KvxWriteLayerIndex(out, pages, 2);
    // The page index written below takes its layer offset from the table, so the offset has to be
    // set here first.
    pages.SetLayerIndexOffsetOnce(2, layers);
    // One entry a page: the first page has no layers and gets -1, the value ReadTables takes as
    // none.
    entries[kKvxRefLayerIndexes] = KvxWriteTableIndex(out, kKvxRefLayerIndexes, {-1, layers});
    // Page 1's use list is written before the page index for the same reason: its offset travels
    // in the page's entry.
    pages.Page(1)->listOffset = KvxWriteUseList(out, {{1, 0, 64}, {2, 11, 1}});
    entries[kKvxRefPages] = KvxWritePageIndex(out, pages);
    entries[kKvxRefFonts] = KvxWriteTableIndex(out, kKvxRefFonts, {90, 100});
    KvxProcedureTable procedures;
    procedures.FindOrAdd(kKvxRefContainer, 1, 0, 0);
    procedures.SetOffset(1, 60);
    entries[kKvxRefProcedures] = KvxWriteProcedureIndex(out, procedures);
    entries[kKvxRefImages] = KvxWriteImageIndex(out, {{70, 9}});
    return KvxWriteMasterIndex(out, entries);
}

// A form written through a memory stream: the header, the profile, an optional extent and
// optional index chunks.
std::vector<uint8_t> WriteHeaderFile(const KvxHeaderLayout& layout, const KvxHeaderPatch& values,
                                     const WorldRect* extent, int32_t (*tables)(KvxOutputStream*) = nullptr) {
    ByteStream s;
    int unused = 0;
    // A failure in this helper aborts, since no input bytes are being read here that could excuse
    // it.
    if (StreamOpen(&unused, kStreamMmio | kStreamMemory, 0, &s) != 1) std::abort();
    KvxOutputStream out(&s, layout.techCode);
    int32_t field = -1;
    // The caller's values stay as they are; the copy takes the field position and, with index
    // chunks, the real master offset.
    KvxHeaderPatch patch = values;
    bool ok = out.CreateForm() == 0 && KvxWriteHeader(&out, layout, &field, nullptr) == 0 &&
              (!extent || KvxWriteExtent(&out, *extent, nullptr) == 0);
    // KvxWriteHeader reports where the fields to patch lie, so this is known only once the header
    // is out.
    patch.fieldPosition = field;
    // The offset answered here replaces the caller's master index; without a writer of tables the
    // caller's value goes into the file unchanged.
    if (tables) patch.masterIndex = tables(&out);
    // The header is patched while the form is still open. The position after leaving the form is
    // taken as the file's length, so it is asked before the stream closes.
    ok = ok && KvxPatchHeader(&out, patch) == 0 && out.Ascend() == 0;
    int32_t length = out.Tell();
    StreamClose(&s);
    if (!ok) std::abort();
    // The memory block outlives the closed stream and belongs to this function, which copies the
    // written length out of it and then frees it.
    const uint8_t* data = static_cast<const uint8_t*>(GlobalLock(s.memory));
    std::vector<uint8_t> bytes(data, data + length);
    GlobalUnlock(s.memory);
    GlobalFree(s.memory);
    return bytes;
}

// Reads the index chunks the master index names, as the player does at open.
void ReadTables(KvxInputStream* in, int32_t masterAt, int32_t thumbnailAt) {
    int32_t entries[24];
    // Without a master index no offset is known, so the thumbnail and the second pass below are
    // left out too.
    if (KvxReadMasterIndex(in, masterAt, entries)) return;
    KvxPageTable pages;
    if (entries[kKvxRefPages] && KvxReadPageIndex(in, entries[kKvxRefPages], &pages) == 0) {
        // Page ids start at 1, and a page without a layer index or a use list holds -1 in its
        // place.
        for (int id = pages.Count(); id >= 1; --id) {
            if (pages.GetLayerIndexOffset(id) != -1)
                KvxReadLayerIndex(in, pages.GetLayerIndexOffset(id), &pages, id);
            std::vector<KvxUseRecord> uses;
            if (pages.Page(id)->listOffset != -1) KvxReadUseList(in, pages.Page(id)->listOffset, &uses);
        }
    }
    // What these reads return is dropped: they are there to run the readers on any offset, and the
    // depth check below covers them all.
    for (int16_t kind : {kKvxRefLayerIndexes, kKvxRefBitmaps, kKvxRefArrows, kKvxRefFonts}) {
        std::vector<int32_t> offsets;
        if (entries[kind]) KvxReadTableIndex(in, entries[kind], kind, &offsets);
    }
    std::vector<int32_t> offsets, lists;
    if (entries[kKvxRefProcedures]) KvxReadProcedureIndex(in, entries[kKvxRefProcedures], &offsets, &lists);
    std::vector<KvxImageIndexEntry> images;
    if (entries[kKvxRefImages]) KvxReadImageIndex(in, entries[kKvxRefImages], &images);
    if (in->depth() != 0) std::abort(); // a failed read leaves nothing entered

    // The index as the player reads it at open, and what records name later.
    KvxRefTables tables(true, false);
    int32_t master[24];
    // The result is not looked at, so the loops below work on whatever entries the tables hold,
    // also after a read that failed halfway.
    KvxReadIndex(in, masterAt, &tables, master);
    if (in->depth() != 0) std::abort();
    // The count comes from the input; stopping at eight keeps the time for one input bounded, here
    // and in the next two loops.
    for (int id = 1; id <= tables.arrows.Count() && id <= 8; ++id)
        KvxLoadArrowhead(in, &tables, id);
    for (int id = 1; id <= tables.fonts.Count() && id <= 8; ++id) {
        KvxFontLayout font;
        KvxReadFontRecord(in, tables, id, &font);
    }
    // One id runs through the images and then the bitmaps: with 3 images and 2 bitmaps, ids 4 and
    // 5 are bitmaps 1 and 2. With eight images or more, no bitmap is reached.
    for (int id = 1; id <= tables.images.Count() + tables.bitmaps.Count() && id <= 8; ++id) {
        int32_t at = id <= tables.images.Count() ? tables.images.GetOffset(id)
                                                 : tables.bitmaps.GetOffset(id - tables.images.Count());
        KvxStoredImage stored;
        RasterImage* image = nullptr;
        if (KvxReadImageList(in, at, &stored)) continue;
        if (stored.info.kind == kBitmapFileRi &&
            KvxDecodeRasterImage(stored.data.data(), stored.data.size(), &image) == 0)
            RasterImageFree(image);
        // Bitmaps and the images of 16-bit files as the images they draw.
        NamedImage* named = nullptr;
        if (stored.info.kind == kBitmapFileBm &&
            KvxLoadBmpImage(stored.data.data(), stored.data.size(), &named) == 0)
            NamedImageRelease(named);
    }
    std::vector<uint8_t> dib;
    // Both 0 and the -1 of the seeds mean that there is no thumbnail.
    if (thumbnailAt > 0) KvxReadThumbnail(in, thumbnailAt, &dib);
    if (in->depth() != 0) std::abort();
}

// Resource chunks, arrowheads and the index of a picture whose outlines use arrowheads.
int32_t WriteResources(KvxOutputStream* out) {
    KvxRefTables t(false, false);
    KvxArrowheadLayout arrow{{{{0, 0}, {-100, 50}, {-100, -50}}, {0, 1, 1}}, 1000};
    // The outline put into the table below carries this handle, so the block is freed only after
    // the last chunk and the index are written.
    MemHandle block = KvxArrowheadToBlock(arrow);
    UdxOutline o{};
    o.flags = kOutlineSolid | kOutlineDashed;
    o.width = 2540;
    o.matrix = {1, 0, 0, 0, 1, 0};
    ClrMakeRgb(&o.colour, 1, 2, 3);
    o.dashCount = 2;
    o.dashes[0] = 3;
    o.dashes[1] = 1;
    o.startArrow = block;
    t.outlines.FindOrAdd(o);
    for (int i = 0; i < 3; ++i) {
        ColorRecord c;
        ClrMakeRgb(&c, i, i, i);
        t.colours.FindOrAdd(c);
    }
    t.pages.AddPageAt(-1, 20);
    // Only the first eight bytes of a bitmap header: its size, 40, and a width of 1,
    // little-endian.
    std::vector<uint8_t> dib = {40, 0, 0, 0, 1, 0, 0, 0};
    int32_t thumbnail = -1;
    RasterImage* image = RasterImageCreate(RIMG_GREY8, 3, 2, 0, 0);
    KvxStoredImage stored{};
    bool ok = image && KvxEncodeRasterImage(image, &stored.data) == 0;
    RasterImageFree(image);
    // Both sizes are those of the encoded file, so this has to follow the encoding.
    stored.info = {kBitmapFileRi, 1, static_cast<int32_t>(stored.data.size()),
                   static_cast<int32_t>(stored.data.size())};
    // A 1-bit bitmap of 4 x 2 pixels, white then black.
    std::vector<uint8_t> bitmap(40 + 8 + 8, 0);
    // The 56 bytes are a header of 40, two palette entries of 4 and two rows of 4, as 4 bits a row
    // are padded to 32. The bytes not given here stay zero.
    const uint8_t head[] = {40, 0, 0, 0, 4, 0, 0, 0, 2, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 8};
    std::memcpy(bitmap.data(), head, sizeof head);
    // Entry 0 becomes white with its fourth byte zero; entry 1 stays black.
    std::memset(bitmap.data() + 40, 255, 3);
    // 0xA0 is 1010, so black, white, black, white; the other row, 0x50, is the reverse.
    bitmap[48] = 0xA0;
    bitmap[52] = 0x50;
    KvxStoredImage bm{};
    ok = ok && KvxEncodeDibFile(bitmap.data(), bitmap.size(), &bm.data) == 0;
    bm.info = {kBitmapFileBm, 0, static_cast<int32_t>(bm.data.size()), static_cast<int32_t>(bm.data.size())};
    int32_t imageAt = -1, bmAt = -1;
    // Each image list is written before its offset goes into the table, and the chain stops at the
    // first failure, which leaves the answer at -1.
    ok = ok && KvxWriteThumbnail(out, dib, &thumbnail) == 0 &&
         KvxWriteImageList(out, stored, &imageAt) == 0 && t.images.SetOffset(1, imageAt) == 0 &&
         t.images.SetKind(1, kKvxImageRi) == 0 && KvxWriteImageList(out, bm, &bmAt) == 0 &&
         t.images.SetOffset(2, bmAt) == 0 && t.images.SetKind(2, kBitmapFileBm + 1) == 0 &&
         KvxWriteArrowChunk(out, &t) == 0 && KvxWriteResourceChunks(out, &t) == 0;
    int32_t master = ok ? KvxWriteTablesIndex(out, &t, 0, 0) : -1;
    MemFree(block);
    return master;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::BeginInput();
    std::vector<uint8_t> form;
    if (KvxInputStream::LoadBytes(data, size, &form)) return 0;
    KvxInputStream in(std::move(form));
    KvxHeaderInfo h;
    if (KvxReadHeader(&in, &h)) return 0;
    ColorProfileRecord profile;
    WorldRect extent;
    // The profile may be missing: only when it reads does the extent start after it, otherwise the
    // extent is tried at the same place, right behind the header.
    int32_t next = in.Tell();
    if (KvxReadColorProfile(&in, next, &profile) == 0) next = in.Tell();
    if (in.depth() != 0) std::abort(); // a failed read leaves nothing entered
    KvxReadExtent(&in, next, &extent);
    if (in.depth() != 0) std::abort();

    ReadTables(&in, h.masterIndex, h.thumbnail);

    KvxHeaderPatch values{};
    values.masterIndex = h.masterIndex;
    values.info = h.info;
    values.thumbnail = h.thumbnail;
    values.instructions = h.instructions;
    // No tables are passed, so the master index from the input is written as it is.
    // WriteHeaderFile aborts when a write fails, so an accepted header that cannot be written
    // counts as a failure.
    std::vector<uint8_t> again =
        WriteHeaderFile({h.texts.techCode, h.texts.coordSize, h.headerWord}, values, nullptr);
    std::vector<uint8_t> againForm;
    KvxHeaderInfo back;
    // From here on the bytes are the writer's own, so a refusal aborts where the same refusal of
    // the input just returned.
    if (KvxInputStream::LoadBytes(again.data(), again.size(), &againForm)) std::abort();
    KvxInputStream reread(std::move(againForm));
    if (KvxReadHeader(&reread, &back)) std::abort();
    if (back.masterIndex != h.masterIndex || back.info != h.info || back.thumbnail != h.thumbnail ||
        back.instructions != h.instructions || back.headerWord != h.headerWord ||
        back.texts.techCode != h.texts.techCode || back.coords16 != h.coords16)
        std::abort();
    return 0;
}

void FuzzSeeds() {
    KvxHeaderPatch values{};
    // An offset with no index behind it, kept in the first three seeds; the seeds with tables have
    // it replaced by the real one.
    values.masterIndex = 400;
    values.box = {-10, 20, 30, -40};
    values.info = -1;
    values.thumbnail = -1;
    values.instructions = 12;
    WorldRect extent = {1, 2, 3, 4};
    fuzz::Seed("riff32", WriteHeaderFile({2, 4, 0}, values, &extent));
    fuzz::Seed("rifx32", WriteHeaderFile({4, 4, 7}, values, &extent));
    fuzz::Seed("riff16", WriteHeaderFile({0, 2, 0}, values, nullptr));
    for (int code : {2, 4}) {
        std::vector<uint8_t> file = WriteHeaderFile({code, 4, 0}, values, nullptr, WriteTables);
        fuzz::Seed(code == 2 ? "tables" : "tables-rifx", file);
        KvxHeaderPatch withThumbnail = values;
        // The sum is 280: 12 bytes of form head, then two chunks of 180 and 72 bytes with heads of
        // 8. It holds because no extent is asked for and WriteResources writes the thumbnail
        // before anything else.
        withThumbnail.thumbnail = 12 + 8 + 180 + 8 + 72; // right after the header and profile
        file = WriteHeaderFile({code, 4, 0}, withThumbnail, nullptr, WriteResources);
        fuzz::Seed(code == 2 ? "resources" : "resources-rifx", file);
    }
}
