/*
 * Turns the instructions and table ids of a KVX picture into records a device can draw from.
 * ReadInstructionHeader checks an instruction against its chunk and stacks its end, ReadRecord
 * decodes the body, and EndInstruction or SkipToInstructionEnd takes that end off again. The
 * Resolve methods then replace ids in a decoded layout by entries of the shared reference tables.
 * Images, bitmaps and use lists are loaded on first use and kept in those tables, through side
 * reads that put the stream back where it was. Resolved records point into the caller's storage or
 * hold table handles, so both must outlive them.
 */
#include "kvxreader.h"

#include "kvximage.h"
#include "fontmgr.h"
#include "psfill.h"

#include <algorithm>
#include <cstring>

// ---- KvxStack

KvxStack::KvxStack(size_t elementSize) : elementSize_(elementSize), stride_(elementSize) {}

// Copies the element in and returns its slot, or null when memory runs out, with the count
// unchanged. The slot is valid only until a later push makes the block grow and move.
void* KvxStack::Push(const void* element) {
    size_t capacity = stride_ ? block_.size() / stride_ : 0;
    if (static_cast<size_t>(count_) == capacity) {
        // The first block holds initial_ elements and each later growth adds growth_: with 4 and 8
        // the capacity goes 4, 12, 20.
        size_t grown =
            capacity == 0 ? static_cast<size_t>(initial_) : capacity + static_cast<size_t>(growth_);
        try {
            block_.resize(grown * stride_);
        } catch (...) {
            return nullptr;
        }
    }
    uint8_t* slot = block_.data() + static_cast<size_t>(count_) * stride_;
    std::memcpy(slot, element, elementSize_);
    ++count_;
    return slot;
}

// The returned pointer still shows the popped element, but the next Push writes over it.
void* KvxStack::Pop() {
    if (count_ == 0) return nullptr;
    --count_;
    return block_.data() + static_cast<size_t>(count_) * stride_;
}

void* KvxStack::PopInto(void* out) {
    void* top = Pop();
    if (top) std::memcpy(out, top, elementSize_);
    return top;
}

// Index 0 is the top of the stack and count_ - 1 the oldest element; anything outside gives null.
void* KvxStack::Get(int i) {
    if (i < 0 || i >= count_) return nullptr;
    return block_.data() + static_cast<size_t>(count_ - 1 - i) * stride_;
}

int KvxStack::CopyOut(int i, void* out) {
    void* element = Get(i);
    if (!element) return 0;
    std::memcpy(out, element, elementSize_);
    return 1;
}

// Returns 1 when the value is taken and 0 when it is refused; zero and negative values are refused
// for each parameter.
int KvxStack::SetParameter(int what, int value) {
    if (value <= 0) return 0;
    switch (what) {
    case 1:
        // The stride is fixed once storage exists, because elements already stored would be looked
        // for at the wrong places.
        if (!block_.empty()) return 0;
        // Rounds the element size up to a multiple of the value: size 6 with value 4 gives (6 + 3)
        // / 4 * 4 = 8.
        stride_ = (elementSize_ + static_cast<size_t>(value) - 1) / static_cast<size_t>(value) *
                  static_cast<size_t>(value);
        return 1;
    case 2:
        initial_ = value;
        return 1;
    case 3:
        growth_ = value;
        return 1;
    default:
        return 0;
    }
}

namespace {

// Reads a chunk elsewhere in the form from inside the chunks being played, and comes back.
class ChunksAside {
  public:
    // The position is taken before the chunks are set aside, while it still belongs to the
    // instruction being played.
    explicit ChunksAside(KvxInputStream* in) : in_(in), position_(in->Tell()) { in_->SetChunksAside(); }
    // The outer chunks come back first, so that the seek runs with them in force. Being a
    // destructor, this also covers the early error returns of the callers.
    ~ChunksAside() {
        in_->RestoreChunks();
        in_->Seek(position_);
    }
    ChunksAside(const ChunksAside&) = delete;
    ChunksAside& operator=(const ChunksAside&) = delete;

  private:
    KvxInputStream* in_;
    int32_t position_;
};

} // namespace

// ---- instructions

KvxReader::KvxReader(KvxInputStream* in, KvxRefTables* tables, double factor, bool coords16)
    : in_(in), tables_(tables), factor_(factor), coords16_(coords16) {}

