// The record writer: references by value and by key, the instruction frame through the layout
// encoder, begin-record patches and the owners of reference lists.
#include "kvxwriter.h"

#include "psfill.h"

#include <cstring>

// Both layout writers take the byte order of the stream, so a patch is laid out like the record it
// overwrites. The stream and the tables are kept as plain pointers and must outlive the writer.
// stats_ may be empty, which is why its users test it first.
KvxWriter::KvxWriter(KvxOutputStream* out, KvxRefTables* tables, bool coords16, bool statistics)
    : out_(out), tables_(tables), coords16_(coords16), patch_(out->bigEndian()), record_(out->bigEndian()),
      stats_(KvxWriterStats::Create(tables, statistics)) {}

// Only the statistics are closed here. Lenses still waiting in lenses_ are not written, so
// WritePendingLenses has to be called while the stream is still in use.
KvxWriter::~KvxWriter() {
    CloseStatistics();
}

// The reset is what makes a second call do nothing, and it also ends the counting for records and
// styles that come later.
void KvxWriter::CloseStatistics() {
    if (stats_) stats_->Close(KvxNowSeconds());
    stats_.reset();
}

int KvxWriter::WriteBytes(const std::vector<uint8_t>& bytes) {
    return out_->Write(bytes.data(), bytes.size()) ? kUdxWriteError : kUdxOk;
}

// The record is encoded whole into record_ before a byte goes out, so a record the encoder refuses
// leaves the stream as it was. The counters move only after the write has succeeded.
int KvxWriter::WriteRecord(const KvxInstructionRecord& record) {
    if (Tell() < 0) return kUdxWriteError;
    const int rc = coords16_ ? Kvx16EncodeInstruction(record, &record_, &wrapped_)
                             : KvxEncodeInstruction(record, &record_);
    if (rc) return kUdxWriteError;
    if (out_->Write(record_.data(), record_.size())) return kUdxWriteError;
    ++instructions_;
    if (stats_) stats_->CountInstruction(record.code);
    return kUdxOk;
}

int KvxWriter::WriteEmptyInstruction(int code) {
    return WriteRecord({static_cast<int16_t>(code), {}});
}

// Seeks to `at`, writes the patch fields and comes back to the end, also after a failure.
int KvxWriter::Patch(int32_t at, const KvxLayoutWriter& fields) {
    // The end is noted and the fields are checked before the first seek, so a patch that could not
    // be encoded never moves the stream.
    const int32_t end = Tell();
    if (end < 0 || !fields.ok()) return kUdxWriteError;
    int rc = out_->Seek(at) == kUdxOk ? WriteBytes(fields.bytes()) : kUdxWriteError;
    // This seek runs even when the write failed, because the next record goes wherever the stream
    // stands. Without it a failed patch would let later records overwrite earlier ones.
    if (out_->Seek(end)) rc = kUdxWriteError;
    return rc;
}

// ---- references

int KvxWriter::ColourId(const ColorRecord& colour) {
    // Models the reader cannot take back are refused here rather than stored unreadable. A
    // colour of no model (what a reader makes of model bytes 10 and 11) is kept as it was read.
    const bool storable = colour.model <= 9 || colour.model == 11 || colour.model == 12;
    // Refused before the table is touched, so no entry is left behind. Model 10, for example,
    // passes none of the three tests and gives -1, which callers catch by asking for an id above
    // 0.
    if (!storable) return -1;
    int id = tables_->colours.FindOrAdd(colour);
    return id > 0 ? id : -1;
}

// The table is searched by the key made from the screen, not by the screen record itself, and ids
// from 1 up count as found.
int KvxWriter::ScreenId(const HalftoneScreen& screen) {
    int id = tables_->screens.FindOrAdd(KvxMakeScreenKey(screen));
    return id > 0 ? id : -1;
}

