// Colour management: the calibration profile (module clrcms). Where the folder and the
// profile are configured, opening the profile and reading its header chunk, copying a slot's
// chunk out into a table file, loading slot tables, the cached header facts and the removal of
// the extracted files.
#include "clrcms.h"

#include "config.h"
#include "loadstr.h"
#include "tempfile.h"
#include "utils.h"

#include "win32/kernel.h"
#include "win32/kernel_save.h"
#include "win32/profile.h"

#include <cstring>
#include <string>

namespace {

// Finds the calibration profile through the main ini file and reads it as a RIFF file with the
// mmio calls: a header holding a few facts, and a chunk for each extracted colour table. To load
// such a slot, the code resolves the path, opens the profile, copies the slot's chunk to a file in
// the calibration folder and loads the table from that file. Loaded tables stay in g_slotTables
// and the header facts in three cached ints. After a change of the configured profile,
// CmsResetProfileFacts and a new load of the slots are needed before the answers follow it.
constexpr UINT kFolderSection = 14622, kFolderKey = 14629;
constexpr UINT kProfileSection = 14435, kProfileKey = 14625;
constexpr UINT kHeaderChunk = 14800, kFormType = 14801;
constexpr UINT kSpareFile = 14862;
constexpr UINT kWorkFiles[] = {14898, 14899, 14900};
constexpr int kHeaderBytes = 120;
constexpr DWORD kCopyBuffer = 32000;

struct SlotStrings {
    UINT chunk; // 0: no chunk (the file is read directly)
    UINT file;  // 0: no table
};

// Indexed by slot number, so the order is fixed. Slots 0 to 22 are extracted from the profile, 23
// and 24 are files read directly from the calibration folder, and 25 has no table at all.
constexpr SlotStrings kSlots[kCmsSlotCount] = {
    {14810, 14848}, {14811, 14849}, {14815, 14851}, {14814, 14850}, {14817, 14855}, {14816, 14854},
    {14813, 14853}, {14812, 14852}, {14819, 14857}, {14826, 14865}, {14825, 14863}, {14828, 14868},
    {14827, 14867}, {14824, 14866}, {14823, 14864}, {14830, 14870}, {14833, 14881}, {14821, 14861},
    {14820, 14860}, {14832, 14880}, {14831, 14873}, {14818, 14856}, {14829, 14869}, {0, 14858},
    {0, 14859},     {0, 0},
};

// Owned here. A pointer handed out by CmsSlotTable lasts until its slot is loaded again or the
// tables are freed.
ColorLookupTable* g_slotTables[kCmsSlotCount] = {};

// -1: not yet read.
int g_directTables = -1;
// One header read fills both. The value 3 means that the tables are not available; 2 stands in
// when no header could be read.
int g_displayState = -1, g_printerState = -1;

std::string Str(UINT id) {
    return LoadStr(id);
}

std::string MainIni() {
    char ini[MAX_PATH];
    ConfigGetMainIni(ini, sizeof ini);
    return ini;
}

// The calibration folder, empty when none is configured.
std::string CalibrationFolder() {
    std::string section = Str(kFolderSection), key = Str(kFolderKey), ini = MainIni();
    char raw[MAX_PATH] = "";
    GetPrivateProfileStringA(section.c_str(), key.c_str(), "", raw, sizeof raw, ini.c_str());
    if (!raw[0]) return std::string();
    char folder[MAX_PATH] = "";
    if (UtilGetProfilePath(section.c_str(), key.c_str(), "", folder, sizeof folder, ini.c_str()) <= 0)
        return std::string();
    return folder;
}

// Joins with exactly one backslash, whether or not the folder ends in one: "C:\cal" and "C:\cal\"
// both give "C:\cal\x.tbl" for "x.tbl". Without a folder the bare name comes back.
std::string InFolder(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    return folder.back() == '\\' ? folder + name : folder + "\\" + name;
}

FOURCC Fourcc(const std::string& text) {
    return mmioStringToFOURCCA(text.c_str(), 0);
}

// Descends from the start into the profile's form and then into the chunk with that id.
bool FindChunk(HMMIO handle, FOURCC id, MMCKINFO& form, MMCKINFO& chunk) {
    // mmioSeek returns the new position, so 0 is success here. The rewind makes the search
    // independent of where an earlier read or descend left the handle.
    if (mmioSeek(handle, 0, SEEK_SET) != 0) return false;
    form = MMCKINFO{};
    form.fccType = Fourcc(Str(kFormType));
    if (mmioDescend(handle, &form, nullptr, MMIO_FINDRIFF) != 0) return false;
    chunk = MMCKINFO{};
    chunk.ckid = id;
    // On success the handle stands at the chunk's first data byte and chunk.cksize holds the data
    // length, which CopyChunk and the header reader rely on.
    return mmioDescend(handle, &chunk, &form, MMIO_FINDCHUNK) == 0;
}

// A buffer of `wanted` bytes, halved while it cannot be had; null below 1 byte.
HGLOBAL CopyBuffer(DWORD& wanted) {
    // The size really obtained goes back through the reference, and the caller must copy in pieces
    // of that size: 32000 may come back as 16000 or 8000.
    while (wanted >= 1) {
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, wanted);
        if (block) return block;
        wanted /= 2;
    }
    return nullptr;
}

