/*
 * Stores the shared parts of a picture once each, names them by 1-based ids, and writes and reads
 * the index chunks that record where they lie. When writing, the FindOrAdd methods give out ids.
 * NextUnwritten and SetOffset then let a caller store the elements whose offset is still -1, and
 * KvxWriteIndexList saves the offsets last. When reading, the index readers recover those offsets,
 * and the Place methods make elements under the ids the file dictates. The key makers in between
 * flatten structures into fixed byte arrays, because the tables compare records with memcmp.
 */
#include "kvxrefs.h"

#include <bit>
#include <cstring>

// Equal keys mean one table entry, so bytes the model does not use must not differ. With model 4,
// the value bytes 10 20 30 40 become 10 20 30 0, and a colour that differs just in the fourth byte
// gets the same id.
ColorRecord KvxColorKey(const ColorRecord& colour) {
    // The value bytes each model keeps, as a mask over the four (byte i at bits 8i).
    uint32_t kept;
    switch (colour.model) {
    case 1:
    case 2:
    case 3:
    case 6:
    case 7:
    case 8:
        kept = 0xFFFFFFFFu;
        break;
    case 4:
    case 5:
        kept = 0x00FFFFFFu;
        break; // a 16-bit word and a byte
    case 9:
        // One byte counts here: values 5 77 1 2 and 5 0 0 0 give the same key.
        kept = 0x000000FFu;
        break;
    default:
        // No value byte is kept for an unlisted model, so two such colours are told apart by model
        // and palette kind alone.
        kept = 0;
        break;
    }
    // Members not copied below stay zero. The colour table compares whole records, so a leftover
    // in one of them would split equal colours into two entries.
    ColorRecord key{};
    key.model = colour.model;
    key.paletteKind = colour.paletteKind;
    // On a little-endian machine byte i of the value already sits at bits 8i, as in the mask, so
    // one AND covers the four bytes. The other branch shifts the mask for each byte and reaches
    // the same result.
    if constexpr (std::endian::native == std::endian::little) {
        uint32_t value;
        std::memcpy(&value, colour.value, 4);
        value &= kept;
        std::memcpy(key.value, &value, 4);
    } else {
        for (size_t i = 0; i < 4; ++i)
            key.value[i] = static_cast<uint8_t>(colour.value[i] & (kept >> (8 * i)));
    }
    return key;
}

// ---- memory blocks

MemHandle KvxDuplicateBlock(MemHandle handle) {
    if (!handle) return 0;
    // Zero or a negative size means there is nothing to copy. The test also keeps the cast for
    // memcpy from turning a negative size into a huge one.
    int32_t size = MemSize(handle);
    if (size <= 0) return 0;
    // Each step from here runs only if the one before it worked, so a single path at the end can
    // release exactly what was taken.
    const void* from = MemLock(handle, 0);
    MemHandle copy = from ? MemAlloc(1, 0, size) : 0;
    void* to = copy ? MemLock(copy, 0) : nullptr;
    if (to) {
        std::memcpy(to, from, static_cast<size_t>(size));
        MemUnlock(copy);
    } else if (copy) {
        // The new block exists but could not be locked. Nobody else knows its handle yet, so it is
        // freed here and the caller gets 0.
        MemFree(copy);
        copy = 0;
    }
    // The source is unlocked on success and failure alike, but only when its own lock succeeded,
    // which keeps locks and unlocks paired.
    if (from) MemUnlock(handle);
    return copy;
}

// Frees the copies and leaves the source handles alone, since those belong to the caller. An
// element made by Place has no copy until SetHandle gives it one, hence the test.
KvxBlobTable::~KvxBlobTable() {
    for (int i = 0; i < elements_.Count(); ++i)
        if (elements_.Get(i)->copy) MemFree(elements_.Get(i)->copy);
}

// Matches by the handle's value and the key, not by the block's contents: the same bytes under two
// handles get two ids. The search runs from the newest element back.
int KvxBlobTable::FindOrAdd(MemHandle handle, uint32_t key) {
    for (int i = elements_.Count(); i-- > 0;) {
        KvxBlobRef* e = elements_.Get(i);
        if (e->source == handle && e->key == key) {
            // The count stops at 32767 instead of wrapping to a negative number.
            if (e->uses < INT16_MAX) ++e->uses;
            return i + 1;
        }
    }
    MemHandle copy = KvxDuplicateBlock(handle);
    if (!copy) return -1;
    // A new element starts with one use and offset -1, the mark by which NextUnwritten finds it.
    int id = elements_.Append({key, handle, copy, 1, -1});
    // The table is full, so no element took the copy over and it has to be freed here.
    if (id < 0) MemFree(copy);
    return id;
}

// The table still owns the handle it returns. It stops being valid once SetHandle replaces the
// block or the table is destroyed.
MemHandle KvxBlobTable::GetHandle(int id) const {
    const KvxBlobRef* e = elements_.ById(id);
    return e ? e->copy : 0;
}

int16_t KvxBlobTable::Uses(int id) const {
    const KvxBlobRef* e = elements_.ById(id);
    return e ? e->uses : 0;
}

// Any offset but -1 marks the element as written; storing -1 makes NextUnwritten report it again.
int KvxBlobTable::SetOffset(int id, int32_t offset) {
    KvxBlobRef* e = elements_.ById(id);
    if (!e) return kKvxNoSuchElement;
    e->offset = offset;
    return kUdxOk;
}

int32_t KvxBlobTable::GetOffset(int id) const {
    const KvxBlobRef* e = elements_.ById(id);
    return e ? e->offset : -1;
}

