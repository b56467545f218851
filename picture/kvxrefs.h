// Reference tables of a KVX picture: shared things are stored once and records name them by a
// 16-bit, 1-based id. Growable arrays of fixed-size elements, keyed tables spread over chunks of
// at most 64 KB with a sorted index per full chunk, the colour table, the page and layer table,
// and the index chunks that store their offsets.
#pragma once

#include "clrmain.h"
#include "kvxfile.h"
#include "udxfill.h"
#include "walctl.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

enum KvxRefKind : int16_t {
    kKvxRefMaster = 1,
    kKvxRefPages = 2,
    kKvxRefLayerIndexes = 3,
    kKvxRefProcedures = 4,
    kKvxRefBitmaps = 5,
    kKvxRefArrows = 6,
    kKvxRefFonts = 7,
    kKvxRefImages = 8,
    kKvxRefLayer = 9,
    kKvxRefPageWord = 10,
    kKvxRefContainer = 11,
    kKvxRefVectorPattern = 12,
    kKvxRefLens = 13,
    kKvxRefList = 14,
    kKvxRefOutlines = 15,
    kKvxRefLineStyles = 16,
    kKvxRefArrowPairs = 17,
    kKvxRefScreens = 18,
    kKvxRefPens = 19,
    kKvxRefDashes = 20,
    kKvxRefColours = 21,
    kKvxRefProfile = 22,
    kKvxRefExtent = 23,
};

// Ids are 16-bit signed: no table holds more.
constexpr int kKvxMaxElements = 32767;

// What the tables' element operations answer for an id they do not hold (a setter's) and for a
// table kind they do not handle. The numbers are the file layer's own; the device codes of the
// same values mean other things.
constexpr int kKvxNoSuchElement = 257;
constexpr int kKvxUnhandledTable = 353;

// A growable table of fixed-size elements in one block. Room starts at 8 elements and doubles;
// elements beyond the count are zero.
template <typename T> class KvxRefArray {
  public:
    static constexpr int kGrowthStart = 8;

    int Count() const { return count_; }
    int Capacity() const { return static_cast<int>(block_.size()); }

    // The element at index (-1: a new one at the end), growing the table; null when the index is
    // past the id limit. `outIndex` (may be null) receives the index.
    T* Reserve(int index, int* outIndex = nullptr) {
        int i = index < 0 ? count_ : index;
        if (i >= kKvxMaxElements) return nullptr;
        if (i >= Capacity()) {
            size_t room;
            if (block_.empty())
                room = std::max(kGrowthStart, i + 1);
            else if (i == Capacity())
                room = block_.size() * 2;
            else
                room = static_cast<size_t>(i) + 1;
            block_.resize(std::min<size_t>(room, kKvxMaxElements), T{});
        }
        if (i >= count_) count_ = i + 1;
        if (outIndex) *outIndex = i;
        return &block_[static_cast<size_t>(i)];
    }

    T* Get(int index) { return index >= 0 && index < count_ ? &block_[static_cast<size_t>(index)] : nullptr; }
    const T* Get(int index) const {
        return index >= 0 && index < count_ ? &block_[static_cast<size_t>(index)] : nullptr;
    }
    T* ById(int id) { return Get(id - 1); }
    const T* ById(int id) const { return Get(id - 1); }

    // The id of a new copy of `element`, or -1.
    int Append(const T& element) {
        int index;
        T* slot = Reserve(-1, &index);
        if (!slot) return -1;
        *slot = element;
        return index + 1;
    }

    // The id of the newest element equal to `key` over its bytes, or -1.
    int FindLast(const T& key) const {
        for (int i = count_; i-- > 0;)
            if (std::memcmp(&block_[static_cast<size_t>(i)], &key, sizeof(T)) == 0) return i + 1;
        return -1;
    }

    int FindOrAdd(const T& key) {
        int id = FindLast(key);
        return id > 0 ? id : Append(key);
    }

  private:
    std::vector<T> block_;
    int count_ = 0;
};