// Sets *end without stacking anything when the section or chunk is used up. Otherwise success
// leaves one entry on ends_, which the caller must remove through EndInstruction or
// SkipToInstructionEnd. On failure *code stays 0 and nothing is stacked.
int KvxReader::ReadInstructionHeader(int* code, bool* negative, bool* end) {
    *end = false;
    *negative = false;
    *code = 0;
    // Instructions start at even offsets: after one that ends at 101, the pad byte is passed and
    // the next is read at 102.
    int32_t p = in_->Tell();
    if ((p & 1) && in_->Remaining() > 0) {
        in_->Skip(1);
        ++p;
    }
    // A sectionEnd_ of 0 means no section limit. The limit is matched exactly, which is why
    // IsForwardTarget refuses jumps beyond it.
    if ((sectionEnd_ && p == sectionEnd_) || in_->Remaining() == 0) {
        *end = true;
        return kUdxOk;
    }
    // The whole instruction is checked against its chunk once, here; its body is then read
    // from these bytes alone.
    support::ByteReader head = in_->View(std::min<size_t>(in_->Remaining(), 8));
    in_->Seek(p);
    KvxInstructionHeader& h = header_;
    // The cast makes a negative size huge, so it fails this comparison too.
    if (KvxReadInstructionHeader(&head, &h) || static_cast<size_t>(h.size) > in_->Remaining())
        return UdxRaise(kUdxReadError);
    instructionStart_ = p;
    current_ = in_->View(static_cast<size_t>(h.size));
    if (!current_.ok()) return UdxRaise(kUdxReadError, current_.error());
    in_->Seek(p + h.headerSize);
    // Ends are stacked because a procedure can be read while an outer instruction is still open;
    // each level then finds its own end.
    int32_t instructionEnd = p + h.size;
    if (!ends_.Push(&instructionEnd)) return UdxRaise(kUdxReadError);
    *code = h.code;
    *negative = h.negative;
    return kUdxOk;
}

// Works on the header and bytes of the last ReadInstructionHeader, so it must run before another
// header is read. The end stays on the stack: this only looks at it.
int KvxReader::ReadRecord(KvxInstructionRecord* record) {
    KvxReadNotes notes;
    int rc = coords16_ ? Kvx16DecodeInstruction(current_.data(), current_.size(), in_->bigEndian(), factor_,
                                                record, &notes)
                       : KvxDecodeInstructionBody(header_, current_.data(), in_->bigEndian(), record, &notes);
    // The notes are added up before the result is checked, so that a body which fails still counts
    // its skipped items and flaws.
    skipped_ += notes.skippedItems;
    flaws_ += notes.flaws;
    if (rc) return UdxRaise(kUdxReadError);
    // The body is read: the stream stands at the instruction's end.
    int32_t end;
    if (ends_.CopyOut(0, &end)) in_->Seek(end);
    return kUdxOk;
}

// Takes the end off and moves there, wherever the reading of the body stopped. A seek that lands
// elsewhere counts as a read error.
int KvxReader::SkipToInstructionEnd() {
    int32_t end;
    if (!ends_.PopInto(&end)) return UdxRaise(kUdxReadError);
    return in_->Seek(end) == end ? kUdxOk : UdxRaise(kUdxReadError);
}

// Only takes the end off and leaves the position alone, so a jump made by the instruction stays in
// effect.
int KvxReader::EndInstruction() {
    return ends_.Pop() ? kUdxOk : UdxRaise(kUdxReadError);
}

// A target must lie after the start of the current instruction, so a jump cannot go back and loop.
// The end of the chunk or section itself is allowed and simply ends the reading there.
bool KvxReader::IsForwardTarget(int32_t position) const {
    int32_t limit = in_->Tell() + static_cast<int32_t>(in_->Remaining());
    return position > instructionStart_ && position <= limit && (!sectionEnd_ || position <= sectionEnd_);
}

// Tells whether whole chunks fill the range exactly, by walking from header to header. An empty
// range counts as a run; one whose start lies after its end does not. The stream position is put
// back afterwards.
bool KvxReader::IsChunkRun(int32_t from, int32_t to) {
    const int32_t keep = in_->Tell();
    // Kept in 64 bits because a damaged size field can carry the sum past the 32-bit range.
    int64_t at = from;
    bool run = true;
    while (run && at < to) {
        support::ByteReader head =
            in_->Seek(static_cast<int32_t>(at)) == at ? in_->View(8) : support::ByteReader();
        if (!head.ok() || head.size() < 8) {
            run = false;
            break;
        }
        // The four bytes of a chunk's name must be printable ASCII, which stops the walk early on
        // data that is no chunk header.
        for (size_t i = 0; i < 4; ++i)
            run = run && head.data()[i] >= 0x20 && head.data()[i] <= 0x7E;
        const uint32_t size = KvxLoadField(head.data() + 4, 4,
                                           in_->bigEndian() ? support::Endian::Big : support::Endian::Little);
        // An odd body is followed by a pad byte: size 5 advances 8 + 5 + 1 = 14 bytes.
        at += 8 + int64_t{size} + (size & 1);
    }
    in_->Seek(keep);
    return run && at == to;
}

