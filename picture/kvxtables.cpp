/*
 * Keeps the numbered tables that a picture's instructions refer to, such as images, outlines,
 * colours, arrowheads and fonts, and moves them to and from the file. KvxRefTables routes a kind
 * and an id, counted from 1, to the table concerned. On writing, the resource and arrowhead chunks
 * record their offsets in the tables, and KvxWriteTablesIndex then gathers them, so it must run
 * after those chunks. On reading, KvxReadIndex fills the tables from the master index and loads
 * the resource chunks, while arrowheads and fonts are read later, one by one, through their
 * offsets.
 */
#include "kvxtables.h"

#include "psfill.h"

#include <cstring>

// ---- warnings

void KvxHeaderWarnings(KvxHeaderInfo* header, KvxWarnings* warnings) {
    if (header->osMismatch) warnings->Add("the OS name names another technology than the header's code");
    // This changes the header as well as warning: a position of 0 becomes -1, so code that tests
    // for -1 has to run after this call.
    if (header->thumbnail == 0) {
        warnings->Add("thumbnail position 0 taken as none");
        header->thumbnail = -1;
    }
    if (header->info == 0) {
        warnings->Add("descriptive texts position 0 taken as none");
        header->info = -1;
    }
}

void KvxRecordWarnings(int code, const KvxReadNotes& notes, KvxWarnings* warnings) {
    const char* name = KvxInstructionName(code);
    std::string what = name ? name : "instruction " + std::to_string(code);
    // Codes without a body of their own pass silently.
    if (notes.unknownCode) warnings->Add(what + ": unknown code passed over");
    // Skipped items are reported as one line with their number, not one line for each item.
    if (notes.skippedItems > 0)
        warnings->Add(what + ": " + std::to_string(notes.skippedItems) + " unknown items passed over");
    if (notes.outOfOrder) warnings->Add(what + ": items in another order than the writer's");
}

// ---- images

KvxImageTable::~KvxImageTable() {
    // The kind decides which handle is released. For streams, the reference the table took itself
    // goes first; without one, the table owns the stream it was handed and releases that instead.
    // One element never releases both.
    for (KvxImageRef& e : elements_) {
        if (e.kind == kKvxImageRi) {
            if (e.image) NamedImageRelease(e.image);
        } else if (e.referenced) {
            TempStreamRelease(e.referenced);
        } else if (e.stream) {
            TempStreamRelease(e.stream);
        }
    }
}

// With `make`, the table grows up to `id` and the gap is filled with blank elements of kind 0 and
// offset -1: asking for id 5 in a table of 2 adds 3, 4 and 5. Growing can move the elements, so
// pointers returned earlier must not be kept across such a call.
KvxImageRef* KvxImageTable::Element(int id, bool make) {
    if (id < 1 || id > kKvxMaxElements) return nullptr;
    if (id > Count()) {
        if (!make) return nullptr;
        elements_.resize(static_cast<size_t>(id), KvxImageRef{0, 0, 0, -1, nullptr, 0, 0, 0, 0});
    }
    return &elements_[static_cast<size_t>(id - 1)];
}

const KvxImageRef* KvxImageTable::Element(int id) const {
    return id >= 1 && id <= Count() ? &elements_[static_cast<size_t>(id - 1)] : nullptr;
}

// Returns the id of an element with the same stream and key, or adds one. The search runs from the
// newest element back. A match keeps the kind it was first stored with and takes no further
// reference; the result is -1 if nothing can be added.
int KvxImageTable::FindOrAddStream(TempStreamId stream, int kind, uint32_t key) {
    for (size_t i = elements_.size(); i-- > 0;) {
        KvxImageRef& e = elements_[i];
        if (e.kind != kKvxImageRi && e.stream == stream && e.key == key) {
            // The use count stops at 32767 instead of overflowing.
            if (e.uses < INT16_MAX) ++e.uses;
            return static_cast<int>(i) + 1;
        }
    }
    DWORD tag;
    // The limit and the tag are checked before the reference is taken, so a failure here leaves no
    // reference to give back.
    if (Count() >= kKvxMaxElements || !TempStreamGetTag(stream, &tag)) return -1;
    TempStreamId referenced = TempStreamAddRef(stream);
    elements_.push_back({key, kind, 1, -1, nullptr, tag, referenced, stream, 0});
    return Count();
}

// Works like FindOrAddStream for named images: a new element takes its own reference, a repeated
// one just raises the use count.
int KvxImageTable::FindOrAddImage(NamedImage* image, int kind, uint32_t key) {
    for (size_t i = elements_.size(); i-- > 0;) {
        KvxImageRef& e = elements_[i];
        if (e.kind == kKvxImageRi && e.image == image && e.key == key) {
            if (e.uses < INT16_MAX) ++e.uses;
            return static_cast<int>(i) + 1;
        }
    }
    if (!image || Count() >= kKvxMaxElements) return -1;
    elements_.push_back({key, kind, 1, -1, NamedImageAddRef(image), 0, 0, 0, 0});
    return Count();
}

// Makes the element if needed and leaves its kind alone. Without `addRefs_` no reference is taken,
// so the table's destructor releases the stream passed in; with it, the destructor releases the
// added reference and the caller keeps its own.
int KvxImageTable::SetStream(int id, TempStreamId stream, int loadOption) {
    KvxImageRef* e = Element(id, true);
    if (!e) return kUdxNoMemory;
    e->stream = stream;
    e->loadOption = loadOption;
    if (addRefs_ && stream) e->referenced = TempStreamAddRef(stream);
    return kUdxOk;
}