// Sets only the members its kind needs and appends stops and parameters, so the layout must be
// empty on entry; one used before would gather the stops of both fills. On failure the layout is
// left half filled, and table entries already added remain.
int KvxWriter::MakeFill(const UdxFill& fill, uint32_t key, KvxFillLayout* f) {
    f->kind = fill.kind;
    switch (fill.kind) {
    case kFillUniform:
        f->colour = static_cast<int16_t>(ColourId(fill.uniform.colour));
        f->screen = static_cast<int16_t>(ScreenId(fill.uniform.screen));
        // A refused colour or screen arrives as -1, which the cast to 16 bits keeps, so both are
        // caught here.
        return f->colour > 0 && f->screen > 0 ? kUdxOk : kUdxWriteError;
    case kFillFountain: {
        const FillFountain& g = fill.fountain;
        // Checked ahead of reserve, where a negative count would turn into a huge size.
        if (g.stopCount < 0 || g.stopCount > kFountainMaxStops) return kUdxWriteError;
        f->type = g.type;
        f->screen = static_cast<int16_t>(ScreenId(g.screen));
        f->edgePad = g.edgePad;
        f->angle = g.angle;
        f->centreX = g.centreX;
        f->centreY = g.centreY;
        f->steps = g.steps;
        f->blend = g.blend;
        f->midFlag = g.midFlag;
        f->midPoint = g.midPoint;
        f->stops.reserve(static_cast<size_t>(g.stopCount));
        for (int i = 0; i < g.stopCount; ++i) {
            int id = ColourId(g.stops[i].colour);
            if (id <= 0) return kUdxWriteError;
            f->stops.push_back({static_cast<int16_t>(id), static_cast<int16_t>(g.stops[i].position)});
        }
        return f->screen > 0 ? kUdxOk : kUdxWriteError;
    }
    case kFillMonoBitmap1:
    case kFillMonoBitmap2: {
        const FillMonoBitmap& m = fill.mono;
        int id = tables_->bitmaps.FindOrAdd(m.bitmap, key);
        f->id = static_cast<int16_t>(id);
        // Only the low four bits of the flags are stored: 0x13 goes into the file as 0x3.
        f->tile = {m.tile.width,   m.tile.height,  m.tile.xOffset,
                   m.tile.yOffset, m.tile.stagger, static_cast<uint16_t>(m.tile.flags & 0xF)};
        f->colour = static_cast<int16_t>(ColourId(m.first));
        f->colour2 = static_cast<int16_t>(ColourId(m.second));
        f->screen = static_cast<int16_t>(ScreenId(m.screen));
        return id >= 1 && f->colour > 0 && f->colour2 > 0 && f->screen > 0 ? kUdxOk : kUdxWriteError;
    }
    case kFillBare3:
    case kFillBare4:
    case kFillBare5:
        // Kinds without data of their own: the kind alone.
        return kUdxOk;
    case kFillPostScript: {
        // The procedure goes by its catalogue name, which a reader looks up again; an atom the
        // catalogue does not know could not be read back.
        const FillPostScript& ps = fill.postScript;
        char name[kPsFillMaxLine + 1] = {};
        const uint16_t atom = static_cast<uint16_t>(ps.atom);
        // The order of the tests matters: PsFillGetName fills the buffer that PsFillFindAtom then
        // looks up. The name has to lead back to the same atom, so an atom whose name belongs to
        // another one is refused.
        if (ps.paramCount < 0 || ps.paramCount > kPostScriptFillParams ||
            PsFillGetName(atom, name, sizeof name) <= 0 || PsFillFindAtom(name) != atom)
            return kUdxWriteError;
        f->atom = atom;
        f->params.assign(ps.params, ps.params + ps.paramCount);
        f->name = name;
        return kUdxOk;
    }
    case kFillColorBitmap:
    case kFillVector:
    case kFillTexture: {
        // A texture keeps its pattern inside its own record, the other two kinds directly in the
        // fill. From here on the three are treated alike, with the pattern stored as a procedure
        // that the current owner uses.
        const FillPattern& p = fill.kind == kFillTexture ? fill.texture.pattern : fill.pattern;
        int id = AddProcedureUse(kKvxRefVectorPattern, static_cast<uint32_t>(p.pattern), key);
        f->id = static_cast<int16_t>(id);
        f->tile = {p.tile.width,   p.tile.height,  p.tile.xOffset,
                   p.tile.yOffset, p.tile.stagger, static_cast<uint16_t>(p.tile.flags & 0xF)};
        f->area = {p.area.left, p.area.top, p.area.right, p.area.bottom};
        if (fill.kind == kFillTexture) {
            const FillTexture& t = fill.texture;
            // Bounds the parameter loop below. The procedure and its use are already in the tables
            // by now and stay there when the fill is refused.
            if (t.paramCount < 0 || t.paramCount > 12) return kUdxWriteError;
            f->texture.value = t.value;
            f->texture.first = static_cast<uint16_t>(t.values[0]);
            f->texture.second = t.values[1];
            // A name may fill its array without a closing zero, so the length is limited to the
            // array's size.
            for (int i = 0; i < 3; ++i)
                f->texture.names[i].assign(t.names[i], strnlen(t.names[i], sizeof t.names[i]));
            for (int i = 0; i < t.paramCount; ++i)
                f->texture.params.push_back({t.params[i].values[0], t.params[i].values[1],
                                             t.params[i].values[2], t.params[i].values[3]});
        }
        return id >= 1 ? kUdxOk : kUdxWriteError;
    }
    default:
        return kUdxWriteError;
    }
}

