// The record writer of KVX pictures: device arguments become instruction records whose
// references are found or added in the picture's tables, written through KvxOutputStream with
// the layouts of kvxrecords.h; begin records are patched when their scope ends; owners keep
// the reference lists. Every operation answers 0 or kUdxWriteError (write error).
#pragma once

#include "kvxrecords.h"
#include "kvxstats.h"
#include "kvxtables.h"
#include "udxdev.h"
#include "udxlensrec.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

// An owner of reference lists: a page, layer or procedure, or an embedding marker.
struct KvxOwnerEntry {
    int32_t kind; // KvxRefKind 2 page, 4 procedure, 9 layer; 0 for an embedding
    int32_t id;
    int32_t embedding; // 1 for an embedding marker
    int32_t value;     // an embedding's BeginEmbedded offset; an owner's own offset
    int32_t page;      // a layer's page id or an embedding's key; -1 otherwise
};

class KvxWriter {
  public:
    // With `coords16` every record is written in the 16-bit form (kvx16records.h). Statistics
    // are kept when asked or when the variable DIZOREDODADEV is set (kvxstats.h).
    KvxWriter(KvxOutputStream* out, KvxRefTables* tables, bool coords16 = false, bool statistics = false);
    ~KvxWriter();
    KvxWriter(const KvxWriter&) = delete;
    KvxWriter& operator=(const KvxWriter&) = delete;

    int32_t Tell() const { return out_->Tell(); }
    KvxOutputStream* stream() { return out_; }
    int instructions() const { return instructions_; }
    // Coordinates that 16-bit records stored wrapped.
    int wrapped() const { return wrapped_; }
    bool coords16() const { return coords16_; }

    // One instruction with its body → 0 or kUdxWriteError (nothing is written when the record cannot be
    // stored, so the file stays walkable).
    int WriteRecord(const KvxInstructionRecord& record);
    int WriteEmptyInstruction(int code);

    // The style's file layout; its fill, outline, lens and container are found or added in the
    // tables with the object key → 0 or kUdxWriteError (a null style, a marker, a fill kind, lens kind or
    // colour that cannot be stored). A lens (a UdxLensRecord) becomes a lens procedure of the
    // current owner whose source ends at the instruction written next; `bounds` are the lens's.
    int MakeStyle(const UdxStyle* style, uint32_t key, KvxStyleLayout* layout,
                  const WorldRect* bounds = nullptr);
    // A font reference found or added in the fonts table.
    int MakeFontRef(int font, uint32_t style, int size, int angle, KvxFontRefLayout* layout);

    // Scopes. Pages and procedures open their chunk first; the patch offsets are given back.
    int WriteBeginPage(KvxBeginPageLayout* page, int32_t* chunkOffset);
    int WriteEndPage(const KvxBeginPageLayout& patch, int32_t chunkOffset, int32_t* endOffset);
    int WriteBeginLayer(KvxBeginLayerLayout* layer, int32_t* offset);
    int WriteEndLayer(const KvxBeginLayerLayout& patch, int32_t offset);
    int WriteBeginGroup(int32_t* offset);
    int WriteEndGroup(KvxBeginGroupLayout* patch, int32_t offset);
    int WriteBeginProcedure(int id, int32_t* chunkOffset);
    int WriteEndProcedure(const KvxBeginProcedureLayout& patch, int32_t chunkOffset, int32_t* endOffset);
    // JumpAbsolute with a placeholder target; the placeholder's position is given back for
    // PatchPosition, which writes the current position there.
    int WriteJumpAbsolute(int32_t* field);
    int PatchPosition(int32_t field);

    // Owners and reference lists. `start` is the owner's offset as its index has it, where a lens
    // source in it starts (a page's chunk, a BeginLayer, a procedure's chunk).
    void PushOwner(int kind, int id, int page, int32_t start = 0);
    void PushEmbedding(int key, int32_t offset);
    void PopOwner();
    // The innermost owner that is not an embedding: 1 with it, else 0.
    int CurrentOwner(int* kind, int* page, int* id) const;
    int AddOffsetUse(int kind, int32_t offset);
    // The procedure's id (found or added) with a use by the current owner, or -1.
    int AddProcedureUse(int kind, uint32_t data, uint32_t key);
    // The owner's "rlst" chunk when its list holds records → 0 or kUdxWriteError.
    int WriteUseList(int kind, int page, int id);
    // One "plns" chunk per lens not written yet, its offset kept in the procedures table → 0
    // or kUdxWriteError.
    int WritePendingLenses();
    // Writes the statistics' report, when they are kept; later calls do nothing.
    void CloseStatistics();

  private:
    int WriteBytes(const std::vector<uint8_t>& bytes);
    int Patch(int32_t at, const KvxLayoutWriter& fields);
    // A scope's end instruction (closing its chunk when it has one), then its begin record
    // patched at `at` with what `fields` writes; the stream is left at the end.
    int EndScope(int code, bool closesChunk, int32_t at, const std::function<void(KvxLayoutWriter*)>& fields);
    // Fills the empty layout of a style just cleared.
    int MakeFill(const UdxFill& fill, uint32_t key, KvxFillLayout* layout);
    int ColourId(const ColorRecord& colour);
    int ScreenId(const HalftoneScreen& screen);
    int MakeLens(const UdxLensRecord& lens, const WorldRect* bounds, KvxLensLayout* layout);

    KvxOutputStream* out_;
    KvxRefTables* tables_;
    bool coords16_;
    std::vector<KvxOwnerEntry> owners_;
    std::map<int, KvxLensProcedureLayout> lenses_; // by procedure id, until written
    KvxLayoutWriter patch_;
    KvxLayoutWriter record_; // the instruction in hand, its room kept from record to record
    int instructions_ = 0;
    int wrapped_ = 0;
    std::unique_ptr<KvxWriterStats> stats_;
};
