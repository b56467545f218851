// KVX picture container: the RIFF ("RIFF", little-endian) and RIFX ("RIFX", big-endian) form
// of type "KVX1", its chunk numbers, the table of OS technologies, the 180-byte header chunk
// "cont", the colour-profile chunk "ccmm" and the extent chunk "xtnt". Writers go through
// KvxOutputStream over a ByteStream, readers through KvxInputStream over the bytes of the form,
// which never reads outside the innermost chunk it has entered. Readers answer kUdxReadError for any
// read or format failure, writers kUdxWriteError for any write failure.
#pragma once

#include "bytestream.h"
#include "clrcms.h"
#include "udxdev.h"
#include "walctl.h"
#include "worldrect.h"

#include "support/bytes.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Chunk numbers; resource, index and procedure chunks are base + reference kind.
enum KvxChunkId : int {
    kKvxFormRiff = 10,
    kKvxFormRifx = 11,
    kKvxChunkHeader = 50,
    kKvxChunkInfoList = 75,
    kKvxChunkKeywords = 76,
    kKvxChunkComment = 77,
    kKvxChunkImage = 101,
    kKvxChunkImageInfo = 102,
    kKvxChunkImageData = 103,
    kKvxChunkImageMask = 104,
    kKvxChunkProfile = 110,
    kKvxChunkProcedure = 200,
    kKvxChunkContainers = 211,
    kKvxChunkVectorPatterns = 212,
    kKvxChunkLens = 213,
    kKvxChunkPage = 300,
    kKvxChunkResources = 600,
    kKvxChunkBitmaps = 605,
    kKvxChunkArrowheads = 606,
    kKvxChunkFonts = 607,
    kKvxChunkImages = 608,
    kKvxChunkRefLists = 614,
    kKvxChunkOutlines = 615,
    kKvxChunkLineStyles = 616,
    kKvxChunkArrowPairs = 617,
    kKvxChunkScreens = 618,
    kKvxChunkPens = 619,
    kKvxChunkDashes = 620,
    kKvxChunkColours = 621,
    kKvxChunkIndexList = 700,
    kKvxChunkMasterIndex = 701,
    kKvxChunkPageIndex = 702,
    kKvxChunkProcedureIndex = 704,
    kKvxChunkImageIndex = 708,
    kKvxChunkLayerIndex = 709,
    kKvxChunkTableIndex = 800,
    kKvxChunkThumbnail = 900,
    kKvxChunkExtent = 901,
};

// The FOURCC of a chunk number as its four characters; "err " for numbers without one.
const char* KvxChunkFourcc(int number);
// The number of a FOURCC (the form type gives 10), or -1.
int KvxChunkNumber(const char fourcc[4]);

// Technology table: "Windows 3.1" 0, "Unknown" 1, "Windows 3.1" 2, "Macintosh" 4.
constexpr int kKvxTechUnknown = 1;
constexpr int kKvxTechNative = 2;
constexpr int kKvxTechBigEndian = 4;
// The code of the last entry with that name, 1 when none; `native` (may be null) tells
// whether the name is the native one.
int KvxTechCodeByName(const char* name, bool* native);
// The name of the first entry with that code; null for 1 and codes not in the table.
const char* KvxTechNameByCode(int code);
int KvxTechNormalizeCode(int code);
bool KvxTechIsNative(int code);
// 1 for the little-endian codes 0 and 2, else 0.
int KvxByteOrderFlag(int code);

// Internal units (0.1 micrometre) per file unit: unit 64 is inches, every other unit metres.
double KvxUnitsToInternal(int unit, double factor);

constexpr size_t kKvxHeaderSize = 180;
constexpr size_t kKvxHeaderCheckedSize = 62;
constexpr int kKvxUnitMetres = 35;
constexpr int kKvxUnitInches = 64;
// Furthest a 16-bit picture's scaled coordinate may reach: a quarter of the 32-bit range.
constexpr double kKvx16MaxReach = 536870912.0;

// What KvxCheckHeader accepts from the first 62 bytes: the decimal fields and the OS code.
struct KvxHeaderTexts {
    int techCode;
    int coordSize; // 2 or 4
    int major;
    int minor;
    int osCode; // the code of the OS name
};
// 0, or kUdxReadError for a wrong identification, an OS name not in the table, a field that is not a
// zero-terminated decimal number, a technology code other than 2 and 4, or a coordinate size
// other than 2 and 4.
int KvxCheckHeader(const uint8_t* first62, KvxHeaderTexts* out);