// Copies from the source's current position in pieces: 70000 bytes go as 32000, 32000 and 6000. An
// empty chunk counts as success and writes nothing.
int CopyChunk(HMMIO source, HMMIO target, DWORD size) {
    if (size == 0) return kCmsOk;
    DWORD piece = size < kCopyBuffer ? size : kCopyBuffer;
    HGLOBAL block = CopyBuffer(piece);
    if (!block) return kCmsNoMemory;
    char* buffer = static_cast<char*>(GlobalLock(block));
    int result = buffer ? kCmsOk : kCmsNoMemory;
    for (DWORD done = 0; result == kCmsOk && done < size;) {
        LONG want = static_cast<LONG>(size - done < piece ? size - done : piece);
        LONG got = mmioRead(source, buffer, want);
        // A profile that ends before the chunk's stated size gives nothing more: stop.
        if (got != want) {
            result = kCmsReadFailed;
            break;
        }
        if (mmioWrite(target, buffer, got) != got) result = kCmsWriteFailed;
        done += static_cast<DWORD>(got);
    }
    GlobalUnlock(block);
    GlobalFree(block);
    return result;
}

// The first 120 header bytes of the configured profile.
bool ReadConfiguredHeader(BYTE* header) {
    char path[MAX_PATH];
    if (!CmsGetProfilePath(path)) return false;
    HMMIO h = nullptr;
    int readOnly = 0;
    // The handle is tested as well as the result, because CmsProfileOpen returns kCmsOk with a
    // null handle when the file exists but cannot be opened.
    if (CmsProfileOpen(path, &h, &readOnly) != kCmsOk || !h) return false;
    bool ok = CmsProfileReadHeader(h, header) == kCmsOk;
    mmioClose(h, 0);
    return ok;
}

// Without a readable header both states become 2, which is not 3, so the display and printer
// tables then count as available. That answer is cached too.
void ReadStates() {
    BYTE header[kHeaderBytes];
    if (ReadConfiguredHeader(header)) {
        g_displayState = header[89];
        g_printerState = header[90];
    } else {
        g_displayState = g_printerState = 2;
    }
}

void SetSlotTable(int slot, ColorLookupTable* table) {
    ColorLookupTableFree(g_slotTables[slot]);
    g_slotTables[slot] = table;
}

} // namespace

// Returns 1 when a calibration folder is configured, whether or not the profile exists. The path
// may be null to ask just that; otherwise it must hold MAX_PATH characters, and a longer path is
// cut.
int CmsGetProfilePath(char* path) {
    if (path) path[0] = '\0';
    std::string folder = CalibrationFolder();
    if (folder.empty()) return 0;
    std::string section = Str(kProfileSection), key = Str(kProfileKey), ini = MainIni();
    char name[MAX_PATH] = "";
    GetPrivateProfileStringA(section.c_str(), key.c_str(), "", name, sizeof name, ini.c_str());
    std::string full = InFolder(folder, name);
    if (path) {
        std::strncpy(path, full.c_str(), MAX_PATH - 1);
        path[MAX_PATH - 1] = '\0';
    }
    return 1;
}

// Reports a missing file and a file whose first chunk is not the expected RIFF form. Other
// failures give kCmsOk, so callers must check the handle too. On kCmsOk a non-null handle belongs
// to the caller, who closes it.
int CmsProfileOpen(const char* path, HMMIO* handle, int* readOnly) {
    if (handle) *handle = nullptr;
    if (!MmioFileExists(path)) return kCmsMissing;
    // Only read: opened read-only, so that a profile on a read-only medium works too.
    std::string name = path;
    HMMIO h = mmioOpenA(name.data(), nullptr, MMIO_READ | MMIO_ALLOCBUF);
    if (readOnly) *readOnly = 1;
    if (!h) return kCmsOk;
    MMCKINFO first{};
    // A file without even a first chunk to descend into is passed on as opened; reading its header
    // or a chunk fails later in FindChunk.
    if (mmioDescend(h, &first, nullptr, 0) != 0) {
        if (handle)
            *handle = h;
        else
            mmioClose(h, 0);
        return kCmsOk;
    }
    if (first.ckid != FOURCC_RIFF || first.fccType != Fourcc(Str(kFormType))) {
        mmioClose(h, 0);
        return kCmsNotAProfile;
    }
    if (handle)
        *handle = h;
    else
        mmioClose(h, 0);
    return kCmsOk;
}

// The header must have room for 120 bytes. A shorter chunk is refused before anything is read, so
// the fixed offsets used by the callers lie within data from the file.
int CmsProfileReadHeader(HMMIO handle, BYTE* header) {
    if (!handle || !header) return kCmsReadFailed;
    MMCKINFO form, chunk;
    if (!FindChunk(handle, Fourcc(Str(kHeaderChunk)), form, chunk)) return kCmsReadFailed;
    if (chunk.cksize < kHeaderBytes ||
        mmioRead(handle, reinterpret_cast<HPSTR>(header), kHeaderBytes) != kHeaderBytes)
        return kCmsReadFailed;
    mmioAscend(handle, &chunk, 0);
    mmioAscend(handle, &form, 0);
    return kCmsOk;
}