// Keys compare as bytes, as the table searches compare them. Keys are a few dozen bytes of fixed
// size: mixed a word at a time, where a general byte-string hash costs a call and a loop over
// bytes for every record written.
template <typename T> struct KvxBytesHash {
    size_t operator()(const T& key) const {
        const auto* bytes = reinterpret_cast<const unsigned char*>(&key);
        uint64_t h = sizeof(T);
        size_t at = 0;
        for (; at + 8 <= sizeof(T); at += 8) {
            uint64_t word;
            std::memcpy(&word, bytes + at, 8);
            h = Mix(h ^ word);
        }
        if (at < sizeof(T)) {
            uint64_t word = 0;
            std::memcpy(&word, bytes + at, sizeof(T) - at);
            h = Mix(h ^ word);
        }
        return static_cast<size_t>(h ^ (h >> 29));
    }
    static uint64_t Mix(uint64_t v) {
        v *= 0x9E3779B97F4A7C15ull;
        return v ^ (v >> 32);
    }
};
template <typename T> struct KvxBytesEqual {
    bool operator()(const T& a, const T& b) const { return std::memcmp(&a, &b, sizeof(T)) == 0; }
};

// Ids (above 0) by key, for the tables' hashes: open addressing over a power-of-two table, so
// that a lookup costs a multiply and a probe or two, where a prime count of buckets costs a
// division for every record written. Keys are only added, each once. The keys with their ids
// sit in blocks filled in turn and the table holds their places alone, so that what a picture
// costs follows the keys it adds: a block is never copied, and growing the table moves four
// bytes a key.
template <typename T> class KvxIdIndex {
  public:
    // The id kept for the key, or 0.
    int Find(const T& key) const {
        if (slots_.empty()) return 0;
        for (size_t i = Home(key);; i = (i + 1) & mask_) {
            const uint32_t place = slots_[i];
            if (place == 0) return 0;
            const Entry& entry = At(place - 1);
            if (KvxBytesEqual<T>{}(entry.key, key)) return entry.id;
        }
    }
    // Keeps an id above 0 for a key not kept yet.
    void Add(const T& key, int id) {
        if (count_ % kBlock == 0) blocks_.push_back(std::make_unique<Entry[]>(kBlock));
        At(count_) = {key, id};
        ++count_;
        // At most half full: a miss ends within a few probes.
        if (2 * count_ > slots_.size())
            Grow();
        else
            Place(count_ - 1);
    }
    void Clear() {
        blocks_.clear();
        slots_.clear();
        count_ = 0;
    }

  private:
    struct Entry {
        T key;
        int id;
    };
    static constexpr size_t kBlock = 32;

    Entry& At(size_t place) { return blocks_[place / kBlock][place % kBlock]; }
    const Entry& At(size_t place) const { return blocks_[place / kBlock][place % kBlock]; }
    // The hash's top bits after one more multiply: every bit of it reaches them.
    size_t Home(const T& key) const {
        return static_cast<size_t>((uint64_t{KvxBytesHash<T>{}(key)} * 0x9E3779B97F4A7C15ull) >> shift_);
    }
    void Place(size_t place) {
        size_t i = Home(At(place).key);
        while (slots_[i] != 0)
            i = (i + 1) & mask_;
        slots_[i] = static_cast<uint32_t>(place + 1);
    }
    void Grow() {
        const size_t size = std::max<size_t>(16, 2 * slots_.size());
        slots_.assign(size, 0);
        mask_ = size - 1;
        shift_ = 64 - std::countr_zero(size);
        for (size_t place = 0; place < count_; ++place)
            Place(place);
    }

    std::vector<std::unique_ptr<Entry[]>> blocks_;
    std::vector<uint32_t> slots_; // a key's place plus one; 0: empty
    size_t mask_ = 0;
    int shift_ = 63;
    size_t count_ = 0;
};