// Each call scans from the first element, so it gives the same answer until SetOffset has been
// called for that id. A loop that forgets to do so never ends. On 0 the outputs are left
// untouched.
int KvxBlobTable::NextUnwritten(int* id, MemHandle* handle) const {
    for (int i = 0; i < elements_.Count(); ++i) {
        const KvxBlobRef* e = elements_.Get(i);
        if (e->offset == -1) {
            *id = i + 1;
            *handle = e->copy;
            return 1;
        }
    }
    return 0;
}

// ---- outline keys

namespace {

// Little-endian fields packed straight into a key: keys are made for every shape, so no
// buffer is allocated. Bytes past the key's size are dropped; the rest stays zero.
template <size_t N> class KeyPacker {
  public:
    // A field of known size: the packing of a whole key folds into a few stores.
    template <size_t n> KeyPacker& Put(uint64_t v) {
        // The position never passes N, so the subtraction cannot underflow. With N = 4 and two
        // bytes used, a 4-byte field stores its two low bytes and loses the others; any later
        // field then writes nothing.
        if (n > N - at_) { // the key's end cuts the field
            for (size_t i = 0; at_ < N; ++i)
                key_[at_++] = static_cast<uint8_t>(v >> (8 * i));
            return *this;
        }
        // The low n bytes of v come first in memory here, so a plain copy gives the same bytes as
        // the loop: 0x0102 as two bytes is 02 01 either way.
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(&key_[at_], &v, n);
        } else {
            for (size_t i = 0; i < n; ++i)
                key_[at_ + i] = static_cast<uint8_t>(v >> (8 * i));
        }
        at_ += n;
        return *this;
    }
    KeyPacker& U16(uint32_t v) { return Put<2>(v); }
    // Negative numbers keep their low 16 bits: -2 is stored as FE FF.
    KeyPacker& I16(int32_t v) { return Put<2>(static_cast<uint16_t>(v)); }
    KeyPacker& U32(uint32_t v) { return Put<4>(v); }
    KeyPacker& I32(int32_t v) { return Put<4>(static_cast<uint32_t>(v)); }
    KeyPacker& U64(uint64_t v) { return Put<8>(v); }
    const std::array<uint8_t, N>& key() const { return key_; }

  private:
    std::array<uint8_t, N> key_{};
    size_t at_ = 0;
};

} // namespace

// The fields take 2 + 2 + 4 + 4 + 2 + 2 bytes and fill the 16-byte key exactly. Changing a width
// or the order changes the record's layout.
KvxScreenKey KvxMakeScreenKey(const HalftoneScreen& screen) {
    KeyPacker<16> w;
    w.U16(screen.spotFunction).U16(0).U32(screen.flag).I32(screen.angle);
    w.I16(screen.frequency).I16(screen.parameter);
    return w.key();
}

// The second byte holds the join in its high four bits and the cap in its low four: join 1 with
// cap 2 gives 0x12. When the outline draws nothing, both are left out so that they cannot split
// otherwise equal styles.
KvxLineStyleKey KvxMakeLineStyleKey(const UdxOutline& outline) {
    KvxLineStyleKey key{};
    key[0] = static_cast<uint8_t>(outline.flags);
    key[1] = (outline.flags & kOutlineNone) ? 0 : static_cast<uint8_t>((outline.join << 4) | outline.cap);
    return key;
}

// The leading fields take 16 bytes and the six matrix doubles 48, which makes up the 64-byte key.
KvxPenKey KvxMakePenKey(const UdxOutline& outline) {
    KeyPacker<64> w;
    w.I32(outline.width).I16(outline.aspect).U16(0).I32(outline.nibAngle);
    // The word tells an identity matrix (1) from any other (2); the six matrix values are stored
    // in both cases.
    w.U16(TransfoIsIdentity(&outline.matrix) ? 1 : 2).U16(0);
    // Doubles enter the key as their bit patterns because keys compare as bytes. So 0.0 and -0.0
    // give different keys although they are equal as numbers.
    auto bits = [](double v) {
        uint64_t b;
        std::memcpy(&b, &v, sizeof b);
        return b;
    };
    const TransfoMatrix& m = outline.matrix;
    w.U64(bits(m.a)).U64(bits(m.b)).U64(bits(m.c)).U64(bits(m.d)).U64(bits(m.e)).U64(bits(m.f));
    return w.key();
}

// The key is a count word followed by the lengths, 2 + 10 * 2 = 22 bytes at most. Two dashes of 3
// and 1 give 02 00 03 00 01 00 and then zeros.
KvxDashKey KvxMakeDashKey(int count, const int16_t* dashes) {
    KeyPacker<22> w;
    if (dashes && count > 0) {
        // The limit is applied before the count is stored, so the count always agrees with the
        // number of lengths behind it.
        count = std::min(count, kOutlineMaxDashes);
        w.U16(static_cast<uint32_t>(count));
        for (int i = 0; i < count; ++i)
            w.I16(dashes[i]);
    }
    return w.key();
}

// The arguments are ids from the arrow table, with 0 for an end that has no arrowhead.
KvxArrowPairKey KvxMakeArrowPairKey(int start, int end) {
    KeyPacker<4> w;
    w.I16(start).I16(end);
    return w.key();
}

KvxOutlineKey KvxMakeOutlineKey(const std::array<int16_t, 6>& ids) {
    KeyPacker<12> w;
    for (int16_t id : ids)
        w.I16(id);
    return w.key();
}

// Twelve bytes hold exactly six 16-bit words, so the loop consumes the key completely, in the
// order in which KvxMakeOutlineKey packed it.
std::array<int16_t, 6> KvxOutlineKeyIds(const KvxOutlineKey& key) {
    std::array<int16_t, 6> ids;
    support::ByteReader r(key.data(), key.size());
    for (int16_t& id : ids)
        id = r.I16();
    return ids;
}