int CmsProfileExtract(HMMIO handle, const char* chunkId, const char* targetPath) {
    if (!handle || !chunkId || !targetPath) return kCmsReadFailed;
    // The table is copied aside and takes the old one's place only whole: a failure or a crash
    // midway leaves the last table as it was.
    SaveAside save(targetPath, "clt");
    std::string temp = save.TempName();
    HMMIO out =
        save.Ready() ? mmioOpenA(temp.data(), nullptr, MMIO_CREATE | MMIO_WRITE | MMIO_ALLOCBUF) : nullptr;
    if (!out) return kCmsWriteFailed;
    MMCKINFO form, chunk;
    int result = FindChunk(handle, Fourcc(chunkId), form, chunk) ? CopyChunk(handle, out, chunk.cksize)
                                                                 : kCmsReadFailed;
    if (result == kCmsOk) {
        mmioAscend(handle, &chunk, 0);
        mmioAscend(handle, &form, 0);
    }
    // Closing writes out what the mmio buffer still holds, so a full disk may show up only here.
    // It must come before Commit, which would otherwise put an incomplete file in place.
    if (mmioClose(out, 0) != 0 && result == kCmsOk) result = kCmsWriteFailed;
    if (result == kCmsOk && !save.Commit()) result = kCmsWriteFailed;
    return result;
}

// Returns 1 when a new table is in the slot. On any failure the slot keeps the table it had,
// because SetSlotTable runs only after a successful load.
int CmsLoadSlotTable(int slot) {
    if (slot < 0 || slot >= kCmsSlotCount || !kSlots[slot].file) return 0;
    // Copied into a string, since CmsCalibrationFilePath returns a shared buffer that its next
    // call overwrites.
    std::string file = CmsCalibrationFilePath(Str(kSlots[slot].file).c_str());
    if (!kSlots[slot].chunk) {
        ColorLookupTable* table = ColorLookupTableLoad(file.c_str());
        if (table) SetSlotTable(slot, table);
        return table ? 1 : 0;
    }
    char profile[MAX_PATH];
    if (!CmsGetProfilePath(profile)) return 0;
    HMMIO h = nullptr;
    int readOnly = 0;
    if (CmsProfileOpen(profile, &h, &readOnly) != kCmsOk || !h) return 0;
    ColorLookupTable* table = nullptr;
    if (CmsProfileExtract(h, Str(kSlots[slot].chunk).c_str(), file.c_str()) == kCmsOk)
        table = ColorLookupTableLoad(file.c_str());
    mmioClose(h, 0);
    if (table) SetSlotTable(slot, table);
    return table ? 1 : 0;
}

ColorLookupTable* CmsSlotTable(int slot) {
    return slot >= 0 && slot < kCmsSlotCount ? g_slotTables[slot] : nullptr;
}

void CmsFreeSlotTables() {
    for (int slot = 0; slot < kCmsSlotCount; ++slot)
        SetSlotTable(slot, nullptr);
}

// Returns 1 when the four header bytes from offset 84, read as a little-endian number, are all
// zero. A header that cannot be read gives 0, and that is cached like a real answer.
int CmsProfileHasDirectTables() {
    if (g_directTables < 0) {
        BYTE header[kHeaderBytes];
        g_directTables = ReadConfiguredHeader(header) && (header[84] | header[85] << 8 | header[86] << 16 |
                                                          DWORD(header[87]) << 24) == 0
                             ? 1
                             : 0;
    }
    return g_directTables;
}

int CmsDisplayTablesAvailable() {
    if (g_displayState < 0) ReadStates();
    return g_displayState != 3 ? 1 : 0;
}

int CmsPrinterTablesAvailable() {
    if (g_printerState < 0) ReadStates();
    return g_printerState != 3 ? 1 : 0;
}

// Makes the next question read the header again. The slot tables are not touched.
void CmsResetProfileFacts() {
    g_directTables = -1;
    g_displayState = g_printerState = -1;
}

// The result lies in one static buffer, so it must be used or copied before the next call, and
// calls from two threads would disturb each other.
const char* CmsCalibrationFilePath(const char* name) {
    static char shared[MAX_PATH];
    std::string path = InFolder(CalibrationFolder(), name ? name : "");
    std::strncpy(shared, path.c_str(), sizeof shared - 1);
    shared[sizeof shared - 1] = '\0';
    return shared;
}

void CmsDeleteTableFiles() {
    // Without a folder nothing was extracted, and bare names would hit the current folder.
    if (CalibrationFolder().empty()) return;
    auto remove = [](UINT id) { MmioDeleteFile(CmsCalibrationFilePath(Str(id).c_str())); };
    for (UINT id : kWorkFiles)
        remove(id);
    // Stops at 22: these files are copies that can be extracted again, while the files of slots 23
    // and 24 have no chunk in the profile to restore them from.
    for (int slot = 0; slot <= 22; ++slot)
        remove(kSlots[slot].file);
    remove(kSpareFile);
}