// ---- index and procedure chunks

int KvxReader::ReadMasterIndex(int32_t position, int32_t (&master)[24]) {
    return KvxReadMasterIndex(in_, position, master) ? UdxRaise(kUdxReadError) : kUdxOk;
}

// Hands out the table's own list, read from the file on the first request. Success can still mean
// a null list, when the tables know no such owner, or an empty one, when no offset is recorded.
int KvxReader::ReadUseList(int kind, int pageId, int id, const std::vector<KvxUseRecord>** list) {
    *list = tables_->Uses(kind, pageId, id);
    if (!*list || !(*list)->empty()) return kUdxOk;
    int32_t at = tables_->GetListOffset(kind, pageId, id);
    if (at <= 0) return kUdxOk;
    std::vector<KvxUseRecord> read;
    int rc;
    {
        // The scope ends before the result is looked at, so the stream is back in place on the
        // error path as well.
        ChunksAside aside(in_);
        rc = KvxReadUseList(in_, at, &read);
    }
    if (rc) return UdxRaise(kUdxReadError);
    for (const KvxUseRecord& use : read)
        if (tables_->AddUse(kind, pageId, id, use)) return UdxRaise(kUdxReadError);
    *list = tables_->Uses(kind, pageId, id);
    return kUdxOk;
}

// On success the procedure's chunk stays entered with the stream after its first record, and the
// caller must call LeaveProcedure. On failure the chunk has already been left.
int KvxReader::ReadBeginProcedure(int32_t offset, KvxBeginProcedureLayout* procedure) {
    int chunk = kKvxChunkProcedure;
    if (offset <= 0 || in_->EnterChunk(chunk, offset)) return UdxRaise(kUdxReadError);
    int code;
    bool negative, end;
    KvxInstructionRecord record;
    if (ReadInstructionHeader(&code, &negative, &end) || end || code != kKvxBeginProcedure ||
        ReadRecord(&record)) {
        // A nonzero code shows that a header was read and its end stacked; without this the entry
        // would be taken for that of the outer instruction.
        if (!end && code) SkipToInstructionEnd();
        in_->LeaveChunk(chunk);
        return UdxRaise(kUdxReadError);
    }
    // ReadRecord has already moved to the instruction's end, so only the stack entry is left to
    // remove.
    EndInstruction();
    *procedure = std::get<KvxBeginProcedureLayout>(record.body);
    return kUdxOk;
}

// Closes the chunk that a successful ReadBeginProcedure left open.
int KvxReader::LeaveProcedure() {
    int chunk = kKvxChunkProcedure;
    return in_->LeaveChunk(chunk) ? UdxRaise(kUdxReadError) : kUdxOk;
}

// Unlike ReadBeginProcedure, this leaves the lens chunk again and restores the stream in every
// case, so nothing has to be closed afterwards.
int KvxReader::ReadLensRecord(int32_t position, KvxLensProcedureLayout* lens) {
    ChunksAside aside(in_);
    if (position <= 0 || in_->EnterChunk(kKvxChunkLens, position)) return UdxRaise(kUdxReadError);
    // The view has the exact length of the record, so a chunk too short for it shows up in the
    // reader's state, checked after leaving.
    KvxLayoutReader r(in_->View(coords16_ ? 22 : kKvxLensProcedureSize));
    if (coords16_)
        Kvx16ReadLensProcedure(&r, factor_, lens);
    else
        KvxReadLensProcedure(&r, lens);
    if (in_->LeaveChunk(kKvxChunkLens)) return UdxRaise(kUdxReadError);
    return r.ok() ? kUdxOk : UdxRaise(kUdxReadError, r.error());
}

// ---- references

int KvxReader::ResolveColour(int id, ColorRecord* colour) const {
    // Valid ids start at 1. For zero, negative or unknown ids the caller's colour is left as it
    // was.
    const ColorRecord* known = id > 0 ? tables_->colours.ById(id) : nullptr;
    if (!known) return UdxRaise(kUdxReadError, "colour not in the colour table");
    *colour = *known;
    return kUdxOk;
}

int KvxReader::ResolveScreen(int id, HalftoneScreen* screen) const {
    *screen = {};
    const KvxScreenKey* key = id > 0 ? tables_->screens.ById(id) : nullptr;
    if (!key) return UdxRaise(kUdxReadError, "screen not in the screen table");
    // The key is the screen packed into 16 bytes, read in order as fields of 2, 2, 4, 4, 2 and 2
    // bytes. The second one is passed over but must be read to keep the rest aligned.
    support::ByteReader r(key->data(), key->size());
    screen->spotFunction = r.U16();
    r.U16();
    screen->flag = r.U32();
    screen->angle = r.I32();
    screen->frequency = r.I16();
    screen->parameter = r.I16();
    return kUdxOk;
}