// There are three ways to an id: the shared all-zero key for an outline that draws nothing, a
// remembered answer for one seen before, and the full search in Add.
int KvxOutlineTable::FindOrAdd(const UdxOutline& outline) {
    if (outline.flags == 0 || (outline.flags & kOutlineNone)) return outlines_.FindOrAdd(KvxOutlineKey{});
    // These two tables belong to the caller and can change outside this class, so they are
    // searched before the remembered answers are tried, and their ids become part of the
    // remembered key.
    const int screen = screens_->FindOrAdd(KvxMakeScreenKey(outline.screen));
    const int colour = colours_->FindOrAdd(outline.colour);
    // Arrowheads count their uses at every search: only outlines without them are known.
    const bool knowable =
        remembering_ && !outline.startArrow && !outline.endArrow && screen > 0 && colour > 0;
    // A failed screen or colour search also ends up here: Add sees the negative id and answers -1.
    if (!knowable) return Add(outline, screen, colour);
    KnownKey key{KvxMakeLineStyleKey(outline), static_cast<int16_t>(screen), static_cast<int16_t>(colour),
                 KvxMakePenKey(outline), KvxMakeDashKey(0, nullptr)};
    // This makes the same choice as Add: dash lengths count only when the dashed flag is set, so
    // lengths left in a solid outline do not make it a different one.
    if (outline.flags & kOutlineDashed) key.dash = KvxMakeDashKey(outline.dashCount, outline.dashes);
    // Ids start at 1, so 0 can only mean that the key is not known.
    if (int found = known_.Find(key)) return found;
    const int id = Add(outline, screen, colour);
    // A failure is not remembered, so the same outline is searched again at the next call.
    if (id > 0) known_.Add(key, id);
    return id;
}

// Stores each part in its own table, then packs the six resulting ids into one key and stores
// that. The array order is the order of the words in the record. Parts added before a later one
// fails stay in their tables.
int KvxOutlineTable::Add(const UdxOutline& outline, int screen, int colour) {
    int ids[6];
    ids[0] = lineStyles_.FindOrAdd(KvxMakeLineStyleKey(outline));
    ids[1] = screen;
    ids[2] = colour;
    int start = outline.startArrow ? arrows_->FindOrAdd(outline.startArrow, 0) : 0;
    int end = outline.endArrow ? arrows_->FindOrAdd(outline.endArrow, 0) : 0;
    // Checked before the pair is stored, so that no arrowhead pair is ever made from a failed id.
    if (start < 0 || end < 0) return -1;
    ids[3] = arrowPairs_.FindOrAdd(KvxMakeArrowPairKey(start, end));
    ids[4] = pens_.FindOrAdd(KvxMakePenKey(outline));
    ids[5] = (outline.flags & kOutlineDashed)
                 ? dashes_.FindOrAdd(KvxMakeDashKey(outline.dashCount, outline.dashes))
                 : dashes_.FindOrAdd(KvxMakeDashKey(0, nullptr));
    std::array<int16_t, 6> kept;
    for (int i = 0; i < 6; ++i) {
        // Ids never exceed kKvxMaxElements, so once negative ones are turned away the narrowing to
        // 16 bits loses nothing.
        if (ids[i] < 0) return -1;
        kept[static_cast<size_t>(i)] = static_cast<int16_t>(ids[i]);
    }
    return outlines_.FindOrAdd(KvxMakeOutlineKey(kept));
}

// ---- procedures

int KvxProcedureTable::FindOrAdd(int32_t kind, uint32_t data, uint32_t identity, uint32_t key) {
    // Without an identity the data word stands in for it, so a call with identity 0 and data 7
    // matches an element stored with identity 7.
    if (!identity) identity = data;
    for (size_t i = elements_.size(); i-- > 0;) {
        KvxProcedureRef& e = elements_[i];
        // The data word itself is not compared: on a match the element keeps the data it was first
        // given.
        if (e.identity == identity && e.key == key && e.kind == kind) {
            if (e.uses < INT16_MAX) ++e.uses;
            return static_cast<int>(i) + 1;
        }
    }
    if (elements_.size() >= static_cast<size_t>(kKvxMaxElements)) return -1;
    // In field order: key, data, identity, kind, one use, both offsets unset and an empty use
    // list.
    elements_.push_back({key, data, identity, kind, 1, -1, -1, {}});
    return Count();
}

// The pointer lasts only until the vector grows, which FindOrAdd and Place can cause.
KvxProcedureRef* KvxProcedureTable::Element(int id) {
    return id >= 1 && id <= Count() ? &elements_[static_cast<size_t>(id - 1)] : nullptr;
}

const KvxProcedureRef* KvxProcedureTable::ById(int id) const {
    return id >= 1 && id <= Count() ? &elements_[static_cast<size_t>(id - 1)] : nullptr;
}

int KvxProcedureTable::SetOffset(int id, int32_t offset) {
    KvxProcedureRef* e = Element(id);
    if (!e) return kKvxNoSuchElement;
    e->offset = offset;
    return kUdxOk;
}

int32_t KvxProcedureTable::GetOffset(int id) const {
    const KvxProcedureRef* e = ById(id);
    return e ? e->offset : -1;
}

int KvxProcedureTable::SetListOffset(int id, int32_t offset) {
    KvxProcedureRef* e = Element(id);
    if (!e) return kKvxNoSuchElement;
    e->listOffset = offset;
    return kUdxOk;
}

