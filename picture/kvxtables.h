// The reference tables of one open picture together (KvxRefTables): the image table, the
// operations by reference kind, the resource chunks that store the keyed tables, the index that
// a player reads when it opens a picture, and the warnings a reader records as it goes on.
#pragma once

#include "kvxfile.h"
#include "kvx16records.h"
#include "kvxrecords.h"
#include "kvxrefs.h"

#include "namedimg.h"
#include "tempfile.h"

#include <string>
#include <vector>

// What a reader passed over and went on after; the file still reads.
class KvxWarnings {
  public:
    void Add(std::string text) { items_.push_back(std::move(text)); }
    const std::vector<std::string>& items() const { return items_; }
    bool empty() const { return items_.empty(); }
    void Clear() { items_.clear(); }

  private:
    std::vector<std::string> items_;
};

// What a header carries that a reader goes on after: an OS name of another technology than the
// code, and positions of 0 for the thumbnail or the descriptive texts (taken as none, and set
// to -1 in the header).
void KvxHeaderWarnings(KvxHeaderInfo* header, KvxWarnings* warnings);
// What reading one instruction passed over.
void KvxRecordWarnings(int code, const KvxReadNotes& notes, KvxWarnings* warnings);

// Image kinds of the images table: the bitmap-file kinds plus one, 0 for a temporary stream.
constexpr int kKvxImageStream = 0;
constexpr int kKvxImageBm = 9;
constexpr int kKvxImageRi = 17;
constexpr int kKvxImagePm = 33;

struct KvxImageRef {
    uint32_t key;
    int32_t kind;
    int16_t uses;
    int32_t offset;
    NamedImage* image;       // kind 17: a reference the table holds
    uint32_t tag;            // other kinds: the stream's tag
    TempStreamId referenced; // the reference the table took on the stream, or 0
    TempStreamId stream;     // the caller's stream, or the one a reader loaded
    int32_t loadOption;
};

class KvxImageTable {
  public:
    // With `addRefs`, storing or handing out a stream takes a reference on it.
    explicit KvxImageTable(bool addRefs = false) : addRefs_(addRefs) {}
    KvxImageTable(const KvxImageTable&) = delete;
    KvxImageTable& operator=(const KvxImageTable&) = delete;
    ~KvxImageTable();

    int Count() const { return static_cast<int>(elements_.size()); }
    // The id of the element with that stream (or image) and key (one more use), else of a new
    // one; -1 when the stream has no tag or the table is full. A new stream element takes a
    // reference on the stream, a new image element on the image.
    int FindOrAddStream(TempStreamId stream, int kind, uint32_t key);
    int FindOrAddImage(NamedImage* image, int kind, uint32_t key);
    // Both make the element when missing → 0, or kUdxNoMemory past the id limit. SetImage hands the
    // caller's reference to the table.
    int SetStream(int id, TempStreamId stream, int loadOption);
    int SetImage(int id, NamedImage* image);
    // 0, or kKvxNoSuchElement when missing.
    int GetStream(int id, TempStreamId* stream, int* kind) const;
    int GetImage(int id, NamedImage** image, int* kind) const;
    int SetKind(int id, int kind);
    int GetKind(int id) const;
    // SetOffset makes the element when missing (0 or kUdxNoMemory); GetOffset -1 when missing.
    int SetOffset(int id, int32_t offset);
    int32_t GetOffset(int id) const;
    // The first element not yet written: 1 with its id, stream, image and kind, else 0.
    int NextUnwritten(int* id, TempStreamId* stream, NamedImage** image, int* kind) const;

  private:
    KvxImageRef* Element(int id, bool make);
    const KvxImageRef* Element(int id) const;
    bool addRefs_;
    std::vector<KvxImageRef> elements_;
};

// The nine tables of one picture and the chunk offsets of the resource chunks (kinds 15-21).
class KvxRefTables {
  public:
    // The player makes its tables with (true, false), the writer device with (false, false).
    KvxRefTables(bool reading, bool addRefs);
    KvxRefTables(const KvxRefTables&) = delete;
    KvxRefTables& operator=(const KvxRefTables&) = delete;

    bool reading() const { return reading_; }