int KvxReader::ReadImageList(int32_t at, KvxStoredImage* stored) {
    if (at <= 0) return UdxRaise(kUdxReadError);
    ChunksAside aside(in_);
    return KvxReadImageList(in_, at, stored, coords16_);
}

// Returns 0 on any failure. The block belongs to the bitmap table once stored there, so callers
// must not free it, and later requests for the same id get the same handle.
MemHandle KvxReader::LoadBitmap(int id) {
    if (MemHandle known = tables_->bitmaps.GetHandle(id)) return known;
    KvxStoredImage stored;
    int rc = ReadImageList(tables_->bitmaps.GetOffset(id), &stored);
    if (rc || (stored.info.kind != kBitmapFileBm && stored.info.kind != kBitmapFilePm)) return 0;
    // The image reader turns the stored file into a packed DIB, a 'PM' one through its
    // conversion back to 'BM'.
    const bool pm = stored.data.size() >= 2 && stored.data[0] == 'P' && stored.data[1] == 'M';
    KvxImageReader images(in_);
    KvxImageResult image{};
    // The stored file is read as little-endian whatever the byte order of the picture around it.
    const support::ByteReader bytes(stored.data.data(), stored.data.size(), support::Endian::Little);
    if (images.ReadImageFrom(bytes, stored.info.kind, pm ? kBitmapFilePm : kBitmapFileBm, &image)) return 0;
    MemHandle block = image.dib;
    if (!block) return 0;
    // Until the table accepts the block it is owned here, hence the free on refusal.
    if (!tables_->bitmaps.SetHandle(id, block)) {
        MemFree(block);
        return 0;
    }
    return block;
}

namespace {

// A decoded 'RI' file as plain rows: run-length rows unpacked.
RasterImage* PlainRasterImage(const std::vector<uint8_t>& file) {
    // The caller owns the result. Unpacking makes a new image, so the packed one is freed, and a
    // failed unpacking comes out as null.
    RasterImage* image = nullptr;
    if (file.size() < 2 || file[0] != 'R' || file[1] != 'I' ||
        KvxDecodeRasterImage(file.data(), file.size(), &image))
        return nullptr;
    if (image->storage != kStoragePacked) return image;
    RasterImage* plain = RasterImageUnpackRuns(image);
    RasterImageFree(image);
    return plain;
}

// A named image of an 'RI' file; the record naming a palette makes it indexed, which only
// index sizes of pixel can be.
NamedImage* NamedImageOfFile(const std::vector<uint8_t>& file) {
    RasterImage* image = PlainRasterImage(file);
    if (!image) return nullptr;
    NamedImage* named = nullptr;
    const int bits = image->bitsPerPixel;
    // An image with a palette passes only at 1, 4 or 8 bits: a 24-bit one with a palette gives
    // null, while without a palette any depth goes on to the conversion.
    if (!image->palette || bits == 1 || bits == 4 || bits == 8) {
        if (image->palette) image->type = RIMG_INDEXED;
        named = NamedImageFromRasterImage(image);
    }
    RasterImageFree(image);
    return named;
}

} // namespace

// The image handed out is the table's and is not to be released by the caller. An id whose element
// already holds a stream is refused.
int KvxReader::LoadTableImage(int id, NamedImage** out) {
    *out = nullptr;
    if (id <= 0) return UdxRaise(kUdxReadError, "image id out of range");
    NamedImage* known = nullptr;
    if (!tables_->images.GetImage(id, &known, nullptr) && known) {
        *out = known;
        return kUdxOk;
    }
    // An element holds an image or a stream, never both: the table frees only one of them.
    TempStreamId stream = 0;
    if (!tables_->images.GetStream(id, &stream, nullptr) && stream) return UdxRaise(kUdxReadError);
    KvxStoredImage stored;
    if (ReadImageList(tables_->images.GetOffset(id), &stored)) return UdxRaise(kUdxReadError);
    NamedImage* image = nullptr;
    // The kinds accepted depend on the form: 32-bit files take only 'RI' here, 16-bit ones 'BM' as
    // well. Any other kind leaves the image null and fails below.
    if (coords16_) {
        // 16-bit files keep 'BM' files here too, and no masks.
        if (stored.info.size == 0) return UdxRaise(kUdxReadError);
        if (stored.info.kind == kBitmapFileBm) {
            if (KvxLoadBmpImage(stored.data.data(), stored.data.size(), &image))
                return UdxRaise(kUdxReadError);
        } else if (stored.info.kind == kBitmapFileRi) {
            image = NamedImageOfFile(stored.data);
        }
    } else if (stored.info.kind == kBitmapFileRi) {
        image = NamedImageOfFile(stored.data);
    }
    if (!image) return UdxRaise(kUdxReadError, "image file that cannot be read");
    // A declared mask of kind 'RI' that cannot be read or attached refuses the whole image, since
    // drawing it unmasked would show what the mask hides.
    if (stored.hasMask && stored.maskInfo.kind == kBitmapFileRi) {
        NamedImage* mask = NamedImageOfFile(stored.mask);
        bool masked = mask && NamedImageSetMask(image, mask);
        // The reference held here is given up whether or not the mask was attached.
        NamedImageRelease(mask);
        if (!masked) {
            NamedImageRelease(image);
            return UdxRaise(kUdxReadError);
        }
    }
    if (tables_->images.SetImage(id, image)) {
        NamedImageRelease(image);
        return UdxRaise(kUdxReadError);
    }
    *out = image;
    return kUdxOk;
}