// The header as the player keeps it.
struct KvxHeaderInfo {
    KvxHeaderTexts texts;
    bool coords16;
    bool osMismatch; // the OS name names another code than the technology text: a warning
    int unit;
    double factor;
    double scale; // internal units per file unit: 1 or 254
    int32_t reserved72;
    int32_t headerWord;
    int32_t reserved80;
    int32_t masterIndex;
    int32_t info;      // -1 for none
    int32_t thumbnail; // -1 for none
    WorldRect box;     // in internal units
    int32_t instructions;
};

// The writer's side of the header.
struct KvxHeaderLayout {
    int techCode;  // 0, 2 or 4
    int coordSize; // 4 or 2
    int32_t headerWord;
};

// Values patched into the header when the writer closes.
struct KvxHeaderPatch {
    int32_t fieldPosition; // where the master-index field lies (from KvxWriteHeader)
    int32_t masterIndex;
    WorldRect box; // in file units
    int32_t thumbnail;
    int32_t info;
    int32_t instructions;
};

// The scratch block of a stream: one movable block of at least 8192 bytes through which bulk
// copies go, kept until the stream is destroyed.
class KvxScratch {
  public:
    static constexpr int32_t kMinimum = 8192;
    KvxScratch() = default;
    KvxScratch(const KvxScratch&) = delete;
    KvxScratch& operator=(const KvxScratch&) = delete;
    ~KvxScratch() { Free(); }
    // The block locked, reallocated first when smaller than `size` (never below 8192 bytes);
    // null when it cannot be had.
    uint8_t* Lock(int32_t size);
    void Release();
    void Free();
    int32_t size() const { return size_; }

  private:
    MemHandle handle_ = 0;
    int32_t size_ = 0;
};

// Writes chunks and numbers in the byte order of a technology code through a ByteStream.
// Positions count from where the stream stood when this was made. On an mmio stream with code
// 0 the chunks are made and closed by the mmio chunk calls, else by hand; both give the same
// bytes.
class KvxOutputStream {
  public:
    KvxOutputStream(ByteStream* stream, int techCode);
    ~KvxOutputStream() { Release(); }
    KvxOutputStream(const KvxOutputStream&) = delete;
    KvxOutputStream& operator=(const KvxOutputStream&) = delete;

    // For an owner that lets nothing else touch the stream until Release: bytes written are
    // gathered here and the position is kept here, so a record costs the stream no call.
    // Streams whose chunks the mmio calls make are not held (those calls move them unseen).
    void Hold();
    // Writes what was gathered and stops holding → 0, or kUdxWriteError when that write fails
    // (or an earlier one did). Nothing to do when not held.
    int Release();
    // As Release, keeping a copy of what it wrote: a Hold while the stream stands right after
    // those bytes gathers them again, so that patches among them cost the stream no seek (the
    // owner lends the stream untouched: only its position is checked). Any write or seek of
    // this output before that Hold drops the copy.
    int Lend();

    bool bigEndian() const { return endian_ == support::Endian::Big; }
    int32_t Tell() const;
    // 0, or kUdxWriteError when the seek does not land there.
    int Seek(int32_t position);

    // Bytes as they stand (texts, byte arrays) → 0 or kUdxWriteError.
    int Write(const void* data, size_t count);
    int WriteZeros(size_t count);
    int WriteI16(int32_t value);
    int WriteI32(int32_t value);
    int WriteDouble(double value);
    int WriteWords(const uint16_t* values, size_t count);
    int WriteLongs(const uint32_t* values, size_t count);
    int WriteDoubles(const double* values, size_t count);
    // Copies n bytes from an mmio file's position through the scratch block, at most 8192
    // bytes a read → 0, or kUdxWriteError when a read gives nothing or a write fails.
    int CopyFromMmio(HMMIO source, int32_t n);
    uint8_t* LockScratch(int32_t size) { return scratch_.Lock(size); }
    void ReleaseScratch() { scratch_.Release(); }
    void FreeScratch() { scratch_.Free(); }
    // Numbers from here on in that byte order; what the byte swapper sets while it lives.
    void SetBigEndian(bool big) { endian_ = big ? support::Endian::Big : support::Endian::Little; }

