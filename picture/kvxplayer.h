// The picture player: opens a KVX picture from a ByteStream, reads its header and tables, and
// replays pages, layers and procedures instruction by instruction into any device. Drivers
// reach the procedures of the picture (containers, vector patterns, lenses) through the
// callback set the player installs in the device while it plays.
#pragma once

#include "kvxreader.h"
#include "udxdev.h"

#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

struct KvxProgressRecord {
    int (*callback)(KvxProgressRecord* record); // nonzero cancels the replay
    void* userData;
    int32_t off;
    int32_t current;
    int32_t total;
};

struct KvxPlayerOptions {
    int32_t unused;
    int32_t mayAsk;      // nonzero: the font-mapping dialog may be shown
    HWND parent;         // of the font-mapping dialog
    int32_t embeddedKey; // given to BeginEmbedded around each page
    KvxProgressRecord progress;
};

// What a replay could not hand on: instructions the picture holds damaged (records, headers,
// jumps or reference lists that cannot be read as they are) and operations the device refused.
// The replay itself goes on as the format says; this tells its caller what it missed.
struct KvxPlayReport {
    int32_t damaged;
    int32_t refused;
};

class KvxPlayer;

struct KvxPlayerHandle {
    void* check; // the address of KvxPlayerOpen
    KvxPlayer* player;
};

// The player's BeginEmbedded around each page of its picture hands the device this in *index: the
// embedding wraps a page of the picture itself, whose layers a writer keeps. A device answers
// with an index of its own or leaves it.
constexpr int kKvxPageEmbedding = -2;

// Nested replays (procedures inside procedures) stop at this depth.
constexpr int kKvxMaxNesting = 32;
// A replay stops once this many of its instructions failed.
constexpr int kKvxMaxFailures = 512;

class KvxPlayer {
  public:
    // Opens the picture: header, reader, master index, and the tables when asked → check ok().
    KvxPlayer(ByteStream* stream, bool* isKvx, bool loadTables, const KvxPlayerOptions* options);
    // The same over bytes already in memory (the form from its first byte).
    KvxPlayer(std::vector<uint8_t> form, bool loadTables, const KvxPlayerOptions* options);
    ~KvxPlayer();
    KvxPlayer(const KvxPlayer&) = delete;
    KvxPlayer& operator=(const KvxPlayer&) = delete;

    bool ok() const { return ok_; }
    int PlayAll(UdxFront* device);
    int PlayPage(int page, UdxFront* device);
    int PlayProcedure(int index, int kind, UdxFront* device);
    int PlayLens(int32_t position, UdxFront* device);
    // Enters the "proc" chunk at the offset and plays it to its EndSection.
    int PlayProcedureChunk(int32_t offset, UdxFront* device);
    int Play(int stopCode, UdxFront* device);
    int GetBounds(WorldRect* out);
    int PageCount() const;
    // The set through which a device has this player play the picture's procedures.
    UdxCallbackSet Callbacks();
    // The ids of the procedures held as "proc" chunks whose first record reads (lenses, "plns"
    // chunks, belong to what lies under them).
    std::vector<int> ProcedureChunks();

    void SetMode(int mode) { mode_ = mode; }
    const KvxHeaderInfo& header() const { return header_; }
    int SkippedItems() const { return reader_ ? reader_->GetSkippedCount() : 0; }
    const KvxPlayReport& report() const { return report_; }
    // A new replay's report starts from the damage the opening passed over.
    void ClearReport() { report_ = {openDamage_, 0}; }
    KvxProgressRecord& progress() { return options_.progress; }

  private:
    void Open(bool loadTables);
    int LoadTables();
    // Damage the opening passes over: chunks that do not fill the form, a colour-profile chunk
    // shorter than its record, resource records read with flaws.
    int OpenDamage();
    // Whether the style names a container or pattern procedure that is being played: it would
    // play itself again.
    bool Recursive(const UdxStyle& style) const;
    // The style of a record resolved through the tables, refused when it is recursive.
    int Resolve(const KvxStyleLayout& layout, KvxStyleRecord* out);
    int ResolveFonts();
    int PlayPrepass(const std::vector<KvxUseRecord>* list, int page, int depth);
    int Handle(int code, UdxFront* device, bool* skippedPage);
    struct Slot;
    int HandleRecord(int code, UdxFront* device, Slot* slot, bool* skippedPage);
    int BeginPage(const KvxBeginPageLayout& page, UdxFront* device, bool* skipped);
    // Where a lens's stretch of a page starts: after the page's BeginPage, whether the record names
    // the page's chunk, its BeginPage or the first instruction after it.
    int32_t PageStretchStart(int32_t start);
    // A device's answer as a handler's: its failure is the picture's 350 (Device) or is handed on
    // as it stands (Unchanged); either way it is noted as the device's.
    int Device(int status);
    int Unchanged(int status);
    void InstallCallbacks(UdxFront* device, UdxCallbackSet* previous);
    static int PlayCallback(UdxDevice* target, int index, void* user, int kind);
    static int PatternCallback(UdxDevice* target, int index, void* user);
    static int ContainerCallback(UdxDevice* target, int index, void* user);
    static int LensCallback(UdxDevice* target, int index, void* user);