// The counterpart of LoadTableImage for elements kept as stored bytes. Id 0 succeeds with stream
// 0, meaning no image.
int KvxReader::LoadImageStream(int id, TempStreamId* out) {
    *out = 0;
    if (id == 0) return kUdxOk;
    TempStreamId known = 0;
    int kind = 0;
    if (!tables_->images.GetStream(id, &known, &kind) && known) {
        *out = known;
        return kUdxOk;
    }
    // An element already known as an 'RI' image goes through LoadTableImage, not through a stream.
    if (kind == kKvxImageRi) return UdxRaise(kUdxReadError);
    KvxStoredImage stored;
    int rc = ReadImageList(tables_->images.GetOffset(id), &stored);
    if (rc || stored.info.size == 0 || stored.data.empty()) return UdxRaise(kUdxReadError);
    TempStreamId stream = 0;
    HMMIO h = TempStreamCreate(&stream, 0);
    if (!h) return UdxRaise(kUdxReadError);
    const LONG n = static_cast<LONG>(stored.data.size());
    bool written = mmioWrite(h, reinterpret_cast<const char*>(stored.data.data()), n) == n;
    // Closing can be what flushes buffered data, so its failure counts as a failed write.
    if (TempMmioClose(h) != 1) written = false;
    DWORD tag = 0;
    // The stream passes to the table only when the last step of this chain succeeds; until then a
    // failure releases it here.
    if (!written || !TempStreamGetTag(stream, &tag) || !TempStreamSetTag(stream, tag | 0x40) ||
        tables_->images.SetStream(id, stream, loadOption_)) {
        TempStreamRelease(stream);
        return UdxRaise(kUdxReadError);
    }
    *out = stream;
    return kUdxOk;
}