// Takes over the caller's reference, since none is added here. Setting the kind matters too: the
// destructor releases the image only for elements of this kind.
int KvxImageTable::SetImage(int id, NamedImage* image) {
    KvxImageRef* e = Element(id, true);
    if (!e) return kUdxNoMemory;
    // A different image held before is released first. Storing the same handle again must not
    // release it, because the element goes on using it.
    if (e->image && e->image != image) NamedImageRelease(e->image);
    e->image = image;
    e->kind = kKvxImageRi;
    return kUdxOk;
}

int KvxImageTable::GetStream(int id, TempStreamId* stream, int* kind) const {
    const KvxImageRef* e = Element(id);
    if (!e) return kKvxNoSuchElement;
    *stream = e->stream;
    if (kind) *kind = e->kind;
    return kUdxOk;
}

int KvxImageTable::GetImage(int id, NamedImage** image, int* kind) const {
    const KvxImageRef* e = Element(id);
    if (!e) return kKvxNoSuchElement;
    *image = e->image;
    if (kind) *kind = e->kind;
    return kUdxOk;
}

// Unlike SetOffset and the other setters, this does not make a missing element, so an id has to be
// given its offset, stream or image first.
int KvxImageTable::SetKind(int id, int kind) {
    KvxImageRef* e = Element(id, false);
    if (!e) return kKvxNoSuchElement;
    e->kind = kind;
    return kUdxOk;
}

// An unknown id gives 0, the same value as a blank element that was made to fill a gap.
int KvxImageTable::GetKind(int id) const {
    const KvxImageRef* e = Element(id);
    return e ? e->kind : 0;
}

// Makes the element if needed. An offset other than -1 also marks the element as written, which is
// what lets NextUnwritten move on.
int KvxImageTable::SetOffset(int id, int32_t offset) {
    KvxImageRef* e = Element(id, true);
    if (!e) return kUdxNoMemory;
    e->offset = offset;
    return kUdxOk;
}

int32_t KvxImageTable::GetOffset(int id) const {
    const KvxImageRef* e = Element(id);
    return e ? e->offset : -1;
}

// Finds the lowest id whose offset is still -1 and returns 1, or returns 0 and leaves the outputs
// untouched. No position is kept between calls: a caller that loops must set the offset of each
// element it gets, or it gets the same one again.
int KvxImageTable::NextUnwritten(int* id, TempStreamId* stream, NamedImage** image, int* kind) const {
    for (size_t i = 0; i < elements_.size(); ++i) {
        const KvxImageRef& e = elements_[i];
        if (e.offset != -1) continue;
        *id = static_cast<int>(i) + 1;
        *stream = e.stream;
        *image = e.image;
        *kind = e.kind;
        return 1;
    }
    return 0;
}

// ---- the set of tables

KvxRefTables::KvxRefTables(bool reading, bool addRefs)
    : images(addRefs), outlines(&screens, &colours, &arrows), reading_(reading) {}

// Procedures, containers and vector patterns share one table and so give the same count. A kind
// without a case here gives 0, which looks the same as an empty table.
int KvxRefTables::CountOf(int kind) const {
    switch (kind) {
    case kKvxRefPages:
        return pages.Count();
    case kKvxRefProcedures:
    case kKvxRefContainer:
    case kKvxRefVectorPattern:
        return procedures.Count();
    case kKvxRefBitmaps:
        return bitmaps.Count();
    case kKvxRefArrows:
        return arrows.Count();
    case kKvxRefFonts:
        return fonts.Count();
    case kKvxRefImages:
        return images.Count();
    case kKvxRefOutlines:
        return outlines.Count();
    case kKvxRefLineStyles:
        return outlines.lineStyles().Count();
    case kKvxRefArrowPairs:
        return outlines.arrowPairs().Count();
    case kKvxRefScreens:
        return screens.Count();
    case kKvxRefPens:
        return outlines.pens().Count();
    case kKvxRefDashes:
        return outlines.dashes().Count();
    case kKvxRefColours:
        return colours.Count();
    default:
        return 0;
    }
}

// Kinds stored as one counted chunk, such as outlines, pens and colours, have no offset for each
// id and give -1 here; their chunk positions are in `chunkOffsets`.
int32_t KvxRefTables::GetOffset(int kind, int id) const {
    switch (kind) {
    case kKvxRefPages:
        return pages.GetPageOffset(id);
    case kKvxRefProcedures:
    case kKvxRefContainer:
    case kKvxRefVectorPattern:
        return procedures.GetOffset(id);
    case kKvxRefBitmaps:
        return bitmaps.GetOffset(id);
    case kKvxRefArrows:
        return arrows.GetOffset(id);
    case kKvxRefFonts:
        return fonts.GetOffset(id);
    case kKvxRefImages:
        return images.GetOffset(id);
    // This kind reads a second value of the page entry rather than a position in a table of its
    // own.
    case kKvxRefPageWord: {
        const KvxPageRef* page = pages.Page(id);
        return page ? page->fourthWord : -1;
    }
    default:
        return -1;
    }
}

