// The record reader of KVX pictures of 32-bit coordinates: instruction headers inside the
// chunk being played, the instruction-end stack, the bodies decoded through the record layouts,
// and the references of a body resolved through the picture's tables into the device's
// records (styles with their fill and outline, fonts, tints, clip areas).
#pragma once

#include "cliparea.h"
#include "clrinks.h"
#include "kvx16records.h"
#include "kvximage.h"
#include "kvxrecords.h"
#include "kvxtables.h"
#include "namedimg.h"
#include "tempfile.h"
#include "udxfill.h"
#include "udxlensrec.h"

#include <cstdint>
#include <utility>
#include <vector>

// A small stack of fixed-size elements; the block starts at 8 elements and grows by 32.
class KvxStack {
  public:
    explicit KvxStack(size_t elementSize);
    // A pointer to the copy pushed, or null when the block cannot grow.
    void* Push(const void* element);
    // Drops the top element and answers it (valid until the next push), null when empty.
    void* Pop();
    void* PopInto(void* out);
    // The i-th element from the top (0 = top), or null.
    void* Get(int i);
    int CopyOut(int i, void* out);
    int Count() const { return count_; }
    // 1 stride (rounded to a multiple, only before the block exists), 2 initial capacity, 3
    // growth step; 1 when the positive value was taken.
    int SetParameter(int what, int value);

  private:
    size_t elementSize_;
    size_t stride_;
    int count_ = 0;
    int initial_ = 8;
    int growth_ = 32;
    std::vector<uint8_t> block_;
};

// A style and the records it points at, kept together so the device gets stable pointers.
struct KvxStyleRecord {
    UdxStyle style;
    UdxFill fill;
    UdxOutline outline;
    UdxLensRecord lens;
    int32_t container[3]; // procedure, flag, and the word a play of the container clears
};

// A font reference resolved to an installed font.
struct KvxFontChoice {
    int font;
    uint32_t style;
    int size;
    int angle;
};

// What BeginParagraph hands a device: the paragraph as stored, with its styles and the fonts
// that the stored ids name resolved (each only when the layout says the part is there).
struct KvxParagraphArgs {
    KvxParagraphLayout layout;
    const UdxStyle* style;
    KvxFontChoice font;
    KvxFontChoice font2, font3; // fontPair
    const UdxStyle* bulletStyle;
    KvxFontChoice bulletFont;               // bullet
    KvxFontChoice bulletFont2, bulletFont3; // bulletFontPair
    KvxFontChoice item10Font;               // item10
    KvxFontChoice extraFont2, extraFont3;   // extraFontPair
};

// What CharInfo hands a device: the record as stored with the font (flag bits 0-1) and the
// style (bits 4-5) resolved.
struct KvxCharInfoArgs {
    KvxCharInfoLayout layout;
    KvxFontChoice font;
    const UdxStyle* style;
};

class KvxReader {
  public:
    // With `coords16` the records are read in the 16-bit form, coordinates times `factor`.
    KvxReader(KvxInputStream* in, KvxRefTables* tables, double factor, bool coords16 = false);
    KvxReader(const KvxReader&) = delete;
    KvxReader& operator=(const KvxReader&) = delete;

    // The next instruction's header: pads to an even offset, reports the end of the section
    // (or of the chunk) with `end`, else pushes the instruction's end → 0; kUdxReadError for a header
    // that does not fit inside its chunk or a stack that cannot grow.
    int ReadInstructionHeader(int* code, bool* negative, bool* end);
    // Decodes the body of the instruction whose header was read last → 0 or kUdxReadError.
    int ReadRecord(KvxInstructionRecord* record);
    int SkipToInstructionEnd();
    int EndInstruction();

    int32_t GetInstructionStart() const { return instructionStart_; }
    void SetInstructionStart(int32_t at) { instructionStart_ = at; }
    int32_t GetSectionEnd() const { return sectionEnd_; }
    void SetSectionEnd(int32_t at) { sectionEnd_ = at; }
    int GetSkippedCount() const { return skipped_; }
    // The flaws of the records read since the last call (KvxLayoutReader::flaws).
    int TakeFlaws() { return std::exchange(flaws_, 0); }
    int GetLensContext() const { return lensContext_; }
    void SetLensContext(int value) { lensContext_ = value; }
    int Depth() const { return ends_.Count(); }