// A deduplicating table of records spread over chunks of `ChunkCapacity` records. Records are
// never removed, so every chunk but the last is full and unchanging: its sorted index is built
// the first time it is searched and kept.
// While every record came through FindOrAdd the keys are unique, and a hash of them answers
// FindOrAdd as the search would; a record stored any other way (read back, possibly twice, or
// leaving zero records in a gap) hands the answer back to the search.
template <typename T> class KvxRefMap {
  public:
    static constexpr int kChunkCapacity = std::min<int>(32, 65536 / sizeof(T));

    int Count() const {
        int n = 0;
        for (const Chunk& c : chunks_)
            n += c.records.Count();
        return n;
    }
    int ChunkCount() const { return static_cast<int>(chunks_.size()); }

    // The slot is the caller's to fill: the hash no longer answers.
    T* Reserve(int index, int* outIndex = nullptr) {
        hashed_ = false;
        ids_.Clear();
        return Slot(index, outIndex);
    }

  private:
    T* Slot(int index, int* outIndex) {
        if (index < 0) index = (ChunkCount() - 1) * kChunkCapacity + chunks_.back().records.Count();
        if (index >= kKvxMaxElements) return nullptr;
        size_t c = static_cast<size_t>(index / kChunkCapacity);
        if (c >= chunks_.size()) chunks_.resize(c + 1);
        T* record = chunks_[c].records.Reserve(index % kChunkCapacity);
        if (record && outIndex) *outIndex = index;
        return record;
    }

  public:
    const T* ById(int id) const {
        if (id < 1) return nullptr;
        size_t c = static_cast<size_t>((id - 1) / kChunkCapacity);
        return c < chunks_.size() ? chunks_[c].records.Get((id - 1) % kChunkCapacity) : nullptr;
    }

    // The id of a record equal to `key`, or -1: the open last chunk linearly, then the full
    // chunks by binary search over their sorted indexes.
    int Search(const T& key) {
        int last = ChunkCount() - 1;
        int id = chunks_[static_cast<size_t>(last)].records.FindLast(key);
        if (id > 0) return last * kChunkCapacity + id;
        for (int c = last - 1; c >= 0; --c) {
            Chunk& chunk = chunks_[static_cast<size_t>(c)];
            if (chunk.sorted.empty()) {
                for (int i = 0; i < chunk.records.Count(); ++i)
                    chunk.sorted.push_back(static_cast<int16_t>(i));
                std::sort(chunk.sorted.begin(), chunk.sorted.end(), [&](int16_t a, int16_t b) {
                    return std::memcmp(chunk.records.Get(a), chunk.records.Get(b), sizeof(T)) < 0;
                });
            }
            auto it =
                std::lower_bound(chunk.sorted.begin(), chunk.sorted.end(), key, [&](int16_t a, const T& k) {
                    return std::memcmp(chunk.records.Get(a), &k, sizeof(T)) < 0;
                });
            if (it != chunk.sorted.end() && std::memcmp(chunk.records.Get(*it), &key, sizeof(T)) == 0)
                return c * kChunkCapacity + *it + 1;
        }
        return -1;
    }

    int FindOrAdd(const T& key) {
        if (hashed_) {
            if (int id = ids_.Find(key)) return id;
        } else if (int id = Search(key); id > 0) {
            return id;
        }
        int index;
        T* slot = Slot(-1, &index);
        if (!slot) return -1;
        *slot = key;
        if (hashed_) ids_.Add(key, index + 1);
        return index + 1;
    }

    // Stores a record read back from a file under its id → 0, or kUdxNoMemory when it cannot be held.
    int SetById(int id, const T& record) {
        if (id < 1) return kUdxNoMemory;
        T* slot = Reserve(id - 1);
        if (!slot) return kUdxNoMemory;
        *slot = record;
        return kUdxOk;
    }

  private:
    struct Chunk {
        KvxRefArray<T> records;
        std::vector<int16_t> sorted; // built once the chunk is full and searched
    };
    std::vector<Chunk> chunks_ = std::vector<Chunk>(1);
    bool hashed_ = true;
    KvxIdIndex<T> ids_; // every record's id while hashed_
};

// A colour with the value bytes that its model ignores cleared and no reserved word.
ColorRecord KvxColorKey(const ColorRecord& colour);

class KvxColorTable {
  public:
    int FindOrAdd(const ColorRecord& colour) { return map_.FindOrAdd(KvxColorKey(colour)); }
    const ColorRecord* ById(int id) const { return map_.ById(id); }
    int Count() const { return map_.Count(); }
    int ChunkCount() const { return map_.ChunkCount(); }
    int SetById(int id, const ColorRecord& colour) { return map_.SetById(id, colour); }

  private:
    KvxRefMap<ColorRecord> map_;
};

// Memory blocks (bitmaps, arrowhead paths) kept once each, as copies the table owns.
struct KvxBlobRef {
    uint32_t key;
    MemHandle source; // the caller's block, by which repeats are found
    MemHandle copy;
    int16_t uses;
    int32_t offset;
};

class KvxBlobTable {
  public:
    KvxBlobTable() = default;
    KvxBlobTable(const KvxBlobTable&) = delete;
    KvxBlobTable& operator=(const KvxBlobTable&) = delete;
    ~KvxBlobTable();