// Builds the lens layout and remembers in lenses_ which stretch of the file lies under it;
// WritePendingLenses writes that later. The end of the stretch is the position at this call, so
// nothing may be written between it and the record that carries the lens. With the owner at 100
// and the stream at 500, the source runs from 100 to 500.
int KvxWriter::MakeLens(const UdxLensRecord& lens, const WorldRect* bounds, KvxLensLayout* l) {
    if (KvxLensKindToFile(lens.kind) < 0 || !bounds) return kUdxWriteError;
    *l = {};
    l->kind = lens.kind;
    l->valueA = lens.frozen;
    l->valueB = lens.valueB;
    l->originX = lens.viewX;
    l->originY = lens.viewY;
    // Both stay null for lens kinds without colours, and the colour table is then left alone.
    const ColorRecord *first = nullptr, *second = nullptr;
    if (lens.kind == kLensColour) {
        l->operation = static_cast<uint8_t>(lens.lens.value);
        l->parameter = lens.lens.value2;
        first = &lens.lens.first;
        second = &lens.lens.second;
    } else if (lens.kind == kLensOverride) {
        l->mode = static_cast<uint8_t>(lens.override.outlineMode);
        l->mode2 = static_cast<uint8_t>(lens.override.fillMode);
        first = &lens.override.outlineColour;
        second = &lens.override.fillColour;
    } else {
        l->parameter = lens.lens.value;
    }
    if (first) {
        l->colour = static_cast<int16_t>(ColourId(*first));
        l->colour2 = static_cast<int16_t>(ColourId(*second));
        if (l->colour <= 0 || l->colour2 <= 0) return kUdxWriteError;
    }
    // What lies under the lens: the owner's content up to the instruction that carries it. Inside
    // an embedding the source starts at its BeginEmbedded and the embedding tells the lens apart.
    int kind, page, id;
    // Success here also proves that owners_ holds a real owner, so the search below finds one and
    // owners_.back() is valid.
    if (!CurrentOwner(&kind, &page, &id)) return kUdxWriteError;
    const KvxOwnerEntry* owner = nullptr;
    for (auto it = owners_.rbegin(); it != owners_.rend() && !owner; ++it)
        if (!it->embedding) owner = &*it;
    const bool embedded = owners_.back().embedding != 0;
    const int32_t at = Tell();
    // Inside an embedding the identity is the offset of its BeginEmbedded, elsewhere the key of
    // the lens.
    const uint32_t identity =
        embedded ? static_cast<uint32_t>(owners_.back().value) : static_cast<uint32_t>(lens.key);
    const int procedure =
        tables_->procedures.FindOrAdd(kKvxRefLens, static_cast<uint32_t>(lens.key), identity, 0);
    // Two uses are recorded for the owner: the lens procedure (kind 2) and the position of the
    // instruction carrying it (kind 1). The chain stops at the first failure.
    if (procedure <= 0 || tables_->AddUse(kind, page, id, {2, kKvxRefLens, procedure}) || AddOffsetUse(1, at))
        return kUdxWriteError;
    l->procedure = static_cast<int16_t>(procedure);
    KvxLensProcedureLayout source{};
    source.sourceKind = static_cast<int16_t>(embedded ? 0 : kind);
    source.sourcePage = static_cast<int16_t>(kind == kKvxRefLayer ? page : -1);
    source.sourceId = static_cast<int16_t>(id);
    source.sourceStart = embedded ? owners_.back().value : owner->value;
    source.sourceEnd = at;
    source.bounds = *bounds;
    // A lens found again under the same id before it is written replaces the source kept for it,
    // so the latest one reaches the file.
    lenses_[procedure] = source;
    return kUdxOk;
}