int KvxReader::ResolveFill(const KvxFillLayout& l, UdxFill* fill) {
    // Only the bytes that the fill's kind uses are cleared: devices read no further.
    fill->kind = l.kind;
    // FillGetSize works from the kind, so the kind is set before the clear, which wipes it, and
    // again after it.
    std::memset(fill, 0, static_cast<size_t>(std::min<int32_t>(FillGetSize(fill), sizeof(UdxFill))));
    fill->kind = l.kind;
    auto tile = [](const KvxTileLayout& t, FillTile* out) {
        out->width = t.width;
        out->height = t.height;
        out->xOffset = t.xOffset;
        out->yOffset = t.yOffset;
        out->stagger = t.stagger;
        out->flags = t.flags;
    };
    switch (l.kind) {
    case kFillNone:
        return kUdxOk;
    case kFillUniform:
        if (ResolveColour(l.colour, &fill->uniform.colour)) return UdxRaise(kUdxReadError);
        // A screen is optional: an id of 0 or less leaves the cleared one in place.
        if (l.screen > 0 && ResolveScreen(l.screen, &fill->uniform.screen)) return UdxRaise(kUdxReadError);
        return kUdxOk;
    case kFillFountain: {
        FillFountain& f = fill->fountain;
        // The stops go into a fixed array, so the count is checked before the first is written.
        if (l.stops.size() > static_cast<size_t>(kFountainMaxStops)) return UdxRaise(kUdxReadError);
        f.type = l.type;
        f.edgePad = l.edgePad;
        f.angle = l.angle;
        f.centreX = l.centreX;
        f.centreY = l.centreY;
        f.steps = l.steps;
        f.blend = l.blend;
        f.midFlag = l.midFlag;
        f.midPoint = l.midPoint;
        f.stopCount = static_cast<int16_t>(l.stops.size());
        for (size_t i = 0; i < l.stops.size(); ++i) {
            if (ResolveColour(l.stops[i].colour, &f.stops[i].colour)) return UdxRaise(kUdxReadError);
            f.stops[i].position = static_cast<uint16_t>(l.stops[i].position);
        }
        if (l.screen > 0 && ResolveScreen(l.screen, &f.screen)) return UdxRaise(kUdxReadError);
        return kUdxOk;
    }
    // These kinds have no data beyond the kind set above.
    case kFillBare3:
    case kFillBare4:
    case kFillBare5:
        return kUdxOk;
    case kFillPostScript: {
        // The file's atom belonged to the writer: the procedure is looked up by its name.
        const uint16_t atom = PsFillFindAtom(l.name.c_str());
        // Returned without being raised here; ResolveStyle turns any failure of a fill into a read
        // error.
        if (!atom) return kUdxWriteError;
        fill->postScript.atom = static_cast<int16_t>(atom);
        // Parameters beyond the fixed array are dropped, and paramCount gives the number kept.
        size_t n = std::min<size_t>(l.params.size(), kPostScriptFillParams);
        fill->postScript.paramCount = static_cast<int16_t>(n);
        std::copy_n(l.params.begin(), n, fill->postScript.params);
        return kUdxOk;
    }
    case kFillMonoBitmap1:
    case kFillMonoBitmap2: {
        FillMonoBitmap& m = fill->mono;
        // The handle stays the bitmap table's; the fill only borrows it.
        m.bitmap = LoadBitmap(l.id);
        if (!m.bitmap) return UdxRaise(kUdxReadError, "bitmap of the fill not loaded");
        tile(l.tile, &m.tile);
        if (ResolveColour(l.colour, &m.first) || ResolveColour(l.colour2, &m.second))
            return UdxRaise(kUdxReadError);
        if (l.screen > 0 && ResolveScreen(l.screen, &m.screen)) return UdxRaise(kUdxReadError);
        return kUdxOk;
    }
    case kFillColorBitmap:
    case kFillVector:
    case kFillTexture: {
        // A texture contains a pattern of its own, so one piece of code fills either place. Only
        // the id is stored: nothing is loaded here, unlike the bitmap of a mono fill.
        FillPattern& p = l.kind == kFillTexture ? fill->texture.pattern : fill->pattern;
        p.pattern = l.id;
        tile(l.tile, &p.tile);
        p.area = {l.area.left, l.area.top, l.area.right, l.area.bottom};
        if (l.kind == kFillTexture) {
            FillTexture& t = fill->texture;
            t.value = l.texture.value;
            t.values[0] = static_cast<int16_t>(l.texture.first);
            t.values[1] = l.texture.second;
            // Copying one byte less than the field leaves its last byte at the cleared zero, so a
            // long name is cut but still terminated.
            for (int i = 0; i < 3; ++i)
                std::strncpy(t.names[i], l.texture.names[i].c_str(), sizeof t.names[i] - 1);
            size_t n = std::min<size_t>(l.texture.params.size(), 12);
            t.paramCount = static_cast<int16_t>(n);
            for (size_t i = 0; i < n; ++i)
                std::copy_n(l.texture.params[i].begin(), 4, t.params[i].values);
        }
        return kUdxOk;
    }
    default:
        return UdxRaise(kUdxReadError, "fill kind out of range");
    }
}