    // The id of the block given before with this key (one more use), else of a new copy; -1
    // when the block cannot be copied or the table is full.
    int FindOrAdd(MemHandle handle, uint32_t key);
    int Count() const { return elements_.Count(); }
    MemHandle GetHandle(int id) const;
    int16_t Uses(int id) const;
    // 0, or 257 when the id is missing.
    int SetOffset(int id, int32_t offset);
    int32_t GetOffset(int id) const;
    // The first element not yet written (offset -1): 1 with its id and block, else 0.
    int NextUnwritten(int* id, MemHandle* handle) const;
    // While reading: the element of that id (made when missing) gets its file offset → 0, or
    // kUdxNoMemory when the table cannot hold it.
    int Place(int id, int32_t offset);
    // Hands a block read back to the element, which owns it from then on → 1, or 0 when the
    // id is missing (the block stays the caller's).
    int SetHandle(int id, MemHandle handle);

  private:
    KvxRefArray<KvxBlobRef> elements_;
};

// A copy of a memory block, or 0 for no block, an empty one or a failed copy.
MemHandle KvxDuplicateBlock(MemHandle handle);

// Keys of the tables that outlines refer to, as bytes so that equal keys compare equal.
using KvxScreenKey = std::array<uint8_t, 16>;
using KvxLineStyleKey = std::array<uint8_t, 2>;
using KvxArrowPairKey = std::array<uint8_t, 4>;
using KvxPenKey = std::array<uint8_t, 64>;
using KvxDashKey = std::array<uint8_t, 22>;
using KvxOutlineKey = std::array<uint8_t, 12>;

KvxScreenKey KvxMakeScreenKey(const HalftoneScreen& screen);
KvxLineStyleKey KvxMakeLineStyleKey(const UdxOutline& outline);
KvxPenKey KvxMakePenKey(const UdxOutline& outline);
// No dashes (null) gives the all-zero default record; at most 10 lengths are kept.
KvxDashKey KvxMakeDashKey(int count, const int16_t* dashes);
KvxArrowPairKey KvxMakeArrowPairKey(int start, int end);
// The outline key of six ids, as KvxOutlineKeyIds reads them back.
KvxOutlineKey KvxMakeOutlineKey(const std::array<int16_t, 6>& ids);
// The six ids of an outline key: line style, screen, colour, arrowhead pair, pen, dash pattern.
std::array<int16_t, 6> KvxOutlineKeyIds(const KvxOutlineKey& key);

// Outlines and the tables only outlines use; screens, colours and arrows belong to the caller.
class KvxOutlineTable {
  public:
    KvxOutlineTable(KvxRefArray<KvxScreenKey>* screens, KvxColorTable* colours, KvxBlobTable* arrows)
        : screens_(screens), colours_(colours), arrows_(arrows) {}

    // The outline's id; an outline that draws nothing (flags 0 or bit 0) gets the all-zero key
    // and adds nothing to the other tables. -1 when a table cannot grow.
    int FindOrAdd(const UdxOutline& outline);
    const KvxOutlineKey* ById(int id) const { return outlines_.ById(id); }
    int Count() const { return outlines_.Count(); }

    // Whoever holds a table mutably may change what its searches answer: the outlines known
    // by their keys are no longer trusted from then on.
    KvxRefArray<KvxLineStyleKey>& lineStyles() { return Forget(), lineStyles_; }
    KvxRefArray<KvxArrowPairKey>& arrowPairs() { return Forget(), arrowPairs_; }
    KvxRefMap<KvxPenKey>& pens() { return Forget(), pens_; }
    KvxRefMap<KvxDashKey>& dashes() { return Forget(), dashes_; }
    const KvxRefArray<KvxLineStyleKey>& lineStyles() const { return lineStyles_; }
    const KvxRefArray<KvxArrowPairKey>& arrowPairs() const { return arrowPairs_; }
    const KvxRefMap<KvxPenKey>& pens() const { return pens_; }
    const KvxRefMap<KvxDashKey>& dashes() const { return dashes_; }
    // The outline records themselves (a reader stores them by id).
    KvxRefMap<KvxOutlineKey>& map() { return Forget(), outlines_; }

  private:
    // Everything the own tables are searched by for an outline without arrowheads, the caller's
    // screen and colour ids included.
    struct KnownKey {
        KvxLineStyleKey lineStyle;
        int16_t screen, colour;
        KvxPenKey pen;
        KvxDashKey dash;
    };
    static_assert(std::has_unique_object_representations_v<KnownKey>, "known keys compare as bytes");

    void Forget() {
        remembering_ = false;
        known_.Clear();
    }
    // The search of every table, once the caller's screen and colour ids are found.
    int Add(const UdxOutline& outline, int screen, int colour);