int KvxRefTables::SetOffset(int kind, int id, int32_t value) {
    switch (kind) {
    case kKvxRefPages:
        // AddPageAt returns the id it used, so anything but the id asked for counts as a failure.
        return pages.AddPageAt(id, value) == id ? kUdxOk : kKvxNoSuchElement;
    case kKvxRefProcedures:
    case kKvxRefContainer:
    case kKvxRefVectorPattern:
        return procedures.SetOffset(id, value);
    case kKvxRefBitmaps:
        return bitmaps.SetOffset(id, value);
    case kKvxRefArrows:
        return arrows.SetOffset(id, value);
    case kKvxRefFonts:
        return fonts.SetOffset(id, value);
    case kKvxRefImages:
        // The range is checked here because KvxImageTable::SetOffset would otherwise grow the
        // table for an unknown id instead of refusing it.
        return id >= 1 && id <= images.Count() ? images.SetOffset(id, value) : kKvxNoSuchElement;
    case kKvxRefPageWord: {
        KvxPageRef* page = pages.Page(id);
        if (!page) return kKvxNoSuchElement;
        page->fourthWord = value;
        return kUdxOk;
    }
    case kKvxRefOutlines:
    case kKvxRefScreens:
    case kKvxRefPens:
    case kKvxRefDashes:
    case kKvxRefColours:
    case kKvxRefLineStyles:
    case kKvxRefArrowPairs:
        // The id plays no part: these kinds have one offset for the whole chunk, and a later call
        // replaces it.
        chunkOffsets[kind] = value;
        return kUdxOk;
    default:
        return kKvxNoSuchElement;
    }
}

// Returns the list itself for changing in place, or null if the kind has no list or the page or
// layer is not found. `pageId` matters for layers alone, as a layer id counts within its page.
std::vector<KvxUseRecord>* KvxRefTables::Uses(int kind, int pageId, int id) {
    switch (kind) {
    case kKvxRefPages: {
        KvxPageRef* page = pages.Page(id);
        return page ? &page->uses : nullptr;
    }
    case kKvxRefLayer: {
        KvxLayerRef* layer = pages.Layer(pageId, id);
        return layer ? &layer->uses : nullptr;
    }
    case kKvxRefProcedures:
    case kKvxRefContainer:
    case kKvxRefVectorPattern:
    case kKvxRefLens:
        return const_cast<std::vector<KvxUseRecord>*>(procedures.GetUses(id));
    default:
        return nullptr;
    }
}

int32_t KvxRefTables::GetListOffset(int kind, int pageId, int id) const {
    switch (kind) {
    case kKvxRefPages: {
        const KvxPageRef* page = pages.Page(id);
        return page ? page->listOffset : -1;
    }
    case kKvxRefLayer: {
        // Layer has to be called on a non-const table, hence the cast; the layer is only read
        // here.
        KvxLayerRef* layer = const_cast<KvxPageTable&>(pages).Layer(pageId, id);
        return layer ? layer->listOffset : -1;
    }
    case kKvxRefProcedures:
    case kKvxRefContainer:
    case kKvxRefVectorPattern:
    case kKvxRefLens:
        return procedures.GetListOffset(id);
    default:
        return -1;
    }
}

// Failures of any sort, whether an unknown page, layer or procedure or a kind without lists, come
// back as kKvxUnhandledTable.
int KvxRefTables::SetListOffset(int kind, int pageId, int id, int32_t offset) {
    switch (kind) {
    case kKvxRefPages:
        if (KvxPageRef* page = pages.Page(id)) {
            page->listOffset = offset;
            return kUdxOk;
        }
        return kKvxUnhandledTable;
    case kKvxRefLayer:
        if (KvxLayerRef* layer = pages.Layer(pageId, id)) {
            layer->listOffset = offset;
            return kUdxOk;
        }
        return kKvxUnhandledTable;
    case kKvxRefProcedures:
    case kKvxRefContainer:
    case kKvxRefVectorPattern:
    case kKvxRefLens:
        return procedures.SetListOffset(id, offset) == kUdxOk ? kUdxOk : kKvxUnhandledTable;
    default:
        return kKvxUnhandledTable;
    }
}

int KvxRefTables::AddUse(int kind, int pageId, int id, const KvxUseRecord& use) {
    // The range test relies on the kinds from kKvxRefContainer to kKvxRefLens being consecutive
    // and belonging to the procedure table. A new kind placed between them would be sent there
    // too.
    if (kind == kKvxRefProcedures || (kind >= kKvxRefContainer && kind <= kKvxRefLens))
        return procedures.AddUse(id, use);
    std::vector<KvxUseRecord>* list = Uses(kind, pageId, id);
    if (!list) return kKvxUnhandledTable;
    // A record already in the list is not added twice, and the call still succeeds. The comparison
    // is by bytes, so records must be filled completely, any padding included, to count as equal.
    for (const KvxUseRecord& u : *list)
        if (std::memcmp(&u, &use, sizeof u) == 0) return kUdxOk;
    list->push_back(use);
    return kUdxOk;
}

int KvxRefTables::ClearUses(int kind, int pageId, int id) {
    // An id below 1 names nothing, so there is nothing to clear and this is no error.
    if (id < 1) return kUdxOk;
    if (kind == kKvxRefProcedures || (kind >= kKvxRefContainer && kind <= kKvxRefLens))
        return procedures.ClearUses(id) == kUdxOk ? kUdxOk : kKvxUnhandledTable;
    std::vector<KvxUseRecord>* list = Uses(kind, pageId, id);
    if (!list) return kKvxUnhandledTable;
    list->clear();
    return kUdxOk;
}