    // Opens the form ("RIFF" or "RIFX" by byte order, type "KVX1").
    int CreateForm();
    int CreateList(int number);
    int CreateChunk(int number);
    // Closes the innermost open chunk: patches its size, pads an odd size with one zero byte.
    int Ascend();
    // Data offset of the innermost open chunk (its type for forms and lists), or -1.
    int32_t OpenChunkData() const;
    size_t depth() const { return open_.size(); }
    bool usesMmioChunks() const { return mmio_ != nullptr; }

  private:
    struct OpenChunk {
        int32_t data; // data offset (that of the type for forms and lists)
        MMCKINFO info;
    };
    int Put(const support::ByteWriter& fields);
    int Open(const char id[4], const char* type);
    // Hands the gathered bytes to the stream → 0 or kUdxWriteError; a failure stops the holding
    // for good and leaves every later write failing.
    int Drain();
    // Bytes straight to the held stream, its position kept; a failure as Drain's.
    int PassOn(const void* data, size_t count);

    ByteStream* stream_;
    support::Endian endian_;
    int32_t base_;
    // Room for `bytes` gathered bytes, taken at the first write → false when it cannot be had.
    bool Room(size_t bytes);

    // While held: the stream's own position (where the gathered bytes go) and those bytes, the
    // position within them (a seek back among them patches them there) and how many there are.
    bool held_ = false;
    bool broken_ = false;
    LONG at_ = 0;
    std::unique_ptr<uint8_t[]> gathered_;
    size_t room_ = 0;
    size_t used_ = 0;
    size_t end_ = 0;
    // Bytes lent (kept at the start of the room) and where they stand in the stream. behind_:
    // the gathered bytes were taken back and stand in the stream already, which is past them.
    size_t lent_ = 0;
    LONG lentAt_ = 0;
    bool behind_ = false;
    HMMIO mmio_ = nullptr; // set when the mmio chunk calls are used
    std::vector<OpenChunk> open_;
    KvxScratch scratch_;
};

// Reads the chunks of one form held in memory. Every read stays inside the innermost entered
// chunk (the whole form when none).
class KvxInputStream {
  public:
    // The bytes from the first byte of the form; the byte order starts as the form's id says.
    explicit KvxInputStream(std::vector<uint8_t> form);

    // Reads a whole form from the stream's current position: its 12-byte head must name
    // "RIFF" or "RIFX" and "KVX1", and its size must be there → 0 or kUdxReadError.
    static int Load(ByteStream* stream, std::vector<uint8_t>* form);
    // The same from a file's bytes in memory; bytes after the form are left out.
    static int LoadBytes(const uint8_t* data, size_t size, std::vector<uint8_t>* form);
    // The same taking over a file's bytes without copying them.
    static int LoadBytes(std::vector<uint8_t> file, std::vector<uint8_t>* form);

    bool bigEndian() const { return endian_ == support::Endian::Big; }
    size_t size() const { return bytes_.size(); }
    int32_t Tell() const { return static_cast<int32_t>(pos_); }
    // The new position; callers take any other value than the target as a failure.
    int32_t Seek(int32_t position);

    int Read(void* buffer, size_t count);
    int Skip(size_t count);
    int ReadI16(int16_t* value);
    int ReadI32(int32_t* value);
    int ReadDouble(double* value);
    int ReadWords(uint16_t* values, size_t count);
    int ReadLongs(uint32_t* values, size_t count);
    int ReadDoubles(double* values, size_t count);
    // A 16-bit length and that many bytes → 0 or kUdxReadError.
    int ReadString(std::string* text);
    // A reader over the next n bytes, stepped over; a failed, empty reader when they do not
    // lie inside the innermost chunk.
    support::ByteReader View(size_t n) { return Take(n); }
    // Bytes from the position to the end of the innermost chunk (or the form).
    size_t Remaining() const { return pos_ < Limit() ? Limit() - pos_ : 0; }
    // Copies n bytes from the position to an mmio file through the scratch block in pieces of
    // at most 8192 bytes and flushes it → 0, or kUdxWriteError on a short read or write or without the
    // scratch block.
    int CopyToMmio(HMMIO target, size_t n);
    uint8_t* LockScratch(int32_t size) { return scratch_.Lock(size); }
    void ReleaseScratch() { scratch_.Release(); }