// Starts from the default outline, which is what remains when the id or its line style is unknown.
int KvxReader::ResolveOutline(int id, UdxOutline* outline) {
    OutlineInitDefault(outline, nullptr);
    const KvxOutlineKey* key = id > 0 ? tables_->outlines.ById(id) : nullptr;
    if (!key) return kUdxWriteError;
    // The order of the ids is line style, screen, colour, arrow pair, pen, dash.
    std::array<int16_t, 6> ids = KvxOutlineKeyIds(*key);
    KvxOutlineTable& o = tables_->outlines;
    const KvxLineStyleKey* style = o.lineStyles().ById(ids[0]);
    if (!style) return kUdxWriteError;
    *outline = {};
    outline->flags = (*style)[0];
    // An outline that draws nothing returns before its other ids are looked up, so missing pens or
    // colours do not make it fail.
    if (outline->flags == 0 || (outline->flags & kOutlineNone)) {
        outline->flags = kOutlineNone;
        return kUdxOk;
    }
    // One value packs both: 0x21 gives cap 1 and join 2.
    outline->cap = (*style)[1] & 0x0F;
    outline->join = (*style)[1] >> 4;
    const KvxArrowPairKey* pair = o.arrowPairs().ById(ids[3]);
    const KvxPenKey* pen = o.pens().ById(ids[4]);
    const KvxDashKey* dash = o.dashes().ById(ids[5]);
    if (!pair || !pen || !dash || ResolveColour(ids[2], &outline->colour)) return kUdxWriteError;
    if (ids[1] > 0 && ResolveScreen(ids[1], &outline->screen)) return kUdxWriteError;
    KvxPenLayout p = PenOfKey(*pen);
    // A pen whose nib matrix is not finite would draw nothing that can be measured.
    if (!KvxFiniteTransform(p.nib)) return kUdxWriteError;
    outline->width = p.width;
    outline->aspect = p.stretch;
    outline->nibAngle = p.nibAngle;
    outline->matrix = p.nib;
    std::vector<int16_t> dashes = DashesOfKey(*dash);
    outline->dashCount = static_cast<int16_t>(dashes.size());
    std::copy(dashes.begin(), dashes.end(), outline->dashes);
    std::array<int16_t, 2> arrows = PairOfKey(*pair);
    for (int i = 0; i < 2; ++i) {
        // Id 0 means no arrowhead at that end, and the handle stays empty.
        if (arrows[i] == 0) continue;
        ChunksAside aside(in_);
        MemHandle block = KvxLoadArrowhead(in_, tables_, arrows[i], form());
        if (!block) return kUdxWriteError;
        (i == 0 ? outline->startArrow : outline->endArrow) = block;
    }
    return kUdxOk;
}

// The style's pointers lead into *out itself, so the record must stay where it is for as long as
// the style is used. Parts whose flag is not set stay null; after a failure the record may be half
// filled.
int KvxReader::ResolveStyle(const KvxStyleLayout& l, KvxStyleRecord* out) {
    out->style = {};
    if (l.flags & kKvxStyleMarker) return UdxRaise(kUdxReadError, "style with a marker");
    // A fill of kind 0 is no fill, as a writer stores it: the device is handed none, so a copy
    // of the picture draws what the picture drew.
    if ((l.flags & kKvxStyleFill) && l.fill.kind != kFillNone) {
        if (ResolveFill(l.fill, &out->fill)) return UdxRaise(kUdxReadError);
        out->style.fill = &out->fill;
    }
    if (l.flags & kKvxStyleOutline) {
        if (ResolveOutline(l.outline, &out->outline)) return UdxRaise(kUdxReadError);
        out->style.outline = &out->outline;
    }
    if (l.flags & kKvxStyleLens) {
        // The file's fields as the lens layer reads them: the procedure is the lens key, value A
        // the frozen flag and the origin the frozen viewpoint.
        const KvxLensLayout& f = l.lens;
        UdxLensRecord& lens = out->lens;
        lens = {};
        lens.kind = f.kind;
        lens.key = f.procedure;
        lens.frozen = f.valueA;
        lens.valueB = f.valueB;
        lens.viewX = f.originX;
        lens.viewY = f.originY;
        ColorRecord first{}, second{};
        // 16-bit files do not store the second colour of a colour lens nor the colours of an
        // override lens: those stay 0.
        auto colour = [&](int16_t id, ColorRecord* c) {
            return coords16_ && id == 0 ? kUdxOk : ResolveColour(id, c);
        };
        // Only these two kinds look colours up, so an unknown colour id in another kind of lens
        // does no harm.
        if ((f.kind == kLensColour || f.kind == kLensOverride) &&
            (colour(f.colour, &first) || colour(f.colour2, &second)))
            return UdxRaise(kUdxReadError);
        if (f.kind == kLensColour) {
            lens.lens.value = f.operation;
            lens.lens.value2 = f.parameter;
            lens.lens.first = first;
            lens.lens.second = second;
        } else if (f.kind == kLensOverride) {
            lens.override = {f.mode, first, f.mode2, second};
        } else {
            // Other kinds have a single number, which goes where a colour lens puts its operation.
            lens.lens.value = f.parameter;
        }
        out->style.lens = &out->lens;
    }
    if (l.flags & kKvxStyleContainer) {
        out->container[0] = l.container;
        out->container[1] = l.containerFlag;
        out->container[2] = 0;
        out->style.container = out->container;
    }
    return kUdxOk;
}

// Index and style come from the font table, size and angle from the reference. An unknown font is
// reported but not raised, so a caller can tell it from damage.
int KvxReader::ResolveFont(const KvxFontRefLayout& l, KvxFontChoice* out) {
    int32_t index = 0;
    uint32_t style = 0;
    if (l.font <= 0 || tables_->fonts.GetFont(l.font, &index, &style)) return kUdxWriteError;
    *out = {index, style, l.size, l.angle};
    return kUdxOk;
}

