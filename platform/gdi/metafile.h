// Metafile recording: a metafile DC owns a recorder that writes records in the Windows metafile
// layout (a DWORD size in words, a WORD function, WORD parameters in the record's order) and keeps
// the metafile's object table (objects get the lowest free slot when first selected).
#pragma once

#include "win32/gdi_types.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

class SaveAside;

namespace standin::gdi {

struct DCObject;

class MetaRecorder {
  public:
    // `save`: the disk metafile's save, begun when the DC was made and committed when it is
    // closed (null for a metafile in memory).
    MetaRecorder(std::unique_ptr<SaveAside> save, bool enhanced);
    ~MetaRecorder();
    MetaRecorder(const MetaRecorder&) = delete;
    MetaRecorder& operator=(const MetaRecorder&) = delete;

    void Add(WORD function, std::initializer_list<WORD> params);
    void Add(WORD function, const std::vector<WORD>& params);
    // Writes the object's creation record the first time; the object's slot, or -1 for an
    // object a metafile cannot hold.
    int Slot(HGDIOBJ object);
    // SelectObject / SelectPalette / SelectClipRgn on the metafile DC.
    bool Select(HGDIOBJ object);
    bool SelectPalette(HPALETTE palette);
    // The object is being deleted: a delete record frees its slot.
    void Forget(HGDIOBJ object);
    // The finished metafile (header, records and the end record) in memory layout (type 1).
    std::vector<uint8_t> Finish();

    // The disk metafile's save, handed to whoever closes the DC.
    std::unique_ptr<SaveAside> TakeSave();
    bool Enhanced() const { return enhanced_; }

  private:
    int CreateRecord(HGDIOBJ object);
    std::vector<WORD> words_;
    std::vector<uint32_t> slots_; // handle value per slot, 0 = free
    DWORD maxRecord_ = 3;
    std::unique_ptr<SaveAside> save_;
    bool enhanced_ = false;
};

// Parameter helpers: append a DWORD (low word first), points, or bytes padded to a word.
void PushDword(std::vector<WORD>& w, DWORD v);
void PushBytes(std::vector<WORD>& w, const void* data, size_t n);

// A well-formed metafile: header, then records whose sizes fit, up to the end record.
bool ValidMetaFile(const uint8_t* bits, size_t n);
// Calls `visit` with each record's function and parameter words up to the end record; false
// when the header or a record's size is damaged (the records before it were visited).
using MetaRecordVisitor = std::function<void(WORD function, const uint8_t* params, size_t words)>;
bool WalkMetaRecords(const uint8_t* bits, size_t n, const MetaRecordVisitor& visit);

// Every recorder that holds the object records its deletion.
void ForgetInRecorders(HGDIOBJ object);

// Records a BitBlt/StretchBlt (src null: no source) as a DIB transfer record.
bool RecordTransfer(DCObject* dc, int x, int y, int w, int h, DCObject* src, int xs, int ys, int ws, int hs,
                    DWORD rop, bool stretch);

bool RecordStretchDib(DCObject* dc, int xd, int yd, int wd, int hd, int xs, int ys, int ws, int hs,
                      const BITMAPINFO* bmi, const void* bits, UINT usage, DWORD rop);
bool RecordDibToDevice(DCObject* dc, int xd, int yd, int w, int h, int xs, int ys, UINT startScan, int lines,
                       const BITMAPINFO* bmi, const void* bits, UINT usage);

// A packed DIB (BITMAPINFOHEADER, colour table, bits) of a surface area, for records that carry
// pixels. Monochrome surfaces get a black and white table.
struct Surface;
std::vector<uint8_t> PackSurface(const Surface& s, int x, int y, int w, int h);

} // namespace standin::gdi