int32_t KvxProcedureTable::GetListOffset(int id) const {
    const KvxProcedureRef* e = ById(id);
    return e ? e->listOffset : -1;
}

// Works like the blob table's method but looks at one kind, so a caller can write the kinds in
// separate passes. The offset must be set before the next call, or the same procedure comes back.
int KvxProcedureTable::NextUnwritten(int32_t kind, int* id, uint32_t* data) const {
    for (size_t i = 0; i < elements_.size(); ++i) {
        if (elements_[i].kind == kind && elements_[i].offset == -1) {
            *id = static_cast<int>(i) + 1;
            *data = elements_[i].data;
            return 1;
        }
    }
    return 0;
}

// Ids may come in any order. Place(5, ...) on an empty table makes elements 1 to 5, and a later
// call for id 2 fills in that one. For an existing element just the two offsets change.
int KvxProcedureTable::Place(int id, int32_t offset, int32_t listOffset) {
    if (id < 1 || id > kKvxMaxElements) return kUdxNoMemory;
    // Fillers have kind 0, no uses and offsets of -1.
    if (id > Count()) elements_.resize(static_cast<size_t>(id), {0, 0, 0, 0, 0, -1, -1, {}});
    KvxProcedureRef& e = elements_[static_cast<size_t>(id - 1)];
    e.offset = offset;
    e.listOffset = listOffset;
    return kUdxOk;
}

// Compares the three fields with each stored use, so the list keeps the order in which uses first
// appeared. The cost grows with the length of the list.
int KvxProcedureTable::AddUse(int id, const KvxUseRecord& use) {
    KvxProcedureRef* e = Element(id);
    if (!e) return kKvxUnhandledTable;
    for (const KvxUseRecord& u : e->list)
        if (u.kind == use.kind && u.second == use.second && u.value == use.value) return kUdxOk;
    e->list.push_back(use);
    return kUdxOk;
}

// An id below 1 counts as having nothing to clear and succeeds, while an id past the end is an
// error.
int KvxProcedureTable::ClearUses(int id) {
    KvxProcedureRef* e = Element(id);
    if (!e) return id < 1 ? kUdxOk : kKvxUnhandledTable;
    e->list.clear();
    return kUdxOk;
}

// Null means either a missing procedure or one without uses, so a caller that gets a list knows it
// has at least one entry.
const std::vector<KvxUseRecord>* KvxProcedureTable::GetUses(int id) const {
    const KvxProcedureRef* e = ById(id);
    return e && !e->list.empty() ? &e->list : nullptr;
}

int KvxBlobTable::Place(int id, int32_t offset) {
    // Reserve takes a negative index as a request to append, so id 0 must be stopped before it
    // becomes index -1. Elements skipped on the way are all zero, and their offset of 0 keeps
    // NextUnwritten from reporting them.
    KvxBlobRef* e = id >= 1 ? elements_.Reserve(id - 1) : nullptr;
    if (!e) return kUdxNoMemory;
    e->offset = offset;
    return kUdxOk;
}

int KvxBlobTable::SetHandle(int id, MemHandle handle) {
    KvxBlobRef* e = elements_.ById(id);
    if (!e) return 0;
    // The old block is freed unless it is the very one being handed in; without that test, setting
    // the same handle twice would leave the element with a freed block.
    if (e->copy && e->copy != handle) MemFree(e->copy);
    e->copy = handle;
    return 1;
}

// ---- fonts

int KvxFontTable::FindOrAdd(int32_t fontIndex, uint32_t style) {
    for (int i = elements_.Count(); i-- > 0;) {
        KvxFontRef* e = elements_.Get(i);
        // Both the index and the style must match, so one installed font in two styles takes two
        // ids.
        if (e->fontIndex == fontIndex && e->style == style) {
            if (e->uses < INT16_MAX) ++e->uses;
            return i + 1;
        }
    }
    // In field order: style, font index, one use, then offset and request unset.
    return elements_.Append({style, fontIndex, 1, -1, -1});
}

int KvxFontTable::SetOffset(int id, int32_t offset) {
    KvxFontRef* e = elements_.ById(id);
    if (!e) return kKvxNoSuchElement;
    e->offset = offset;
    return kUdxOk;
}

int32_t KvxFontTable::GetOffset(int id) const {
    const KvxFontRef* e = elements_.ById(id);
    return e ? e->offset : -1;
}

int KvxFontTable::SetFont(int id, uint32_t style, int32_t fontIndex) {
    KvxFontRef* e = elements_.ById(id);
    if (!e) return kKvxNoSuchElement;
    e->style = style;
    e->fontIndex = fontIndex;
    return kUdxOk;
}

int KvxFontTable::SetRequest(int id, int32_t request) {
    KvxFontRef* e = elements_.ById(id);
    if (!e) return kKvxNoSuchElement;
    e->request = request;
    return kUdxOk;
}

int KvxFontTable::GetFont(int id, int32_t* fontIndex, uint32_t* style) const {
    const KvxFontRef* e = elements_.ById(id);
    if (!e) return kKvxNoSuchElement;
    *fontIndex = e->fontIndex;
    *style = e->style;
    return kUdxOk;
}

int KvxFontTable::GetRequest(int id, int32_t* request) const {
    const KvxFontRef* e = elements_.ById(id);
    if (!e) return kKvxNoSuchElement;
    *request = e->request;
    return kUdxOk;
}

// Resets the font index and request to -1, so SetFont and SetRequest have to come after this call.
// The style is left as it was.
int KvxFontTable::Place(int id, int32_t offset) {
    KvxFontRef* e = id >= 1 ? elements_.Reserve(id - 1) : nullptr;
    if (!e) return kUdxNoMemory;
    e->offset = offset;
    e->fontIndex = -1;
    e->request = -1;
    return kUdxOk;
}