    // Whether a position lies after the current instruction's start and inside its chunk: the
    // only places a jump or a skipped group may lead to.
    bool IsForwardTarget(int32_t position) const;
    // Whether whole chunks, one after another, lead from `from` exactly to `to` (the batch of
    // procedures and images a JumpAbsolute steps over); the position is kept.
    bool IsChunkRun(int32_t from, int32_t to);

    // The master index "ixmr" → 0 or kUdxReadError.
    int ReadMasterIndex(int32_t position, int32_t (&master)[24]);
    // An owner's reference list, read from its "rlst" chunk when not loaded yet → 0 with the
    // list (null for an owner that has none), or kUdxReadError when the chunk cannot be read.
    int ReadUseList(int kind, int pageId, int id, const std::vector<KvxUseRecord>** list);
    // Enters the "proc" chunk at the offset and reads its BeginProcedure → 0 or kUdxReadError.
    int ReadBeginProcedure(int32_t offset, KvxBeginProcedureLayout* procedure);
    int LeaveProcedure();
    // The "plns" record at a position → 0 or kUdxReadError.
    int ReadLensRecord(int32_t position, KvxLensProcedureLayout* lens);

    // References resolved into device records → 0 or kUdxReadError (kUdxWriteError for fonts and outlines).
    int ResolveStyle(const KvxStyleLayout& layout, KvxStyleRecord* out);
    int ResolveFill(const KvxFillLayout& layout, UdxFill* fill);
    int ResolveOutline(int id, UdxOutline* outline);
    int ResolveFont(const KvxFontRefLayout& layout, KvxFontChoice* out);
    // The paragraph's and the character info's parts, the styles into the given records → 0,
    // kUdxReadError, or kUdxWriteError for a font.
    int ResolveParagraph(const KvxParagraphLayout& layout, KvxStyleRecord* style, KvxStyleRecord* bullet,
                         KvxParagraphArgs* out);
    int ResolveCharInfo(const KvxCharInfoLayout& layout, KvxStyleRecord* style, KvxCharInfoArgs* out);
    int ResolveColour(int id, ColorRecord* colour) const;
    int ResolveScreen(int id, HalftoneScreen* screen) const;
    // A clip area borrowing the layout's arrays.
    static int MakeClipArea(KvxClipLayout* layout, ClipArea* area);
    // The filter of a PushTint record, made ready for use.
    static void MakeTint(const KvxPushTintLayout& layout, ColorFilter* tint);
    // A bitmap of the bitmaps table, loaded on first use → its handle, or 0.
    MemHandle LoadBitmap(int id);
    // A named image of the images table, loaded from its "imag" list on first use (an 'RI' file
    // with its mask; in 16-bit files an 'RI' or a 'BM' file) → 0 and the table's image, or kUdxReadError
    // for id 0 and any failure.
    int LoadTableImage(int id, NamedImage** image);
    // The temporary stream of an image's bytes, copied out on first use → 0 (no stream for id
    // 0), or kUdxReadError.
    int LoadImageStream(int id, TempStreamId* stream);
    void SetLoadOption(int option) { loadOption_ = option; }

    KvxInputStream* stream() { return in_; }

    double factor() const { return factor_; }
    KvxRecordForm form() const { return {coords16_, factor_}; }

  private:
    // The "imag" list at a position, read from inside the chunks being played → 0 or kUdxReadError.
    int ReadImageList(int32_t at, KvxStoredImage* stored);

    KvxInputStream* in_;
    KvxRefTables* tables_;
    double factor_;
    bool coords16_;
    KvxStack ends_{sizeof(int32_t)};
    int32_t instructionStart_ = 0;
    int32_t sectionEnd_ = 0;
    int skipped_ = 0;
    int flaws_ = 0;
    int lensContext_ = 0;
    int loadOption_ = 0;
    KvxInstructionHeader header_{}; // of the current instruction
    support::ByteReader current_;   // the bytes of the current instruction
};