// The result is a yes or no, not an error code: 1 with `*offset` set, or 0 with `*offset` left as
// it was.
int KvxRefTables::GetLayerIndexOffset(int pageId, int32_t* offset) const {
    int32_t at = pages.GetLayerIndexOffset(pageId);
    if (at == -1) return 0;
    *offset = at;
    return 1;
}

// Returns the page's id, or -1 if it could not be added. A `layerIndexOffset` of -1 means that
// none is known yet, and the page keeps what it has.
int KvxRefTables::AddPage(int pageId, int32_t pageOffset, int32_t layerIndexOffset) {
    int id = pages.AddPageAt(pageId, pageOffset);
    if (id < 0) return -1;
    if (layerIndexOffset != -1) pages.SetLayerIndexOffsetOnce(id, layerIndexOffset);
    return id;
}

// ---- screens

KvxScreenLayout KvxScreenToLayout(const KvxScreenKey& key) {
    // The reads must follow the order of the fields in the key; the second 16-bit word is read
    // merely to step over it.
    support::ByteReader r(key.data(), key.size());
    KvxScreenLayout s{};
    // Only the low seven bits are the function number: 0x83 gives 3.
    s.spotFunction = static_cast<int16_t>(r.U16() & 0x7F);
    r.U16();
    s.flag = static_cast<uint8_t>(r.U32());
    s.angle = r.I32();
    s.frequency = r.I16();
    s.parameter = static_cast<uint16_t>(r.I16());
    // For function 3 the parameter is the number of a name, so the name itself goes into the
    // layout as well. KvxScreenFromLayout looks the name up again and uses the number found then.
    if (s.spotFunction == 3) {
        char name[kPsFillMaxLine + 1] = {};
        PsFillGetName(static_cast<uint16_t>(s.parameter), name, sizeof name);
        s.name = name;
    }
    return s;
}

int KvxScreenFromLayout(const KvxScreenLayout& layout, KvxScreenKey* key) {
    HalftoneScreen screen{};
    screen.spotFunction = static_cast<uint16_t>(layout.spotFunction);
    screen.flag = layout.flag;
    screen.angle = layout.angle;
    screen.frequency = layout.frequency;
    screen.parameter = static_cast<int16_t>(layout.parameter);
    if (layout.spotFunction == 3) {
        uint16_t atom = PsFillFindAtom(layout.name.c_str());
        // A name without an atom fails the whole conversion. When a file is being read, the record
        // reader passes this code on as it stands and stops at that screen.
        if (!atom) return kUdxWriteError;
        screen.parameter = static_cast<int16_t>(atom);
    }
    *key = KvxMakeScreenKey(screen);
    return kUdxOk;
}

// ---- resource chunks

// Keys of the outline sub-tables as file records and back (their bytes are little-endian).
KvxPenLayout PenOfKey(const KvxPenKey& key) {
    // The key holds width (4 bytes), stretch (2), 2 bytes stepped over, nib angle (4) and 4 more
    // stepped over, so the six matrix values start at byte 16 and end at 64.
    support::ByteReader r(key.data(), key.size());
    KvxPenLayout p{};
    p.width = r.I32();
    p.stretch = r.I16();
    r.U16();
    p.nibAngle = r.I32();
    r.U32();
    for (double* v : {&p.nib.a, &p.nib.b, &p.nib.c, &p.nib.d, &p.nib.e, &p.nib.f}) {
        // The bits of each double are read as an integer and copied over, which keeps the value
        // exact and avoids access through a pointer of the wrong type.
        uint64_t bits = r.U64();
        std::memcpy(v, &bits, sizeof bits);
    }
    return p;
}

namespace {

// The key is built by KvxMakePenKey from an outline that is zero but for the pen's fields, so the
// layout of the key bytes stays defined in one place.
KvxPenKey KeyOfPen(const KvxPenLayout& pen) {
    UdxOutline o{};
    o.width = pen.width;
    o.aspect = pen.stretch;
    o.nibAngle = pen.nibAngle;
    o.matrix = pen.nib;
    return KvxMakePenKey(o);
}

} // namespace

std::vector<int16_t> DashesOfKey(const KvxDashKey& key) {
    support::ByteReader r(key.data(), key.size());
    // The stored count is capped at kOutlineMaxDashes before it sizes the result.
    int n = std::min<int>(r.U16(), kOutlineMaxDashes);
    std::vector<int16_t> dashes(static_cast<size_t>(n));
    for (int16_t& d : dashes)
        d = r.I16();
    return dashes;
}

std::array<int16_t, 2> PairOfKey(const KvxArrowPairKey& key) {
    support::ByteReader r(key.data(), key.size());
    int16_t start = r.I16();
    return {start, r.I16()};
}