    KvxRefArray<KvxScreenKey>* screens_;
    KvxColorTable* colours_;
    KvxBlobTable* arrows_;
    KvxRefMap<KvxOutlineKey> outlines_;
    KvxRefArray<KvxLineStyleKey> lineStyles_;
    KvxRefArray<KvxArrowPairKey> arrowPairs_;
    KvxRefMap<KvxPenKey> pens_;
    KvxRefMap<KvxDashKey> dashes_;
    // Ids the searches gave before. The own tables change only by adding records their searches
    // did not find, which leaves every earlier answer as it was, so a key found here answers
    // the searches without them (which would add nothing).
    bool remembering_ = true;
    KvxIdIndex<KnownKey> known_;
};

// An element of a reference list.
struct KvxUseRecord {
    int16_t kind;   // 1 lens instruction, 2 owner used, 3 mapping or transform instruction
    int16_t second; // the used owner's kind for kind 2, else 0
    int32_t value;  // an offset, or the used owner's id
};

// Procedures of kinds 11 (container), 12 (vector pattern) and 13 (lens), one id space.
struct KvxProcedureRef {
    uint32_t key;
    uint32_t data;     // what is played to make the procedure
    uint32_t identity; // the data word when the caller gives none
    int32_t kind;
    int16_t uses;
    int32_t offset;
    int32_t listOffset;
    std::vector<KvxUseRecord> list;
};

class KvxProcedureTable {
  public:
    // The id of the procedure with that identity, key and kind (one more use), else of a new
    // one; -1 when the table is full.
    int FindOrAdd(int32_t kind, uint32_t data, uint32_t identity, uint32_t key);
    int Count() const { return static_cast<int>(elements_.size()); }
    const KvxProcedureRef* ById(int id) const;
    // Setters answer 0, or 257 when the id is missing; getters -1.
    int SetOffset(int id, int32_t offset);
    int32_t GetOffset(int id) const;
    int SetListOffset(int id, int32_t offset);
    int32_t GetListOffset(int id) const;
    // The first procedure of that kind not yet written: 1 with its id and data word, else 0.
    int NextUnwritten(int32_t kind, int* id, uint32_t* data) const;
    // While reading: the procedure of that id (made when missing) gets its offsets → 0, or kUdxNoMemory
    // past the id limit.
    int Place(int id, int32_t offset, int32_t listOffset);
    // A use is kept once; 0, or 353 when the id is missing.
    int AddUse(int id, const KvxUseRecord& use);
    int ClearUses(int id);
    const std::vector<KvxUseRecord>* GetUses(int id) const;

  private:
    KvxProcedureRef* Element(int id);
    std::vector<KvxProcedureRef> elements_;
};

// Fonts by installed-font index and style word.
struct KvxFontRef {
    uint32_t style;
    int32_t fontIndex;
    int16_t uses;
    int32_t offset;
    int32_t request; // the font-request index while reading
};

class KvxFontTable {
  public:
    int FindOrAdd(int32_t fontIndex, uint32_t style);
    int Count() const { return elements_.Count(); }
    const KvxFontRef* ById(int id) const { return elements_.ById(id); }
    // Setters answer 0, or 257 when the id is missing; GetOffset -1.
    int SetOffset(int id, int32_t offset);
    int32_t GetOffset(int id) const;
    int SetFont(int id, uint32_t style, int32_t fontIndex);
    int SetRequest(int id, int32_t request);
    // Getters answer 0, or 257 when the id is missing.
    int GetFont(int id, int32_t* fontIndex, uint32_t* style) const;
    int GetRequest(int id, int32_t* request) const;
    // The first font not yet written: 1 with its id, else 0.
    int NextUnwritten(int* id) const;
    // While reading: the font of that id (made when missing) gets its offset → 0 or kUdxNoMemory.
    int Place(int id, int32_t offset);

  private:
    KvxRefArray<KvxFontRef> elements_;
};

struct KvxLayerRef {
    int pageId;
    int32_t offset;
    std::string name;
    std::vector<KvxUseRecord> uses;
    int32_t listOffset = -1;
};

struct KvxPageRef {
    int32_t offset = -1;
    int32_t layerIndexOffset = -1;
    std::vector<KvxLayerRef> layers;
    std::vector<KvxUseRecord> uses;
    int32_t listOffset = -1;
    int32_t fourthWord = -1;
};