// The layout is emptied before anything is tested, so it never carries parts of the style before,
// even when the call fails. Each part present sets its flag and then resolves its reference; the
// first one refused ends the call, and entries already made in the tables stay.
int KvxWriter::MakeStyle(const UdxStyle* style, uint32_t key, KvxStyleLayout* s, const WorldRect* bounds) {
    // Copied from an empty style: no temporary made and destroyed for every object.
    static const KvxStyleLayout kEmptyStyle{};
    *s = kEmptyStyle;
    if (!style) return kUdxWriteError;
    // Counted ahead of the checks, so a style refused below is in the statistics too.
    if (stats_) stats_->CountStyle(*style);
    // A null pointer and a zero marker both mean no marker; anything else is refused.
    if (style->marker && *style->marker) return kUdxWriteError;
    if (style->fill && style->fill->kind != kFillNone) {
        s->flags |= kKvxStyleFill;
        if (MakeFill(*style->fill, key, &s->fill)) return kUdxWriteError;
    }
    // An outline flagged kOutlineNone counts as none: it sets no flag, enters no table, and its
    // matrix is not checked.
    if (style->outline && !(style->outline->flags & kOutlineNone)) {
        s->flags |= kKvxStyleOutline;
        // Refused before it enters the table: the pens are written whole at the end.
        if (!KvxFiniteTransform(style->outline->matrix)) return kUdxWriteError;
        int id = tables_->outlines.FindOrAdd(*style->outline);
        if (id <= 0) return kUdxWriteError;
        s->outline = static_cast<int16_t>(id);
    }
    if (style->container && *style->container) {
        s->flags |= kKvxStyleContainer;
        int id = AddProcedureUse(kKvxRefContainer, static_cast<uint32_t>(*style->container), key);
        if (id <= 0) return kUdxWriteError;
        s->container = static_cast<int16_t>(id);
        s->containerFlag = 1;
    }
    // The pointer carries no type, and only its first byte is read before the cast: zero there
    // means the style has no lens.
    if (style->lens && *static_cast<const uint8_t*>(style->lens)) {
        s->flags |= kKvxStyleLens;
        if (MakeLens(*static_cast<const UdxLensRecord*>(style->lens), bounds, &s->lens))
            return kUdxWriteError;
    }
    return kUdxOk;
}

// Size and angle go into the reference and not into the table, so one font and style at 10 and at
// 20 units share an entry.
int KvxWriter::MakeFontRef(int font, uint32_t style, int size, int angle, KvxFontRefLayout* layout) {
    int id = tables_->fonts.FindOrAdd(font, style);
    if (id <= 0) return kUdxWriteError;
    *layout = {static_cast<int16_t>(id), size, angle};
    return kUdxOk;
}

// ---- scopes

int KvxWriter::WriteBeginPage(KvxBeginPageLayout* page, int32_t* chunkOffset) {
    if (out_->CreateChunk(kKvxChunkPage)) return kUdxWriteError;
    // The data of a chunk starts 8 bytes after the chunk does: with data at 108 the page's offset
    // is 100.
    const int32_t at = out_->OpenChunkData() - 8;
    const int id = tables_->pages.AddPageAt(-1, at);
    if (id <= 0) return kUdxWriteError;
    page->page = static_cast<int16_t>(id);
    *chunkOffset = at;
    // The owner is pushed only once the record is out. After a failure the stack is unchanged, and
    // WriteEndPage must not be called, since it would pop an owner that belongs to someone else.
    if (WriteRecord({kKvxBeginPage, *page})) return kUdxWriteError;
    // A lens names the page by its offset as the page index has it, that of its chunk.
    PushOwner(kKvxRefPages, id, -1, at);
    return kUdxOk;
}

// Goes on after a failure, so the chunk is still closed and the patch still tried, and answers an
// error if a step failed. `fields` runs after the end instruction, so a Tell() inside it gives the
// position behind that instruction.
int KvxWriter::EndScope(int code, bool closesChunk, int32_t at,
                        const std::function<void(KvxLayoutWriter*)>& fields) {
    int rc = WriteEmptyInstruction(code);
    if (closesChunk && out_->Ascend()) rc = kUdxWriteError;
    patch_.Clear();
    fields(&patch_);
    if (Patch(at, patch_)) rc = kUdxWriteError;
    return rc;
}