    // Enters the chunk (or list) of that number at the position (-1: the current one) → 0 or
    // kUdxReadError when the id differs or the chunk does not fit inside the one around it.
    int EnterChunk(int number, int32_t position);
    int EnterList(int number, int32_t position);
    // Leaves the innermost chunk, which must be of that number, to the byte after it (and its
    // pad) → 0; otherwise kUdxReadError, and the innermost record is dropped where the stream stands.
    int LeaveChunk(int number);
    // Sets the entered chunks aside, so that a chunk elsewhere in the form can be read from
    // inside another, and brings them back; the calls pair up.
    void SetChunksAside() { aside_.push_back(std::move(entered_)), entered_.clear(); }
    void RestoreChunks() { entered_ = std::move(aside_.back()), aside_.pop_back(); }
    // Size of the innermost entered chunk (its data, type included for lists), or -1.
    int32_t ChunkSize() const;
    size_t depth() const { return entered_.size(); }

    // Byte order of a technology code: native codes little-endian, others big → 0.
    int SetByteOrder(int techCode);

    // Whether the chunks of the form, and those of its lists, fill it as RIFF lays them out: none
    // past its parent and no bytes after the last (whose pad may be missing at a parent's end).
    bool ChunksFillForm() const;

  private:
    bool ChunksFill(size_t at, size_t end, int depth) const;
    struct Entered {
        int number;
        size_t data;
        size_t size;
    };
    int Enter(int number, int32_t position, bool list);
    size_t Limit() const;
    // A reader over the next n bytes inside the limit, stepped over; failed when they are not.
    support::ByteReader Take(size_t n);
    template <typename T, typename Field> int ReadArray(T* values, size_t count, Field field);

    std::vector<uint8_t> bytes_;
    support::Endian endian_;
    size_t pos_ = 0;
    std::vector<Entered> entered_;
    std::vector<std::vector<Entered>> aside_;
    KvxScratch scratch_;
};

// Reverses the bytes of one value in place.
void KvxSwap16(uint16_t* value);
void KvxSwap32(uint32_t* value);
void KvxSwap64(uint64_t* value);

// The byte-order converter of big-endian files over a stream: while it lives the stream reads
// or writes chunk sizes and numbers reversed; destroying it puts back the order it found.
// Arrays of 2-, 4- and 8-byte values go through it in one call each.
class KvxByteSwapper {
  public:
    explicit KvxByteSwapper(KvxInputStream* in);
    explicit KvxByteSwapper(KvxOutputStream* out);
    KvxByteSwapper(const KvxByteSwapper&) = delete;
    KvxByteSwapper& operator=(const KvxByteSwapper&) = delete;
    ~KvxByteSwapper();

    // The reading variant → 0, or kUdxReadError when fewer bytes arrive (or on the writing variant).
    int ReadWords(uint16_t* values, size_t count);
    int ReadLongs(uint32_t* values, size_t count);
    int ReadDoubles(double* values, size_t count);
    // The writing variant → 0, kUdxNoMemory for a count no buffer can hold, kUdxWriteError on a short write
    // (or on the reading variant).
    int WriteWords(const uint16_t* values, size_t count);
    int WriteLongs(const uint32_t* values, size_t count);
    int WriteDoubles(const double* values, size_t count);

  private:
    KvxInputStream* in_ = nullptr;
    KvxOutputStream* out_ = nullptr;
    bool wasBig_;
};

// Writes chunk "cont" (reporting the master-index field's position) and then "ccmm" with the
// default colour profile (its data position through `profilePosition`, may be null) → 0 or kUdxWriteError.
int KvxWriteHeader(KvxOutputStream* out, const KvxHeaderLayout& layout, int32_t* fieldPosition,
                   int32_t* profilePosition);
// Writes offsets 84-115 of the header and returns to where the stream stood → 0 or kUdxWriteError.
int KvxPatchHeader(KvxOutputStream* out, const KvxHeaderPatch& patch);
// The "xtnt" chunk; its position through `position` (may be null) → 0 or kUdxWriteError.
int KvxWriteExtent(KvxOutputStream* out, const WorldRect& extent, int32_t* position);
int KvxWriteColorProfile(KvxOutputStream* out, const ColorProfileRecord& profile);

// Reads the header chunk, which must be the form's first chunk; sets the stream's byte order;
// a RIFF form needs code 2 and a RIFX form code 4 → 0 or kUdxReadError.
int KvxReadHeader(KvxInputStream* in, KvxHeaderInfo* info);
// Reads an "xtnt" or "ccmm" chunk at a position → 0 or kUdxReadError.
int KvxReadExtent(KvxInputStream* in, int32_t position, WorldRect* extent);
int KvxReadColorProfile(KvxInputStream* in, int32_t position, ColorProfileRecord* profile);