class KvxPageTable {
  public:
    int Count() const { return static_cast<int>(pages_.size()); }
    // (Re)initialises the page of that id (-1: a new one) → its id, or -1.
    int AddPageAt(int id, int32_t offset);
    int32_t GetPageOffset(int id) const;
    // 1 when the page's layer-index offset was still -1 and is now set.
    int SetLayerIndexOffsetOnce(int id, int32_t offset);
    int32_t GetLayerIndexOffset(int id) const;
    // The new layer's id, or -1 when the page is missing or already has a layer of that name.
    int AddLayer(int pageId, const std::string& name, int32_t offset);
    // The layer's offset (and name), or -1 when missing.
    int32_t GetLayer(int pageId, int layerId, std::string* name) const;
    int LayerCount(int pageId) const;
    KvxPageRef* Page(int id);
    const KvxPageRef* Page(int id) const;
    KvxLayerRef* Layer(int pageId, int layerId);

  private:
    std::vector<KvxPageRef> pages_;
};

struct KvxImageIndexEntry {
    int32_t offset;
    int16_t kind;
};

// What the index list "indx" is written from: the tables and the offsets of the chunks written
// before it (resource chunks by kind 15-21, "ccmm" 22, "xtnt" 23; 0 for none).
struct KvxIndexSources {
    KvxPageTable* pages;
    const KvxProcedureTable* procedures;
    const KvxBlobTable* bitmaps;
    const KvxBlobTable* arrows;
    const std::vector<KvxImageIndexEntry>* images;
    const KvxFontTable* fonts;
    int32_t chunks[24];
    bool coords16 = false; // index records without their size words
};
// Writes the LIST "indx": the layer indexes of the pages with layers (last page first) and
// their table index, the page, procedure, bitmap, arrow, image and font indexes, then the
// master index, leaving out empty tables. The master index's offset, or -1.
int32_t KvxWriteIndexList(KvxOutputStream* out, const KvxIndexSources& sources);

// ---- index chunks. Writers answer the chunk's offset or -1; readers 0 or kUdxReadError. With `coords16`
// the records of "ixlr", "ixpg", "ixpc" and "ixef" and the head of "ixtl" have no size word.

// The master index over ids 0-23; entries with offset 0 are left out.
int32_t KvxWriteMasterIndex(KvxOutputStream* out, const int32_t (&offsets)[24]);
int KvxReadMasterIndex(KvxInputStream* in, int32_t position, int32_t (&offsets)[24]);

// One page's layer index "ixlr".
int32_t KvxWriteLayerIndex(KvxOutputStream* out, const KvxPageTable& pages, int pageId,
                           bool coords16 = false);
int KvxReadLayerIndex(KvxInputStream* in, int32_t position, KvxPageTable* pages, int pageId,
                      bool coords16 = false);

// The page index "ixpg".
int32_t KvxWritePageIndex(KvxOutputStream* out, const KvxPageTable& pages, bool coords16 = false);
int KvxReadPageIndex(KvxInputStream* in, int32_t position, KvxPageTable* pages, bool coords16 = false);

// A table index "ixtl" of one kind (3, 5, 6 or 7): a list of offsets.
int32_t KvxWriteTableIndex(KvxOutputStream* out, int16_t kind, const std::vector<int32_t>& offsets,
                           bool coords16 = false);
int KvxReadTableIndex(KvxInputStream* in, int32_t position, int16_t kind, std::vector<int32_t>* offsets,
                      bool coords16 = false);

// The procedure index "ixpc": per procedure its reference-list and file offsets.
int32_t KvxWriteProcedureIndex(KvxOutputStream* out, const KvxProcedureTable& procedures,
                               bool coords16 = false);
// Offsets of procedures 1..n as read; `lists` receives their reference-list offsets.
int KvxReadProcedureIndex(KvxInputStream* in, int32_t position, std::vector<int32_t>* offsets,
                          std::vector<int32_t>* lists, bool coords16 = false);

// The image index "ixef": per image its offset and image kind.
int32_t KvxWriteImageIndex(KvxOutputStream* out, const std::vector<KvxImageIndexEntry>& images,
                           bool coords16 = false);
int KvxReadImageIndex(KvxInputStream* in, int32_t position, std::vector<KvxImageIndexEntry>* images,
                      bool coords16 = false);

// A reference list "rlst".
int32_t KvxWriteUseList(KvxOutputStream* out, const std::vector<KvxUseRecord>& uses);
int KvxReadUseList(KvxInputStream* in, int32_t position, std::vector<KvxUseRecord>* uses);
