// Records of KVX pictures with 16-bit coordinates: the layouts of kvxrecords.h without tags,
// item counts or closing bytes, codes stored negated, coordinates as 16-bit thousandths of an
// inch, angles in tenths of a degree (kvx16.h). The layout records hold internal units on both
// sides: encoders convert them to file units (301 for a value the variant cannot hold), decoders
// convert back with the reader's scale (350 for a damaged record).
#pragma once

#include "kvxrecords.h"

#include <cstdint>
#include <vector>

// How the records of one file are laid out: tagged with 32-bit coordinates, or the 16-bit form
// read back at `scale` internal units per file unit.
struct KvxRecordForm {
    bool coords16 = false;
    double scale = 1.0;
};

// The 16-bit form as its header makes it (scale 254).
KvxRecordForm Kvx16Form();

// Where the end instructions patch their begin records in 16-bit files.
constexpr int32_t kKvx16PagePatchOffset = 14;
constexpr int32_t kKvx16GroupPatchOffset = 4;
constexpr int32_t kKvx16LayerPatchOffset = 8;
constexpr int32_t kKvx16ProcedurePatchOffset = 12;
// Where JumpAbsolute keeps its target, from the instruction's start.
constexpr int32_t kKvx16JumpTargetOffset = 4;
// PolyCurve takes the long header from this many nodes on.
constexpr int kKvx16LongPathNodes = 5985;

// The whole instruction in the 16-bit form → 0, or 301; `wrapped` (may be null) grows by the
// coordinates stored wrapped.
int Kvx16EncodeInstruction(const KvxInstructionRecord& record, bool bigEndian, std::vector<uint8_t>* out,
                           int* wrapped = nullptr);
// The same into `w` (its data() then holds the instruction).
int Kvx16EncodeInstruction(const KvxInstructionRecord& record, KvxLayoutWriter* w, int* wrapped = nullptr);
// Fills the record from an instruction of the 16-bit form (header included) → 0, or 350.
int Kvx16DecodeInstruction(const uint8_t* data, size_t size, bool bigEndian, double scale,
                           KvxInstructionRecord* record, KvxReadNotes* notes = nullptr);

// The fields the end instructions patch, in file order.
void Kvx16WritePagePatch(KvxLayoutWriter* w, const KvxBeginPageLayout& page);
void Kvx16WriteGroupPatch(KvxLayoutWriter* w, const KvxBeginGroupLayout& group);
void Kvx16WriteProcedurePatch(KvxLayoutWriter* w, const KvxBeginProcedureLayout& procedure);

// Sub-records. `bounds` are those of the record that carries the style (null for none): a
// tile given in percent of them is stored as lengths, and read back in percent.
void Kvx16WriteStyle(KvxLayoutWriter* w, const KvxStyleLayout& style, const WorldRect* bounds);
void Kvx16ReadStyle(KvxLayoutReader* r, double scale, KvxStyleLayout* style, const WorldRect* bounds);

// Resource records.
int Kvx16EncodeColor(KvxLayoutWriter* w, const ColorRecord& colour);
void Kvx16ReadColor(KvxLayoutReader* r, ColorRecord* colour);
void Kvx16WriteScreen(KvxLayoutWriter* w, const KvxScreenLayout& screen);
void Kvx16ReadScreen(KvxLayoutReader* r, KvxScreenLayout* screen);
void Kvx16WritePen(KvxLayoutWriter* w, const KvxPenLayout& pen);
void Kvx16ReadPen(KvxLayoutReader* r, double scale, KvxPenLayout* pen);
void Kvx16WriteLineStyle(KvxLayoutWriter* w, const KvxLineStyleKey& style);
void Kvx16ReadLineStyle(KvxLayoutReader* r, KvxLineStyleKey* style);
void Kvx16WriteDash(KvxLayoutWriter* w, const std::vector<int16_t>& dashes);
void Kvx16ReadDash(KvxLayoutReader* r, std::vector<int16_t>* dashes);
void Kvx16WriteOutlineRecord(KvxLayoutWriter* w, const std::array<int16_t, 6>& ids);
void Kvx16ReadOutlineRecord(KvxLayoutReader* r, std::array<int16_t, 6>* ids);
void Kvx16WriteArrowhead(KvxLayoutWriter* w, const KvxArrowheadLayout& arrow);
void Kvx16ReadArrowhead(KvxLayoutReader* r, double scale, KvxArrowheadLayout* arrow);
// Bits 29-31 of the style word are not kept.
void Kvx16WriteFont(KvxLayoutWriter* w, const KvxFontLayout& font);
void Kvx16ReadFont(KvxLayoutReader* r, KvxFontLayout* font);
void Kvx16WriteLensProcedure(KvxLayoutWriter* w, const KvxLensProcedureLayout& lens);
void Kvx16ReadLensProcedure(KvxLayoutReader* r, double scale, KvxLensProcedureLayout* lens);
void Kvx16WriteImageInfo(KvxLayoutWriter* w, const KvxImageInfoLayout& info);
void Kvx16ReadImageInfo(KvxLayoutReader* r, KvxImageInfoLayout* info);
