// The palette context's record and the colour look-ups in its palettes.
#include "palmain.h"
#include "palfile.h"

#include "clrinks.h"
#include "loadstr.h"
#include "msgbox.h"

#include "win32/win32.h"

#include <cstring>
#include <new>

namespace {

// Creates and frees the record behind a window's palettes and searches those palettes for colours.
// The record sits in one memory-manager block together with its paths, while the entries of each
// palette have a block of their own. The look-ups share one scan that counts, locks, compares and
// unlocks through the calls of palfile.h, and the look-up of a name builds on the look-up of a
// colour.
constexpr const char* kModule = "palmain.cpp";
constexpr UINT kStrUnnamedColour = 14337;

} // namespace

PaletteContext* PalContextAlloc(const char* iniFile, int fixedKind) {
    // Memory-manager blocks are only 4-byte aligned; the record holds pointers.
    constexpr size_t kAlign = alignof(PaletteContext);
    // The extra kAlign bytes pay for rounding the address up: with an alignment of 8, an address
    // ending in 4 moves up by 4. The block is freed by its handle, so the moved address does no
    // harm.
    MemHandle handle = MemAlloc(1, 0, static_cast<int32_t>(sizeof(PaletteContext) + kAlign));
    void* address = handle ? MemLock(handle, 0) : nullptr;
    if (address) {
        const auto at = reinterpret_cast<uintptr_t>(address);
        address = reinterpret_cast<void*>((at + kAlign - 1) & ~(kAlign - 1));
    }
    if (!address) {
        if (handle) MemFree(handle);
        ErrReport(kErrNoMemory, kModule, __LINE__, ClrErrorText(), 0);
        return nullptr;
    }
    auto* context = new (address) PaletteContext{};
    context->self = handle;
    // Both pointers lead into the record itself, so a byte copy of the record would still point at
    // the first one's paths.
    context->iniFile = context->iniPath;
    context->customDir = context->customPath;
    if (iniFile) lstrcpynA(context->iniPath, iniFile, MAX_PATH);
    context->fixedKind = static_cast<uint8_t>(fixedKind);
    context->custom.kind = kPaletteCustom;
    context->apart.kind = kPaletteApart;
    return context;
}

// The conversion context is not released here; whoever set it has to do that separately.
void PalContextFree(PaletteContext* context) {
    if (!context) return;
    for (PaletteHolder* h : {&context->custom, &context->fixed, &context->apart})
        if (h->entries) MemFreeHandle(&h->entries);
    MemHandle self = context->self;
    MemFree(self);
}

PaletteHolder* PalHolderOf(PaletteContext* context, int kind) {
    switch (kind) {
    case kPaletteCustom:
        return &context->custom;
    case kPaletteApart:
        return &context->apart;
    case 1:
    case 2:
    case 3:
    case 6:
    case 7:
    case 8:
    case 9:
    case 10:
    case 11:
        return &context->fixed;
    default:
        return nullptr;
    }
}

namespace {

// Scans the entries of a kind for the first that matches; -1 when none or unlockable.
template <typename Match> int FindEntry(PaletteContext* context, int kind, Match match) {
    int count = PalGetCount(context, kind);
    if (count <= 0) return -1;
    PaletteEntry* entries = PalLockEntries(context, kind);
    if (!entries) {
        ErrReport(kErrLock, kModule, __LINE__, ClrErrorText(), 0);
        return -1;
    }
    int found = -1;
    // The loop ends at the first match, so of equal entries the lowest index wins.
    for (int i = 0; i < count && found < 0; ++i)
        if (match(entries[i])) found = i;
    PalUnlockEntries(context, kind);
    return found;
}

} // namespace

int PalFindColor(PaletteContext* context, int kind, const ColorRecord* record, char* name) {
    int index =
        FindEntry(context, kind, [&](const PaletteEntry& e) { return ClrEqual(&e.colour, record) != 0; });
    // FindEntry has unlocked the entries by now. PalGetEntry also fills a colour, which is dropped
    // here.
    if (index >= 0 && name) {
        ColorRecord ignored;
        PalGetEntry(context, kind, index, &ignored, name);
    }
    return index;
}

int PalFindColorAndName(PaletteContext* context, int kind, const ColorRecord* record, const char* name) {
    return FindEntry(context, kind, [&](const PaletteEntry& e) {
        if (!ClrEqual(&e.colour, record)) return false;
        char shown[kPalNameSize + 64];
        PalFormatEntryName(shown, e.name, kind);
        return lstrcmpiA(shown, name) == 0;
    });
}

const char* PalGetColorName(PaletteContext* context, int kind, const ColorRecord* record) {
    static char shared[kPalNameSize + 64];
    // The first value of a spot colour is its ink number, so no palette is searched and kind plays
    // no part.
    if (record->model == kModelSpot) {
        InkGetName(ClrGetS16(record, 0), shared, sizeof shared);
        return shared;
    }
    // On a hit PalFindColor has already put the display name into the buffer; on a miss it writes
    // nothing, and the string fills it.
    if (PalFindColor(context, kind, record, shared) < 0)
        lstrcpynA(shared, LoadStr(kStrUnnamedColour), sizeof shared);
    return shared;
}

void PalNotifyChanged(PaletteContext* context) {
    if (context->window) SendMessageA(context->window, kPalChangedMessage, kPalChangedCode, 0);
}