namespace {

// A chunk of an int16 count and `count` records that `record` writes (id 1 first).
template <typename Record>
int WriteCounted(KvxOutputStream* out, KvxRefTables* tables, int kind, int count, Record record) {
    // An empty table writes no chunk and leaves its entry in `chunkOffsets` alone. ReadCounted
    // takes position 0 as such a missing chunk.
    if (count == 0) return kUdxOk;
    // Taken before the chunk is created, so the offset is that of the chunk and not of its first
    // record; EnterChunk expects it so.
    int32_t at = out->Tell();
    if (out->CreateChunk(600 + kind) || out->WriteI16(count)) return kUdxWriteError;
    KvxLayoutWriter w(out->bigEndian());
    for (int id = 1; id <= count; ++id) {
        // One writer serves all the records, so it is emptied before each, or earlier records
        // would be written again.
        w.Clear();
        if (record(&w, id) || !w.ok() || out->Write(w.bytes().data(), w.size())) return kUdxWriteError;
    }
    if (out->Ascend()) return kUdxWriteError;
    // Set after the chunk has been closed, so a failed write leaves no new offset for the index to
    // pick up.
    tables->chunkOffsets[kind] = at;
    return kUdxOk;
}

// Reads a counted chunk: each record from the chunk's bytes, stored by `store` under its id.
template <typename Record>
int ReadCounted(KvxInputStream* in, int32_t position, int kind, int* flaws, Record record) {
    if (position == 0) return kUdxOk;
    // Nothing has been entered yet, so this returns at once; later errors go on to LeaveChunk.
    if (in->EnterChunk(600 + kind, position)) return UdxRaise(kUdxReadError);
    int rc = kUdxOk;
    int16_t count;
    if (in->ReadI16(&count) || count < 0) rc = UdxRaise(kUdxReadError);
    if (rc == kUdxOk) {
        // The count took 2 bytes of the chunk, and the rest is for the records: a chunk of 42
        // bytes leaves 40.
        size_t size = static_cast<size_t>(in->ChunkSize() - 2);
        support::ByteReader bytes = in->View(size);
        KvxLayoutReader r(bytes);
        for (int id = 1; rc == kUdxOk && id <= count; ++id) {
            rc = record(&r, id);
            // `record` can report success although the reader ran out of bytes, so the reader's
            // own state is checked after each record.
            if (rc == kUdxOk && !r.ok()) rc = UdxRaise(kUdxReadError, r.error());
        }
        *flaws += r.flaws();
    }
    // Runs after a failed record too, so that the stream does not stay inside the chunk. A failure
    // here replaces the earlier code.
    if (in->LeaveChunk(600 + kind)) rc = UdxRaise(kUdxReadError);
    return rc;
}

} // namespace

// Writes the chunks one after another and stops at the first error; chunks already written keep
// their offsets in `chunkOffsets`. The reader finds each chunk by its position in the master
// index, so it does not depend on the order used here.
int KvxWriteResourceChunks(KvxOutputStream* out, KvxRefTables* tables, const KvxRecordForm& form) {
    const bool f16 = form.coords16;
    const KvxOutlineTable& o = tables->outlines;
    int rc = WriteCounted(out, tables, kKvxRefOutlines, o.Count(), [&](KvxLayoutWriter* w, int id) {
        (f16 ? Kvx16WriteOutlineRecord : KvxWriteOutlineRecord)(w, KvxOutlineKeyIds(*o.ById(id)));
        return kUdxOk;
    });
    if (!rc)
        rc = WriteCounted(out, tables, kKvxRefLineStyles, o.lineStyles().Count(),
                          [&](KvxLayoutWriter* w, int id) {
                              (f16 ? Kvx16WriteLineStyle : KvxWriteLineStyle)(w, *o.lineStyles().ById(id));
                              return kUdxOk;
                          });
    if (!rc)
        rc = WriteCounted(out, tables, kKvxRefPens, o.pens().Count(), [&](KvxLayoutWriter* w, int id) {
            (f16 ? Kvx16WritePen : KvxWritePen)(w, PenOfKey(*o.pens().ById(id)));
            return kUdxOk;
        });
    if (!rc)
        rc = WriteCounted(out, tables, kKvxRefDashes, o.dashes().Count(), [&](KvxLayoutWriter* w, int id) {
            (f16 ? Kvx16WriteDash : KvxWriteDash)(w, DashesOfKey(*o.dashes().ById(id)));
            return kUdxOk;
        });
    if (!rc)
        rc = WriteCounted(out, tables, kKvxRefArrowPairs, o.arrowPairs().Count(),
                          [&](KvxLayoutWriter* w, int id) {
                              KvxWriteArrowPair(w, PairOfKey(*o.arrowPairs().ById(id)));
                              return kUdxOk;
                          });
    if (!rc)
        rc = WriteCounted(out, tables, kKvxRefColours, tables->colours.Count(),
                          [&](KvxLayoutWriter* w, int id) {
                              // The colour encoder returns a code of its own, which WriteCounted
                              // checks; the other records show trouble through the writer's state
                              // alone.
                              return (f16 ? Kvx16EncodeColor : KvxEncodeColor)(w, *tables->colours.ById(id));
                          });
    if (!rc)
        rc = WriteCounted(
            out, tables, kKvxRefScreens, tables->screens.Count(), [&](KvxLayoutWriter* w, int id) {
                (f16 ? Kvx16WriteScreen : KvxWriteScreen)(w, KvxScreenToLayout(*tables->screens.ById(id)));
                return kUdxOk;
            });
    return rc;
}