int KvxFontTable::NextUnwritten(int* id) const {
    for (int i = 0; i < elements_.Count(); ++i) {
        if (elements_.Get(i)->offset == -1) {
            *id = i + 1;
            return 1;
        }
    }
    return 0;
}

// ---- pages and layers

int KvxPageTable::AddPageAt(int id, int32_t offset) {
    if (id == -1) id = Count() + 1;
    if (id < 1 || id > kKvxMaxElements) return -1;
    // Pages in a gap get default values: with two pages, adding id 5 also makes 3 and 4 with
    // offset -1.
    if (id > Count()) pages_.resize(static_cast<size_t>(id));
    KvxPageRef& page = pages_[static_cast<size_t>(id - 1)];
    // Placing a page that already exists drops its layers, uses and other offsets.
    page = KvxPageRef{};
    page.offset = offset;
    return id;
}

// The pointer is good until AddPageAt enlarges the table.
KvxPageRef* KvxPageTable::Page(int id) {
    return id >= 1 && id <= Count() ? &pages_[static_cast<size_t>(id - 1)] : nullptr;
}

const KvxPageRef* KvxPageTable::Page(int id) const {
    return id >= 1 && id <= Count() ? &pages_[static_cast<size_t>(id - 1)] : nullptr;
}

int32_t KvxPageTable::GetPageOffset(int id) const {
    const KvxPageRef* page = Page(id);
    return page ? page->offset : -1;
}

// A second call for a page keeps the first offset and answers 0. KvxWriteIndexList treats that as
// a failure, so a page table that has layers can go through it once.
int KvxPageTable::SetLayerIndexOffsetOnce(int id, int32_t offset) {
    KvxPageRef* page = Page(id);
    if (!page || page->layerIndexOffset != -1) return 0;
    page->layerIndexOffset = offset;
    return 1;
}

int32_t KvxPageTable::GetLayerIndexOffset(int id) const {
    const KvxPageRef* page = Page(id);
    return page ? page->layerIndexOffset : -1;
}

int KvxPageTable::AddLayer(int pageId, const std::string& name, int32_t offset) {
    KvxPageRef* page = Page(pageId);
    if (!page || page->layers.size() >= static_cast<size_t>(kKvxMaxElements)) return -1;
    // Names are unique within a page, and an empty name counts like any other: a second unnamed
    // layer is refused.
    for (const KvxLayerRef& layer : page->layers)
        if (layer.name == name) return -1;
    page->layers.push_back({pageId, offset, name, {}, -1});
    return static_cast<int>(page->layers.size());
}

KvxLayerRef* KvxPageTable::Layer(int pageId, int layerId) {
    KvxPageRef* page = Page(pageId);
    if (!page || layerId < 1 || layerId > static_cast<int>(page->layers.size())) return nullptr;
    return &page->layers[static_cast<size_t>(layerId - 1)];
}

int32_t KvxPageTable::GetLayer(int pageId, int layerId, std::string* name) const {
    const KvxPageRef* page = Page(pageId);
    if (!page || layerId < 1 || layerId > static_cast<int>(page->layers.size())) return -1;
    const KvxLayerRef& layer = page->layers[static_cast<size_t>(layerId - 1)];
    if (name) *name = layer.name;
    return layer.offset;
}

int KvxPageTable::LayerCount(int pageId) const {
    const KvxPageRef* page = Page(pageId);
    return page ? static_cast<int>(page->layers.size()) : 0;
}

// ---- index chunks

namespace {

// Opens a chunk and reports its offset (that of its header), or -1.
int32_t BeginChunk(KvxOutputStream* out, int number) {
    // Taken before the chunk is created, so that the offset points at the header and not at the
    // data behind it.
    int32_t at = out->Tell();
    return out->CreateChunk(number) == kUdxOk ? at : -1;
}

// The writers gather their results in `ok`, and the chunk is closed only if each write worked.
int32_t EndChunk(KvxOutputStream* out, int32_t at, bool ok) {
    return ok && out->Ascend() == kUdxOk ? at : -1;
}

// Steps over the rest of a record whose size field said `size` bytes after it, of which
// `used` were read: a smaller size is an error.
int SkipRecordRest(KvxInputStream* in, int size, int used) {
    // This lets longer records be read: size 20 with 16 bytes used skips 4, while size 12 with 16
    // used fails.
    if (size < used) return UdxRaise(kUdxReadError);
    return in->Skip(static_cast<size_t>(size - used));
}

// Reads a chunk's records after entering it; on failure nothing stays entered.
template <typename Body> int ReadChunk(KvxInputStream* in, int number, int32_t position, Body body) {
    if (in->EnterChunk(number, position)) return UdxRaise(kUdxReadError);
    int rc = body();
    // Runs even when the body failed, so the stream is back outside the chunk before the error is
    // returned.
    if (in->LeaveChunk(number)) rc = UdxRaise(kUdxReadError);
    return rc;
}

// The 16-bit-size word that leads each index record of 32-bit files; 16-bit files have none,
// and their records are exactly their fields.
bool WriteRecordSize(KvxOutputStream* out, bool coords16, int size) {
    // Stream calls answer nonzero on failure, hence the negation. For 16-bit files nothing is
    // written and that counts as success.
    return coords16 || !out->WriteI16(size);
}

int ReadRecordSize(KvxInputStream* in, bool coords16, int used, int16_t* size) {
    *size = static_cast<int16_t>(used);
    // With no size word, the size stays at the number of bytes used, so SkipRecordRest later skips
    // nothing.
    return coords16 ? kUdxOk : in->ReadI16(size);
}

int ReadCount(KvxInputStream* in, int* count) {
    int16_t n;
    if (in->ReadI16(&n) || n < 0) return UdxRaise(kUdxReadError);
    *count = n;
    return kUdxOk;
}

} // namespace