int KvxWriter::WriteEndPage(const KvxBeginPageLayout& patch, int32_t chunkOffset, int32_t* endOffset) {
    KvxBeginPageLayout fields = patch;
    // Taken before the end instruction is written, so it is the position of that instruction: if
    // it starts at 900, the begin record gets 900.
    fields.endOffset = *endOffset = Tell();
    const int rc = EndScope(
        kKvxEndPage, true, chunkOffset + (coords16_ ? kKvx16PagePatchOffset : kKvxPagePatchOffset),
        [&](KvxLayoutWriter* w) { (coords16_ ? Kvx16WritePagePatch : KvxWritePagePatch)(w, fields); });
    // Popped after a failure as well, so that later uses are booked to the owner outside this one.
    PopOwner();
    return rc;
}

// layer->page must hold the page's id already; the layer's id comes from the table and is put into
// the record before it is written.
int KvxWriter::WriteBeginLayer(KvxBeginLayerLayout* layer, int32_t* offset) {
    *offset = Tell();
    const int id = tables_->pages.AddLayer(layer->page, layer->name, *offset);
    if (id <= 0) return kUdxWriteError;
    layer->layer = static_cast<int16_t>(id);
    if (WriteRecord({kKvxBeginLayer, *layer})) return kUdxWriteError;
    PushOwner(kKvxRefLayer, id, layer->page, *offset);
    return kUdxOk;
}

// A layer has no chunk of its own, so nothing is closed here. The patch has one form for both file
// widths, and only its place differs.
int KvxWriter::WriteEndLayer(const KvxBeginLayerLayout& patch, int32_t offset) {
    const int rc =
        EndScope(kKvxEndLayer, false, offset + (coords16_ ? kKvx16LayerPatchOffset : kKvxLayerPatchOffset),
                 [&](KvxLayoutWriter* w) { KvxWriteLayerPatch(w, patch); });
    PopOwner();
    return rc;
}

// No owner is pushed for a group: uses inside it belong to the page, layer or procedure around it.
int KvxWriter::WriteBeginGroup(int32_t* offset) {
    *offset = Tell();
    return WriteRecord({kKvxBeginGroup, KvxBeginGroupLayout{}});
}

int KvxWriter::WriteEndGroup(KvxBeginGroupLayout* patch, int32_t offset) {
    const int32_t at = offset + (coords16_ ? kKvx16GroupPatchOffset : kKvxGroupPatchOffset);
    return EndScope(kKvxEndGroup, false, at, [&](KvxLayoutWriter* w) {
        // Set inside the callback, hence after the end instruction: if that fills bytes 600 to
        // 609, the group stores 610, where a page or procedure would store 600. The caller's
        // layout is changed too.
        patch->endOffset = Tell();
        (coords16_ ? Kvx16WriteGroupPatch : KvxWriteGroupPatch)(w, *patch);
    });
}

int KvxWriter::WriteBeginProcedure(int id, int32_t* chunkOffset) {
    if (out_->CreateChunk(kKvxChunkProcedure)) return kUdxWriteError;
    *chunkOffset = out_->OpenChunkData() - 8;
    // The procedure must be in the table before its body is written; this gives its entry the
    // place of the chunk.
    if (tables_->procedures.SetOffset(id, *chunkOffset)) return kUdxWriteError;
    if (WriteRecord({kKvxBeginProcedure, KvxBeginProcedureLayout{}})) return kUdxWriteError;
    PushOwner(kKvxRefProcedures, id, -1, *chunkOffset);
    return kUdxOk;
}

int KvxWriter::WriteEndProcedure(const KvxBeginProcedureLayout& patch, int32_t chunkOffset,
                                 int32_t* endOffset) {
    KvxBeginProcedureLayout fields = patch;
    fields.endOffset = *endOffset = Tell();
    const int rc = EndScope(kKvxEndSection, true,
                            chunkOffset + (coords16_ ? kKvx16ProcedurePatchOffset : kKvxProcedurePatchOffset),
                            [&](KvxLayoutWriter* w) {
                                (coords16_ ? Kvx16WriteProcedurePatch : KvxWriteProcedurePatch)(w, fields);
                            });
    PopOwner();
    return rc;
}