int KvxReadResourceChunks(KvxInputStream* in, const int32_t (&master)[24], KvxRefTables* tables,
                          const KvxRecordForm& form) {
    const bool f16 = form.coords16;
    KvxOutlineTable& o = tables->outlines;
    // Turns any refusal by a table into a raised read error, so that callers see one code for a
    // record that could not be stored.
    auto stored = [](int rc) { return rc == kUdxOk ? kUdxOk : UdxRaise(kUdxReadError); };
    int rc = ReadCounted(
        in, master[kKvxRefColours], kKvxRefColours, &tables->flaws, [&](KvxLayoutReader* r, int id) -> int {
            ColorRecord c;
            (f16 ? Kvx16ReadColor : KvxReadColor)(r, &c);
            // The reader is checked before the record is stored, here and for the other kinds, so
            // a record cut short does not enter a table.
            return r->ok() ? stored(tables->colours.SetById(id, c)) : UdxRaise(kUdxReadError, r->error());
        });
    if (!rc)
        rc = ReadCounted(in, master[kKvxRefScreens], kKvxRefScreens, &tables->flaws,
                         [&](KvxLayoutReader* r, int id) -> int {
                             KvxScreenLayout s;
                             (f16 ? Kvx16ReadScreen : KvxReadScreen)(r, &s);
                             KvxScreenKey key;
                             if (!r->ok()) return UdxRaise(kUdxReadError, r->error());
                             if (int e = KvxScreenFromLayout(s, &key)) return e;
                             // Reserve counts from 0 while ids count from 1, so record 1 goes to
                             // position 0. The record has to keep its id from the file, because
                             // other records refer to it by that number.
                             KvxScreenKey* slot = tables->screens.Reserve(id - 1);
                             if (!slot) return UdxRaise(kUdxReadError);
                             *slot = key;
                             return kUdxOk;
                         });
    if (!rc)
        rc = ReadCounted(in, master[kKvxRefOutlines], kKvxRefOutlines, &tables->flaws,
                         [&](KvxLayoutReader* r, int id) -> int {
                             std::array<int16_t, 6> ids;
                             (f16 ? Kvx16ReadOutlineRecord : KvxReadOutlineRecord)(r, &ids);
                             return r->ok() ? stored(o.map().SetById(id, KvxMakeOutlineKey(ids)))
                                            : UdxRaise(kUdxReadError, r->error());
                         });
    if (!rc)
        rc = ReadCounted(in, master[kKvxRefLineStyles], kKvxRefLineStyles, &tables->flaws,
                         [&](KvxLayoutReader* r, int id) -> int {
                             KvxLineStyleKey key;
                             (f16 ? Kvx16ReadLineStyle : KvxReadLineStyle)(r, &key);
                             if (!r->ok()) return UdxRaise(kUdxReadError, r->error());
                             KvxLineStyleKey* slot = o.lineStyles().Reserve(id - 1);
                             if (!slot) return UdxRaise(kUdxReadError);
                             *slot = key;
                             return kUdxOk;
                         });
    if (!rc)
        rc = ReadCounted(in, master[kKvxRefArrowPairs], kKvxRefArrowPairs, &tables->flaws,
                         [&](KvxLayoutReader* r, int id) -> int {
                             std::array<int16_t, 2> ids;
                             KvxReadArrowPair(r, &ids);
                             if (!r->ok()) return UdxRaise(kUdxReadError, r->error());
                             KvxArrowPairKey* slot = o.arrowPairs().Reserve(id - 1);
                             if (!slot) return UdxRaise(kUdxReadError);
                             *slot = KvxMakeArrowPairKey(ids[0], ids[1]);
                             return kUdxOk;
                         });
    if (!rc)
        rc = ReadCounted(in, master[kKvxRefPens], kKvxRefPens, &tables->flaws,
                         [&](KvxLayoutReader* r, int id) -> int {
                             KvxPenLayout pen;
                             // The 16-bit form of a pen is read with the scale of the form, which
                             // the other form does not need; arrowheads are read the same way.
                             if (f16)
                                 Kvx16ReadPen(r, form.scale, &pen);
                             else
                                 KvxReadPen(r, &pen);
                             return r->ok() ? stored(o.pens().SetById(id, KeyOfPen(pen)))
                                            : UdxRaise(kUdxReadError, r->error());
                         });
    if (!rc)
        rc = ReadCounted(
            in, master[kKvxRefDashes], kKvxRefDashes, &tables->flaws, [&](KvxLayoutReader* r, int id) -> int {
                std::vector<int16_t> dashes;
                (f16 ? Kvx16ReadDash : KvxReadDash)(r, &dashes);
                return r->ok() ? stored(o.dashes().SetById(
                                     id, KvxMakeDashKey(static_cast<int>(dashes.size()), dashes.data())))
                               : UdxRaise(kUdxReadError, r->error());
            });
    return rc;
}

// ---- arrowheads

MemHandle KvxPathBlockCreate(int nodes) {
    // The block is 12 + 9 * nodes bytes: value (4), node count (2), offset of the points (2), two
    // more bytes, of which none is free of use by the types, is not how to read it: types start at
    // byte 10 and points at nodes + 12. With 3 nodes the types fill bytes 10 to 12, the points
    // start at 15, and the size is 39.
    if (nodes < 0 || nodes > 32767) return 0;
    MemHandle block = MemAlloc(1, 0, 12 + 9 * nodes);
    uint8_t* p = block ? static_cast<uint8_t*>(MemLock(block, 0)) : nullptr;
    if (!p) {
        if (block) MemFree(block);
        return 0;
    }
    // Clears the first 12 bytes and no more; the caller has to fill in the types and points.
    std::memset(p, 0, 12);
    // The offset of the points counts from byte 4, hence nodes + 8: for 3 nodes it is 11, and 4 +
    // 11 = 15. At the limit of 32767 nodes it is 32775, which still fits an unsigned 16-bit word.
    const uint16_t n = static_cast<uint16_t>(nodes), at = static_cast<uint16_t>(nodes + 8);
    std::memcpy(p + 4, &n, 2);
    std::memcpy(p + 6, &at, 2);
    MemUnlock(block);
    return block;
}