// The filled entries are counted first because the count stands ahead of them. With offsets at ids
// 2 and 7, the chunk holds 1, 24, 2 and then two pairs of a 16-bit id and a 32-bit offset.
int32_t KvxWriteMasterIndex(KvxOutputStream* out, const int32_t (&offsets)[24]) {
    int n = 0;
    for (int32_t offset : offsets)
        if (offset != 0) ++n;
    int32_t at = BeginChunk(out, kKvxChunkMasterIndex);
    bool ok = at >= 0 && !out->WriteI16(1) && !out->WriteI16(24) && !out->WriteI16(n);
    for (int id = 0; ok && id < 24; ++id)
        if (offsets[id] != 0) ok = !out->WriteI16(id) && !out->WriteI32(offsets[id]);
    return EndChunk(out, at, ok);
}

int KvxReadMasterIndex(KvxInputStream* in, int32_t position, int32_t (&offsets)[24]) {
    // Entries with offset 0 are not in the file, so clearing the array first is what makes them
    // read as 0.
    std::fill(std::begin(offsets), std::end(offsets), 0);
    return ReadChunk(in, kKvxChunkMasterIndex, position, [&]() -> int {
        int16_t one, slots, n;
        if (in->ReadI16(&one) || in->ReadI16(&slots) || in->ReadI16(&n) || n < 0)
            return UdxRaise(kUdxReadError);
        for (int i = 0; i < n; ++i) {
            int16_t id;
            int32_t offset;
            if (in->ReadI16(&id) || in->ReadI32(&offset)) return UdxRaise(kUdxReadError);
            if (id >= 0 && id < 24) offsets[id] = offset; // ids past the table are not ours
        }
        return kUdxOk;
    });
}

int32_t KvxWriteLayerIndex(KvxOutputStream* out, const KvxPageTable& pages, int pageId, bool coords16) {
    const KvxPageRef* page = pages.Page(pageId);
    if (!page) return -1;
    int32_t at = BeginChunk(out, kKvxChunkLayerIndex);
    bool ok = at >= 0 && !out->WriteI16(static_cast<int32_t>(page->layers.size())) && !out->WriteI16(pageId);
    for (const KvxLayerRef& layer : page->layers) {
        if (!ok) break;
        // Keeps the size word, name length + 8, within a signed 16-bit number: 0x7FF0 + 8 is
        // 0x7FF8.
        if (layer.name.size() > 0x7FF0) return -1;
        int length = static_cast<int>(layer.name.size());
        ok = WriteRecordSize(out, coords16, length ? length + 8 : 10) && !out->WriteI32(layer.offset) &&
             !out->WriteI16(length) && !out->Write(layer.name.data(), layer.name.size()) &&
             !out->WriteI32(layer.listOffset);
    }
    return EndChunk(out, at, ok);
}

int KvxReadLayerIndex(KvxInputStream* in, int32_t position, KvxPageTable* pages, int pageId, bool coords16) {
    return ReadChunk(in, kKvxChunkLayerIndex, position, [&]() -> int {
        int count = 0;
        int16_t page;
        // The page must already be in the table and match the id in the chunk, so the page index
        // has to be read before this one.
        if (ReadCount(in, &count) || in->ReadI16(&page) || page != pageId || !pages->Page(pageId))
            return UdxRaise(kUdxReadError);
        for (int i = 0; i < count; ++i) {
            int16_t size = -1, length;
            int32_t offset, list;
            if ((!coords16 && in->ReadI16(&size)) || in->ReadI32(&offset) || in->ReadI16(&length) ||
                length < 0)
                return UdxRaise(kUdxReadError);
            std::string name(static_cast<size_t>(length), '\0');
            if (in->Read(name.data(), name.size()) || in->ReadI32(&list)) return UdxRaise(kUdxReadError);
            // The stored size is the name length + 8 (10 without a name), 2 short of the bytes
            // that follow a name; what a larger size adds is skipped.
            if (!coords16 && SkipRecordRest(in, size, length ? length + 8 : 10))
                return UdxRaise(kUdxReadError);
            int id = pages->AddLayer(pageId, name, offset);
            // A repeated layer name in the file ends here, as AddLayer refuses it.
            if (id < 0) return UdxRaise(kUdxReadError);
            pages->Layer(pageId, id)->listOffset = list;
        }
        return kUdxOk;
    });
}

int32_t KvxWritePageIndex(KvxOutputStream* out, const KvxPageTable& pages, bool coords16) {
    int32_t at = BeginChunk(out, kKvxChunkPageIndex);
    bool ok = at >= 0 && !out->WriteI16(pages.Count());
    for (int id = 1; ok && id <= pages.Count(); ++id) {
        // The record is four 32-bit words, 16 bytes. The layer index offsets among them must be
        // final by now, which is why KvxWriteIndexList writes the layer indexes first.
        const KvxPageRef* p = pages.Page(id);
        ok = WriteRecordSize(out, coords16, 16) && !out->WriteI32(p->offset) &&
             !out->WriteI32(p->layerIndexOffset) && !out->WriteI32(p->fourthWord) &&
             !out->WriteI32(p->listOffset);
    }
    return EndChunk(out, at, ok);
}