    int CountOf(int kind) const;
    // Offsets by kind and id: 2 page, 4, 11, 12 procedure, 5, 6, 7, 8, 10 fourth page word;
    // -1 for others. SetOffset also takes 15, 18-21 (the chunk offset; id ignored) → 0 or kKvxNoSuchElement.
    int32_t GetOffset(int kind, int id) const;
    int SetOffset(int kind, int id, int32_t value);
    // Reference lists of pages (2), procedures (4, 11-13) and layers (9, with their page).
    std::vector<KvxUseRecord>* Uses(int kind, int pageId, int id);
    int32_t GetListOffset(int kind, int pageId, int id) const;
    int SetListOffset(int kind, int pageId, int id, int32_t offset);   // 0 or kKvxUnhandledTable
    int AddUse(int kind, int pageId, int id, const KvxUseRecord& use); // 0 or kKvxUnhandledTable
    int ClearUses(int kind, int pageId, int id);                       // 0 or kKvxUnhandledTable
    // 1 and the offset, or 0 when the page has none.
    int GetLayerIndexOffset(int pageId, int32_t* offset) const;
    // The page id, or -1 when it cannot be added.
    int AddPage(int pageId, int32_t pageOffset, int32_t layerIndexOffset);

    KvxBlobTable bitmaps;
    KvxBlobTable arrows;
    KvxProcedureTable procedures;
    KvxImageTable images;
    KvxFontTable fonts;
    KvxPageTable pages;
    KvxRefArray<KvxScreenKey> screens;
    KvxColorTable colours;
    KvxOutlineTable outlines;
    int32_t chunkOffsets[24] = {};
    // Damage passed over while resource records were read (KvxLayoutReader::flaws).
    int flaws = 0;

  private:
    bool reading_;
};

// A screen record of the screens table as its file record and back; spot function 3 names
// its catalogue procedure, which must be known when read (else kUdxWriteError).
KvxScreenLayout KvxScreenToLayout(const KvxScreenKey& key);
int KvxScreenFromLayout(const KvxScreenLayout& layout, KvxScreenKey* key);

// Keys of the outline sub-tables read back as their records.
KvxPenLayout PenOfKey(const KvxPenKey& key);
std::vector<int16_t> DashesOfKey(const KvxDashKey& key);
std::array<int16_t, 2> PairOfKey(const KvxArrowPairKey& key);

// Writes "rotl", "rott", "rpen", "rdot", "rota", "rclr" and "rscr" in that order, each only
// when its table holds records, and keeps their offsets in chunkOffsets → 0 or kUdxWriteError.
int KvxWriteResourceChunks(KvxOutputStream* out, KvxRefTables* tables, const KvxRecordForm& form = {});
// Reads the counted resource chunks that the master index names, in the order colours,
// screens, outlines, line styles, arrowhead pairs, pens, dash patterns → 0, kUdxReadError, or kUdxWriteError
// for a screen procedure the catalogue does not know.
int KvxReadResourceChunks(KvxInputStream* in, const int32_t (&master)[24], KvxRefTables* tables,
                          const KvxRecordForm& form = {});

// Arrowhead path blocks: 32-bit value, 16-bit n, 16-bit n + 8, two zero bytes, n node types
// from byte 10, n points from byte n + 12.
MemHandle KvxPathBlockCreate(int nodes);
int KvxArrowheadFromBlock(MemHandle block, KvxArrowheadLayout* arrow); // 0 or kUdxWriteError
MemHandle KvxArrowheadToBlock(const KvxArrowheadLayout& arrow);        // 0 on failure
// Writes every unwritten arrowhead of the arrows table into one "rarw" chunk, keeping each
// record's offset → 0 or kUdxWriteError (no chunk when all are written).
int KvxWriteArrowChunk(KvxOutputStream* out, KvxRefTables* tables, const KvxRecordForm& form = {});
// The arrowhead of that id as a path block the arrows table keeps: read from its record on
// first use → the handle, or 0.
MemHandle KvxLoadArrowhead(KvxInputStream* in, KvxRefTables* tables, int id, const KvxRecordForm& form = {});
// The font record of that id in "rfnt" → 0 or kUdxReadError; `flaws` (may be null) counts the
// damage passed over.
int KvxReadFontRecord(KvxInputStream* in, const KvxRefTables& tables, int id, KvxFontLayout* font,
                      const KvxRecordForm& form = {}, int* flaws = nullptr);

// The LIST "indx" from the tables (with the chunk offsets of "ccmm" and "xtnt", 0 for none):
// the master index's offset, or -1.
int32_t KvxWriteTablesIndex(KvxOutputStream* out, KvxRefTables* tables, int32_t profile, int32_t extent,
                            const KvxRecordForm& form = {});

// Reads what a player needs at open: the master index, pages and their layer indexes,
// procedures, bitmaps, arrows, images, fonts (offsets only) and the resource chunks → 0, or
// the first failure (kUdxReadError; kUdxWriteError for an unknown screen procedure). Entries of offset 0 are
// passed over.
int KvxReadIndex(KvxInputStream* in, int32_t masterPosition, KvxRefTables* tables, int32_t (&master)[24],
                 const KvxRecordForm& form = {});