int KvxArrowheadFromBlock(MemHandle block, KvxArrowheadLayout* arrow) {
    int32_t size = block ? MemSize(block) : 0;
    // 12 bytes is the size of a block without nodes, so anything smaller cannot hold the header.
    const uint8_t* p = size >= 12 ? static_cast<const uint8_t*>(MemLock(block, 0)) : nullptr;
    if (!p) return kUdxWriteError;
    support::ByteReader r(p, static_cast<size_t>(size));
    // The result is built here and moved to `*arrow` at the end, so a block that fails leaves the
    // caller's arrowhead unchanged.
    KvxArrowheadLayout a{};
    a.value = r.I32();
    int n = r.I16();
    int pointsAt = 4 + r.U16();
    if (n < 0 || !r.Seek(10)) r.Fail("bad block");
    // A negative count has already failed the reader, but the resize still runs; without the lower
    // bound of 0 it would ask for a huge size.
    a.path.types.resize(static_cast<size_t>(std::max(n, 0)));
    r.Bytes(a.path.types.data(), a.path.types.size());
    // The room for n points of 8 bytes is checked before the resize, so a wrong count or offset
    // fails instead of reading past the block.
    if (r.ok() && r.Seek(static_cast<size_t>(pointsAt)) && r.CountFits(static_cast<uint64_t>(n), 8)) {
        a.path.points.resize(static_cast<size_t>(n));
        for (KvxPoint& pt : a.path.points) {
            pt.x = r.I32();
            pt.y = r.I32();
        }
    }
    // Unlocked before the reader's state is tested, so that the failing path gives up the lock as
    // well.
    MemUnlock(block);
    if (!r.ok()) return kUdxWriteError;
    *arrow = std::move(a);
    return kUdxOk;
}

MemHandle KvxArrowheadToBlock(const KvxArrowheadLayout& arrow) {
    // The number of points sets the node count, so `types` must have at least as many entries. The
    // caller owns the block returned; 0 means it could not be made.
    int n = static_cast<int>(arrow.path.points.size());
    MemHandle block = KvxPathBlockCreate(n);
    uint8_t* p = block ? static_cast<uint8_t*>(MemLock(block, 0)) : nullptr;
    if (!p) {
        if (block) MemFree(block);
        return 0;
    }
    std::memcpy(p, &arrow.value, 4);
    if (n > 0) std::memcpy(p + 10, arrow.path.types.data(), static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        // Each point takes 8 bytes from n + 12 on, the place that the offset word written by
        // KvxPathBlockCreate leads to.
        std::memcpy(p + n + 12 + 8 * i, &arrow.path.points[static_cast<size_t>(i)].x, 4);
        std::memcpy(p + n + 16 + 8 * i, &arrow.path.points[static_cast<size_t>(i)].y, 4);
    }
    MemUnlock(block);
    return block;
}

int KvxWriteArrowChunk(KvxOutputStream* out, KvxRefTables* tables, const KvxRecordForm& form) {
    int id;
    MemHandle block;
    // Asked once before the chunk is created, so that no empty chunk is written when there is
    // nothing left to write.
    if (!tables->arrows.NextUnwritten(&id, &block)) return kUdxOk;
    if (out->CreateChunk(kKvxChunkArrowheads)) return kUdxWriteError;
    KvxLayoutWriter w(out->bigEndian());
    while (tables->arrows.NextUnwritten(&id, &block)) {
        KvxArrowheadLayout arrow;
        w.Clear();
        if (KvxArrowheadFromBlock(block, &arrow)) return kUdxWriteError;
        (form.coords16 ? Kvx16WriteArrowhead : KvxWriteArrowhead)(&w, arrow);
        // The offset is that of the record inside the chunk, since KvxLoadArrowhead seeks straight
        // to it. Storing it also ends the loop, because NextUnwritten then passes over this
        // arrowhead.
        int32_t at = out->Tell();
        if (!w.ok() || out->Write(w.bytes().data(), w.size()) || tables->arrows.SetOffset(id, at))
            return kUdxWriteError;
    }
    return out->Ascend() ? kUdxWriteError : kUdxOk;
}

namespace {

// Reads one record that lies at an offset the index gives, not inside an entered chunk: the
// record's bytes run at most to the end of the form.
template <typename Read>
int ReadRecordAt(KvxInputStream* in, int32_t offset, Read read, int* flaws = nullptr) {
    int32_t back = in->Tell();
    // Offsets of 0 and -1 stand for no record and are refused before any seek.
    if (offset <= 0 || in->Seek(offset) != offset) return UdxRaise(kUdxReadError);
    KvxLayoutReader r(in->View(in->Remaining()));
    read(&r);
    // The old position is restored whether or not the record was read well, so callers can load a
    // record in the middle of other reading.
    in->Seek(back);
    if (flaws) *flaws += r.flaws();
    return r.ok() ? kUdxOk : UdxRaise(kUdxReadError, r.error());
}

} // namespace