int KvxReadPageIndex(KvxInputStream* in, int32_t position, KvxPageTable* pages, bool coords16) {
    return ReadChunk(in, kKvxChunkPageIndex, position, [&]() -> int {
        int count = 0;
        if (ReadCount(in, &count)) return UdxRaise(kUdxReadError);
        for (int id = 1; id <= count; ++id) {
            int16_t size;
            int32_t offset, layers, fourth, list;
            if (ReadRecordSize(in, coords16, 16, &size) || in->ReadI32(&offset) || in->ReadI32(&layers) ||
                in->ReadI32(&fourth) || in->ReadI32(&list) || SkipRecordRest(in, size, 16))
                return UdxRaise(kUdxReadError);
            // AddPageAt starts each page afresh, so layers read earlier would be lost.
            if (pages->AddPageAt(id, offset) != id) return UdxRaise(kUdxReadError);
            KvxPageRef* page = pages->Page(id);
            page->layerIndexOffset = layers;
            page->fourthWord = fourth;
            page->listOffset = list;
        }
        return kUdxOk;
    });
}

int32_t KvxWriteTableIndex(KvxOutputStream* out, int16_t kind, const std::vector<int32_t>& offsets,
                           bool coords16) {
    if (offsets.size() > static_cast<size_t>(kKvxMaxElements)) return -1;
    int32_t at = BeginChunk(out, kKvxChunkTableIndex);
    // One size word in the head serves for all entries, unlike the other indexes, where each
    // record has its own.
    bool ok = at >= 0 && !out->WriteI16(static_cast<int32_t>(offsets.size())) &&
              WriteRecordSize(out, coords16, 4) && !out->WriteI16(kind);
    for (int32_t offset : offsets)
        ok = ok && !out->WriteI32(offset);
    return EndChunk(out, at, ok);
}

int KvxReadTableIndex(KvxInputStream* in, int32_t position, int16_t kind, std::vector<int32_t>* offsets,
                      bool coords16) {
    // The list holds this chunk's entries alone. If reading fails midway, those read so far remain
    // in it.
    offsets->clear();
    return ReadChunk(in, kKvxChunkTableIndex, position, [&]() -> int {
        int count = 0;
        int16_t size, stored;
        if (ReadCount(in, &count) || ReadRecordSize(in, coords16, 4, &size) || in->ReadI16(&stored) ||
            stored != kind || size < 4)
            return UdxRaise(kUdxReadError);
        for (int i = 0; i < count; ++i) {
            int32_t offset;
            // The size from the head applies to each entry: with size 6, two bytes are skipped
            // after every offset.
            if (in->ReadI32(&offset) || SkipRecordRest(in, size, 4)) return UdxRaise(kUdxReadError);
            offsets->push_back(offset);
        }
        return kUdxOk;
    });
}

// The reference-list offset comes before the procedure's own offset. Ids are not stored; a
// record's position gives its id.
int32_t KvxWriteProcedureIndex(KvxOutputStream* out, const KvxProcedureTable& procedures, bool coords16) {
    int32_t at = BeginChunk(out, kKvxChunkProcedureIndex);
    bool ok = at >= 0 && !out->WriteI16(procedures.Count());
    for (int id = 1; ok && id <= procedures.Count(); ++id)
        ok = WriteRecordSize(out, coords16, 8) && !out->WriteI32(procedures.GetListOffset(id)) &&
             !out->WriteI32(procedures.GetOffset(id));
    return EndChunk(out, at, ok);
}

int KvxReadProcedureIndex(KvxInputStream* in, int32_t position, std::vector<int32_t>* offsets,
                          std::vector<int32_t>* lists, bool coords16) {
    offsets->clear();
    lists->clear();
    return ReadChunk(in, kKvxChunkProcedureIndex, position, [&]() -> int {
        int count = 0;
        if (ReadCount(in, &count)) return UdxRaise(kUdxReadError);
        for (int i = 0; i < count; ++i) {
            int16_t size;
            int32_t list, offset;
            if (ReadRecordSize(in, coords16, 8, &size) || in->ReadI32(&list) || in->ReadI32(&offset) ||
                SkipRecordRest(in, size, 8))
                return UdxRaise(kUdxReadError);
            // The two lists grow together, so entry i of both belongs to procedure i + 1, ready to
            // be given to Place.
            lists->push_back(list);
            offsets->push_back(offset);
        }
        return kUdxOk;
    });
}

int32_t KvxWriteImageIndex(KvxOutputStream* out, const std::vector<KvxImageIndexEntry>& images,
                           bool coords16) {
    if (images.size() > static_cast<size_t>(kKvxMaxElements)) return -1;
    int32_t at = BeginChunk(out, kKvxChunkImageIndex);
    bool ok = at >= 0 && !out->WriteI16(static_cast<int32_t>(images.size()));
    // A record is a 32-bit offset and a 16-bit kind, 6 bytes. After a failed write the remaining
    // images are passed over without touching the stream.
    for (const KvxImageIndexEntry& image : images)
        ok = ok && WriteRecordSize(out, coords16, 6) && !out->WriteI32(image.offset) &&
             !out->WriteI16(image.kind);
    return EndChunk(out, at, ok);
}

int KvxReadImageIndex(KvxInputStream* in, int32_t position, std::vector<KvxImageIndexEntry>* images,
                      bool coords16) {
    images->clear();
    return ReadChunk(in, kKvxChunkImageIndex, position, [&]() -> int {
        int count = 0;
        if (ReadCount(in, &count)) return UdxRaise(kUdxReadError);
        for (int i = 0; i < count; ++i) {
            int16_t size;
            KvxImageIndexEntry image;
            if (ReadRecordSize(in, coords16, 6, &size) || in->ReadI32(&image.offset) ||
                in->ReadI16(&image.kind) || SkipRecordRest(in, size, 6))
                return UdxRaise(kUdxReadError);
            images->push_back(image);
        }
        return kUdxOk;
    });
}