// Gives the place of the target itself, not of the record: a 32-bit jump written at 1000 has its
// target at 1000 + 4 + 3 = 1007. The -1 stays there until PatchPosition replaces it.
int KvxWriter::WriteJumpAbsolute(int32_t* field) {
    // Header 4, then in 32-bit files the tag and item count 3: the target follows.
    *field = Tell() + (coords16_ ? kKvx16JumpTargetOffset : 7);
    return WriteRecord({kKvxJumpAbsolute, KvxJumpLayout{-1}});
}

// The target becomes the position at the time of the call, so call it when the stream stands where
// the jump should land.
int KvxWriter::PatchPosition(int32_t field) {
    patch_.Clear();
    patch_.I32(Tell());
    return Patch(field, patch_);
}

// ---- owners

void KvxWriter::PushOwner(int kind, int id, int page, int32_t start) {
    // A kind of 0 means pop, not push. Embedding markers carry kind 0 in their entry as well,
    // which is why they need PushEmbedding.
    if (kind == 0) return PopOwner();
    owners_.push_back({kind, id, 0, start, kind == kKvxRefLayer ? page : -1});
}

void KvxWriter::PushEmbedding(int key, int32_t offset) {
    owners_.push_back({0, -1, 1, offset, key});
}

// Removes the innermost entry whatever its sort. An embedding must therefore be popped before the
// scope around it ends, or the end of the scope takes off the marker and leaves the owner behind.
void KvxWriter::PopOwner() {
    if (!owners_.empty()) owners_.pop_back();
}

int KvxWriter::CurrentOwner(int* kind, int* page, int* id) const {
    for (auto it = owners_.rbegin(); it != owners_.rend(); ++it) {
        if (it->embedding) continue;
        *kind = it->kind;
        *page = it->page;
        *id = it->id;
        return 1;
    }
    *kind = *page = *id = 0;
    return 0;
}

int KvxWriter::AddOffsetUse(int kind, int32_t offset) {
    int ownerKind, page, id;
    // Without an owner there is no list to add to, and that is no error here, unlike in MakeLens.
    if (!CurrentOwner(&ownerKind, &page, &id)) return kUdxOk;
    return tables_->AddUse(ownerKind, page, id, {static_cast<int16_t>(kind), 0, offset}) ? kUdxWriteError
                                                                                         : kUdxOk;
}

int KvxWriter::AddProcedureUse(int kind, uint32_t data, uint32_t key) {
    // The data serves as the identity too, where a lens passes one of its own. Without a current
    // owner the procedure is still added, but no use is recorded.
    const int id = tables_->procedures.FindOrAdd(kind, data, data, key);
    if (id <= 0) return -1;
    int ownerKind, page, owner;
    if (CurrentOwner(&ownerKind, &page, &owner) &&
        tables_->AddUse(ownerKind, page, owner, {2, static_cast<int16_t>(kind), id}))
        return -1;
    return id;
}

int KvxWriter::WriteUseList(int kind, int page, int id) {
    const std::vector<KvxUseRecord>* uses = tables_->Uses(kind, page, id);
    // A missing or empty list writes no chunk and leaves its offset unset.
    if (!uses || uses->empty()) return kUdxOk;
    const int32_t at = KvxWriteUseList(out_, *uses);
    if (at < 0) return kUdxWriteError;
    return tables_->SetListOffset(kind, page, id, at) ? kUdxWriteError : kUdxOk;
}

int KvxWriter::WritePendingLenses() {
    int id;
    uint32_t data;
    KvxLayoutWriter w(out_->bigEndian());
    while (tables_->procedures.NextUnwritten(kKvxRefLens, &id, &data)) {
        auto found = lenses_.find(id);
        // A lens can be in the table without a source kept by this writer; there is nothing to
        // write for it, so the call fails.
        if (found == lenses_.end()) return kUdxWriteError;
        // Taken before the chunk is created, so it is the start of the chunk and not of its data.
        const int32_t at = Tell();
        w.Clear();
        if (coords16_)
            Kvx16WriteLensProcedure(&w, found->second);
        else
            KvxWriteLensProcedure(&w, found->second);
        // The layout is checked first, so one that cannot be encoded opens no chunk. SetOffset
        // comes last, when the chunk is complete, and it is what lets the loop move on to the next
        // lens.
        if (!w.ok() || out_->CreateChunk(kKvxChunkLens) || WriteBytes(w.bytes()) || out_->Ascend() ||
            tables_->procedures.SetOffset(id, at))
            return kUdxWriteError;
        lenses_.erase(found);
    }
    return kUdxOk;
}