// A bad style gives a read error, a missing font a write error. Both style records are the
// caller's and must outlive *out, which points into them; they are separate because the bullet's
// style is in use together with the text's.
int KvxReader::ResolveParagraph(const KvxParagraphLayout& l, KvxStyleRecord* style, KvxStyleRecord* bullet,
                                KvxParagraphArgs* out) {
    *out = {};
    out->layout = l;
    auto font = [&](const KvxFontRefLayout& ref, KvxFontChoice* choice) {
        return ResolveFont(ref, choice) == 0;
    };
    // Paired fonts are stored as ids alone, so their size and angle are 0.
    auto id = [&](int16_t fontId, KvxFontChoice* choice) { return font({fontId, 0, 0}, choice); };
    if (ResolveStyle(l.style, style)) return UdxRaise(kUdxReadError);
    out->style = &style->style;
    // Once a font is missing, the remaining lookups are skipped, the bullet's style among them,
    // and the fields not reached stay empty.
    bool ok = font(l.font, &out->font);
    if (ok && l.fontPair) ok = id(l.font2, &out->font2) && id(l.font3, &out->font3);
    if (ok && l.bullet) {
        if (ResolveStyle(l.bulletStyle, bullet)) return UdxRaise(kUdxReadError);
        out->bulletStyle = &bullet->style;
        ok = font(l.bulletFont, &out->bulletFont);
        if (ok && l.bulletFontPair)
            ok = id(l.bulletFont2, &out->bulletFont2) && id(l.bulletFont3, &out->bulletFont3);
    }
    if (ok && l.item10) ok = font(l.item10Font, &out->item10Font);
    if (ok && l.extraFontPair) ok = id(l.extraFont2, &out->extraFont2) && id(l.extraFont3, &out->extraFont3);
    return ok ? kUdxOk : kUdxWriteError;
}

int KvxReader::ResolveCharInfo(const KvxCharInfoLayout& l, KvxStyleRecord* style, KvxCharInfoArgs* out) {
    *out = {};
    out->layout = l;
    // Either of the two low bits asks for the font. With neither set the font stays zeroed, though
    // the layout copy still carries its fields.
    if ((l.flags & 0x3) && ResolveFont({l.font, l.size, l.angle}, &out->font)) return kUdxWriteError;
    if (l.flags & 0x30) {
        if (ResolveStyle(l.style, style)) return UdxRaise(kUdxReadError);
        out->style = &style->style;
    }
    return kUdxOk;
}

// A polygon area borrows the layout's point and type arrays instead of copying them, so the layout
// must stay alive and unchanged while the area is in use.
int KvxReader::MakeClipArea(KvxClipLayout* l, ClipArea* area) {
    *area = {};
    area->kind = static_cast<ClipAreaKind>(l->kind);
    switch (l->kind) {
    case kClipAreaNone:
        return kUdxOk;
    case kClipAreaBandX:
    // Both bands use the same two limits; the kind alone tells the axis.
    case kClipAreaBandY:
        area->band.low = l->low;
        area->band.high = l->high;
        return kUdxOk;
    case kClipAreaRect:
        area->rect.top = l->rect.top;
        area->rect.left = l->rect.left;
        area->rect.bottom = l->rect.bottom;
        area->rect.right = l->rect.right;
        return kUdxOk;
    case kClipAreaPolygon:
        // The area has a single count for both arrays, so unequal lengths would let a device read
        // past the shorter one.
        if (l->polygon.points.size() != l->polygon.types.size())
            return UdxRaise(kUdxReadError, "clip polygon with points and types apart");
        area->polygon.count = static_cast<int32_t>(l->polygon.points.size());
        static_assert(sizeof(KvxPoint) == sizeof(POINT));
        area->polygon.points = reinterpret_cast<POINT*>(l->polygon.points.data());
        area->polygon.types = reinterpret_cast<PathNodeType*>(l->polygon.types.data());
        return kUdxOk;
    default:
        return UdxRaise(kUdxReadError, "clip area kind out of range");
    }
}

// The seven words are three for the first set, three for the second and the amount last: words 0
// to 2, 3 to 5 and 6.
void KvxReader::MakeTint(const KvxPushTintLayout& l, ColorFilter* tint) {
    *tint = {};
    tint->key = l.key;
    tint->kind = l.kind;
    for (int i = 0; i < 3; ++i) {
        tint->first[i] = l.words[i];
        tint->second[i] = l.words[3 + i];
    }
    tint->amount = l.words[6];
    // Comes last because the filter must have its fields before it is prepared.
    ClrFilterPrepare(tint);
}