MemHandle KvxLoadArrowhead(KvxInputStream* in, KvxRefTables* tables, int id, const KvxRecordForm& form) {
    // An arrowhead is read from the file once; later calls return the handle kept in the table.
    // The table holds the block, so the caller must not free it.
    if (MemHandle known = tables->arrows.GetHandle(id)) return known;
    KvxArrowheadLayout arrow;
    if (ReadRecordAt(in, tables->arrows.GetOffset(id), [&](KvxLayoutReader* r) {
            if (form.coords16)
                Kvx16ReadArrowhead(r, form.scale, &arrow);
            else
                KvxReadArrowhead(r, &arrow);
        }))
        return 0;
    MemHandle block = KvxArrowheadToBlock(arrow);
    // If the table does not take the block, nobody else holds it, so it is freed here.
    if (block && !tables->arrows.SetHandle(id, block)) {
        MemFree(block);
        return 0;
    }
    return block;
}

// The record is read anew on each call, as nothing is kept in the table. `flaws` may be null;
// otherwise the reader's count is added to it.
int KvxReadFontRecord(KvxInputStream* in, const KvxRefTables& tables, int id, KvxFontLayout* font,
                      const KvxRecordForm& form, int* flaws) {
    return ReadRecordAt(
        in, tables.fonts.GetOffset(id),
        [&](KvxLayoutReader* r) { (form.coords16 ? Kvx16ReadFont : KvxReadFont)(r, font); }, flaws);
}

int32_t KvxWriteTablesIndex(KvxOutputStream* out, KvxRefTables* tables, int32_t profile, int32_t extent,
                            const KvxRecordForm& form) {
    // `sources` keeps a pointer to this vector, so it has to live until KvxWriteIndexList returns.
    std::vector<KvxImageIndexEntry> images;
    for (int id = 1; id <= tables->images.Count(); ++id)
        images.push_back({tables->images.GetOffset(id), static_cast<int16_t>(tables->images.GetKind(id))});
    KvxIndexSources sources{
        &tables->pages, &tables->procedures, &tables->bitmaps, &tables->arrows, &images, &tables->fonts, {}};
    // Copies the chunk positions for a run of consecutive kinds, so the resource chunks must have
    // been written by now. Profile and extent are not in the tables and come in as arguments.
    for (int kind = kKvxRefOutlines; kind <= kKvxRefColours; ++kind)
        sources.chunks[kind] = tables->chunkOffsets[kind];
    sources.chunks[kKvxRefProfile] = profile;
    sources.chunks[kKvxRefExtent] = extent;
    sources.coords16 = form.coords16;
    return KvxWriteIndexList(out, sources);
}

// ---- the index at open

int KvxReadIndex(KvxInputStream* in, int32_t masterPosition, KvxRefTables* tables, int32_t (&master)[24],
                 const KvxRecordForm& form) {
    const bool f16 = form.coords16;
    if (KvxReadMasterIndex(in, masterPosition, master)) return UdxRaise(kUdxReadError);
    // A master entry of 0 means that the file has no such index, and the table stays as it is.
    if (master[kKvxRefPages]) {
        if (KvxReadPageIndex(in, master[kKvxRefPages], &tables->pages, f16)) return UdxRaise(kUdxReadError);
        for (int id = tables->pages.Count(); id >= 1; --id) {
            int32_t at = tables->pages.GetLayerIndexOffset(id);
            // A layer index is read for a page that has one and has no layers yet, so layers
            // already in the table are not read a second time.
            if (at != -1 && tables->pages.LayerCount(id) == 0 &&
                KvxReadLayerIndex(in, at, &tables->pages, id, f16))
                return UdxRaise(kUdxReadError);
        }
    }
    if (master[kKvxRefProcedures]) {
        std::vector<int32_t> offsets, lists;
        if (KvxReadProcedureIndex(in, master[kKvxRefProcedures], &offsets, &lists, f16))
            return UdxRaise(kUdxReadError);
        // The two lists run side by side: entry i holds the offset and the list offset of
        // procedure i + 1.
        for (size_t i = 0; i < offsets.size(); ++i)
            if (tables->procedures.Place(static_cast<int>(i) + 1, offsets[i], lists[i]))
                return UdxRaise(kUdxReadError);
    }
    for (int kind : {kKvxRefBitmaps, kKvxRefArrows, kKvxRefFonts}) {
        if (!master[kind]) continue;
        std::vector<int32_t> offsets;
        if (KvxReadTableIndex(in, master[kind], static_cast<int16_t>(kind), &offsets, f16))
            return UdxRaise(kUdxReadError);
        for (size_t i = 0; i < offsets.size(); ++i) {
            int id = static_cast<int>(i) + 1;
            int rc = kind == kKvxRefBitmaps  ? tables->bitmaps.Place(id, offsets[i])
                     : kind == kKvxRefArrows ? tables->arrows.Place(id, offsets[i])
                                             : tables->fonts.Place(id, offsets[i]);
            if (rc) return UdxRaise(kUdxReadError);
        }
    }
    if (master[kKvxRefImages]) {
        std::vector<KvxImageIndexEntry> images;
        if (KvxReadImageIndex(in, master[kKvxRefImages], &images, f16)) return UdxRaise(kUdxReadError);
        for (size_t i = 0; i < images.size(); ++i) {
            int id = static_cast<int>(i) + 1;
            // SetOffset has to come first: it makes the element, while SetKind fails on an id that
            // does not exist yet.
            if (tables->images.SetOffset(id, images[i].offset) || tables->images.SetKind(id, images[i].kind))
                return UdxRaise(kUdxReadError);
        }
    }
    // The resource chunks need nothing but their positions in `master`, which the caller also gets
    // back.
    return KvxReadResourceChunks(in, master, tables, form);
}