    bool ok_ = false;
    std::unique_ptr<KvxInputStream> in_;
    std::unique_ptr<KvxRefTables> tables_;
    std::unique_ptr<KvxReader> reader_;
    KvxHeaderInfo header_{};
    int32_t master_[24] = {};
    KvxPlayerOptions options_{};
    double scale_ = 1;
    int flags_ = 0x1; // 0x1 pre-pass wanted, 0x4 inside a lens
    int mode_ = 0;
    bool suppress_ = false;
    bool prepass_ = false;
    int16_t containers_ = 0;
    bool singleContainer_ = false;
    // What the replays pushed on their device and have not popped. Pops below the floor are
    // ignored: always for tints and mappings, and inside procedures and pre-passes (`floored_`)
    // also for clips and transforms; a nested replay takes off what it leaves above its floor.
    struct Pushed {
        int clips = 0, transforms = 0, tints = 0, mappings = 0;
    };
    Pushed pushed_, floor_;
    bool floored_ = false;
    // Takes off what was pushed above the floor → whether there was anything.
    bool Unwind(UdxFront* device);
    int32_t pageFlags_ = 0;
    int lastStatus_ = 0;
    bool textStreamEnded_ = false;
    UdxFront* device_ = nullptr;
    // One record and style per handler level: a nested replay must not overwrite what the
    // device of the outer instruction is still reading.
    struct Slot {
        // One record per body kind: a record read again in place keeps its lists' blocks.
        std::array<KvxInstructionRecord, std::variant_size_v<KvxInstructionBody>> records;
        KvxStyleRecord style;
        KvxStyleRecord style2; // a paragraph's bullet
        KvxParagraphArgs paragraph;
        KvxCharInfoArgs charInfo;
    };
    std::vector<std::unique_ptr<Slot>> slots_;
    int handling_ = 0;
    std::vector<std::unique_ptr<KvxStyleRecord>> textStyles_;
    size_t pageDepth_ = 0; // chunk depth of the page being played
    bool pageSkipped_ = false;
    bool groupSkipped_ = false;
    std::set<std::pair<int, int>> prepassOwners_;
    // Procedures being played: one that reaches itself again is refused.
    std::set<int> inProgress_;
    int nesting_ = 0;
    // Instructions played inside procedures and pre-passes since the page began.
    int64_t nestedPlayed_ = 0;
    int64_t NestedBudget() const;
    KvxPlayReport report_{};
    int openDamage_ = 0;
    bool deviceFailed_ = false; // the failure of the instruction being handled was the device's
};

// ---- the plain-function interface

KvxPlayerHandle* KvxPlayerCreate(ByteStream* stream, const KvxPlayerOptions* options);
KvxPlayerHandle* KvxPlayerOpen(ByteStream* stream);
// The same over the bytes of a file in memory.
KvxPlayerHandle* KvxPlayerCreateFromBytes(const uint8_t* data, size_t size, const KvxPlayerOptions* options);
int KvxPlayerDestroy(KvxPlayerHandle* handle);
// A player that destroys itself.
struct KvxPlayerDeleter {
    void operator()(KvxPlayerHandle* handle) const { KvxPlayerDestroy(handle); }
};
using KvxPlayerPtr = std::unique_ptr<KvxPlayerHandle, KvxPlayerDeleter>;
int KvxPlayerPlay(KvxPlayerHandle* handle, UdxFront* device);
int KvxPlayerPlayPage(KvxPlayerHandle* handle, int page, UdxFront* device);
int KvxPlayerGetBounds(KvxPlayerHandle* handle, WorldRect* out);
// What the last KvxPlayerPlay or KvxPlayerPlayPage missed → 0, or 100 for a bad handle.
int KvxPlayerGetReport(KvxPlayerHandle* handle, KvxPlayReport* report);