int32_t KvxWriteUseList(KvxOutputStream* out, const std::vector<KvxUseRecord>& uses) {
    if (uses.size() > static_cast<size_t>(kKvxMaxElements)) return -1;
    int32_t at = BeginChunk(out, kKvxChunkRefLists);
    bool ok = at >= 0 && !out->WriteI16(static_cast<int32_t>(uses.size()));
    for (const KvxUseRecord& use : uses) {
        // The value's width depends on the kind: an owner id (kind 2) takes 16 bits and an offset
        // 32, so records are 6 or 8 bytes long. The reader needs the kind before it can tell
        // which.
        ok = ok && !out->WriteI16(use.kind) && !out->WriteI16(use.second) &&
             !(use.kind == 2 ? out->WriteI16(use.value) : out->WriteI32(use.value));
    }
    return EndChunk(out, at, ok);
}

int KvxReadUseList(KvxInputStream* in, int32_t position, std::vector<KvxUseRecord>* uses) {
    uses->clear();
    return ReadChunk(in, kKvxChunkRefLists, position, [&]() -> int {
        int count = 0;
        if (ReadCount(in, &count)) return UdxRaise(kUdxReadError);
        for (int i = 0; i < count; ++i) {
            KvxUseRecord use{};
            if (in->ReadI16(&use.kind) || in->ReadI16(&use.second)) return UdxRaise(kUdxReadError);
            if (use.kind == 2) {
                int16_t id;
                if (in->ReadI16(&id)) return UdxRaise(kUdxReadError);
                // Going through an unsigned type keeps the sign bit from spreading: a stored word
                // 0xFFFE reads as 65534, not -2.
                use.value = static_cast<uint16_t>(id);
            } else if (in->ReadI32(&use.value)) {
                return UdxRaise(kUdxReadError);
            }
            uses->push_back(use);
        }
        return kUdxOk;
    });
}

int32_t KvxWriteIndexList(KvxOutputStream* out, const KvxIndexSources& src) {
    int32_t entries[24] = {};
    // Kinds 15 to 23 were written earlier and are taken from the caller. The lower entries are
    // filled in below, and whatever the caller put there is ignored.
    for (int kind = kKvxRefOutlines; kind <= kKvxRefExtent; ++kind)
        entries[kind] = src.chunks[kind];
    if (out->CreateList(kKvxChunkIndexList)) return -1;
    KvxPageTable& pages = *src.pages;
    // Pages without layers keep -1, so that the position in this list still gives the page id.
    std::vector<int32_t> layerIndexes(static_cast<size_t>(pages.Count()), -1);
    bool anyLayers = false;
    for (int id = pages.Count(); id >= 1; --id) {
        if (pages.LayerCount(id) == 0) continue;
        int32_t at = KvxWriteLayerIndex(out, pages, id, src.coords16);
        // The offset also goes into the page table, from which KvxWritePageIndex takes it further
        // down.
        if (at < 0 || !pages.SetLayerIndexOffsetOnce(id, at)) return -1;
        layerIndexes[static_cast<size_t>(id - 1)] = at;
        anyLayers = true;
    }
    // Each table that is written gets its entry; an empty one writes nothing.
    auto put = [&](int kind, int32_t at) { return at < 0 ? false : (entries[kind] = at, true); };
    // Gathers offsets in id order, the one for id n at position n - 1, which is how a reader gets
    // the ids back.
    auto offsetsOf = [](const auto& table) {
        std::vector<int32_t> offsets;
        for (int id = 1; id <= table.Count(); ++id)
            offsets.push_back(table.GetOffset(id));
        return offsets;
    };
    bool ok = !anyLayers || put(kKvxRefLayerIndexes,
                                KvxWriteTableIndex(out, kKvxRefLayerIndexes, layerIndexes, src.coords16));
    // From here on a failure leaves `ok` false, and the tables that follow are not written.
    ok = ok && (pages.Count() == 0 || put(kKvxRefPages, KvxWritePageIndex(out, pages, src.coords16)));
    ok = ok && (src.procedures->Count() == 0 ||
                put(kKvxRefProcedures, KvxWriteProcedureIndex(out, *src.procedures, src.coords16)));
    ok = ok && (src.bitmaps->Count() == 0 ||
                put(kKvxRefBitmaps,
                    KvxWriteTableIndex(out, kKvxRefBitmaps, offsetsOf(*src.bitmaps), src.coords16)));
    ok = ok &&
         (src.arrows->Count() == 0 ||
          put(kKvxRefArrows, KvxWriteTableIndex(out, kKvxRefArrows, offsetsOf(*src.arrows), src.coords16)));
    ok =
        ok && (src.images->empty() || put(kKvxRefImages, KvxWriteImageIndex(out, *src.images, src.coords16)));
    ok =
        ok && (src.fonts->Count() == 0 ||
               put(kKvxRefFonts, KvxWriteTableIndex(out, kKvxRefFonts, offsetsOf(*src.fonts), src.coords16)));
    if (!ok) return -1;
    // The master index lists itself: the current position is where its header is about to go, so
    // it is entered before the chunk is written.
    entries[kKvxRefMaster] = out->Tell();
    int32_t master = KvxWriteMasterIndex(out, entries);
    // Closes the list opened at the start, which must wait until the master index is inside it.
    if (master < 0 || out->Ascend()) return -1;
    return master;
}
