// Colour management: conversion contexts with their 26 transform slots, the row conversions
// that go through a slot's lookup table or 32-step grid and fall back to plain formulas, and
// the context-aware colour conversions built on them. The tables come from the calibration
// profile (cmsprofile.cpp).
#include "clrcms.h"
#include "clrinks.h"
#include "palmain.h"

#include "config.h"
#include "loadstr.h"
#include "msgbox.h"

#include "win32/win32.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Converts pixel rows and single colours between RGB, CMYK, Lab, printer and display colours. A
// row function names a base slot, the bank may swap it for its partner, and the context's state
// for that slot sends the pixels through the lookup table, through a prebuilt grid, or nowhere.
// Where a slot cannot run, a copy or a plain formula takes over, except for Lab, which reports
// failure. Single colours travel as rows of one pixel through the same functions. Tables, grids
// and the bank override are shared by the whole process: the first context resets them and freeing
// the last releases them, so creation and freeing must balance.
constexpr const char* kModule = "clrcms.cpp";
constexpr UINT kStrSection = 14435;
constexpr UINT kStrBankOverrideKey = 14630;
constexpr UINT kStrGamutColourKey = 14631;

enum RowKind { kRowRgb, kRowCmyk, kRowLab };

constexpr int kSlotCmykToRgb = 7;
constexpr int kSlotGamut = 16;
constexpr int kSlotPrinterToDisplay = 21;
constexpr uint8_t kOutOfGamut = 104; // gamut values above it are outside the printer's gamut

// Second-bank slot of each slot, or -1.
constexpr int kPartner[kCmsSlotCount] = {-1, -1, 9,  10, 11, 12, 13, 14, 15, -1, -1, -1, -1,
                                         -1, -1, -1, -1, -1, -1, -1, -1, 22, -1, -1, -1, -1};

// Slots that take RGB and can run from a grid; 11 and 12 are the second-bank partners of 4 and 5.
bool HasRgbGrid(int slot) {
    return slot == 1 || slot == 4 || slot == 5 || slot == 11 || slot == 12;
}
bool HasCmykGrid(int slot) {
    return slot == 7 || slot == 8 || slot == 14 || slot == 15;
}
// For these slots CmsSetSlotState stores a requested state 2 as 1, so they go straight through
// their table and no grid is built.
bool TwoActsAsOne(int slot) {
    switch (slot) {
    case 0:
    case 2:
    case 3:
    case 9:
    case 10:
    case 17:
    case 18:
    case 19:
    case 20:
    case 23:
    case 24:
        return true;
    default:
        return false;
    }
}

// Shared by every context. `loaded` and `failed` remember the outcome of the one load attempt per
// slot, so a missing table is not searched for again with each row.
struct ProcessState {
    int live = 0;
    bool loaded[kCmsSlotCount] = {};
    bool failed[kCmsSlotCount] = {};
    // Blue, green and red results in that order, each a third of the vector. Empty means that the
    // grid is not available.
    std::vector<uint8_t> grid[kCmsSlotCount]; // three tables one after another
    // The INI setting. Any value but 0 locks the override against CmsSetBankOverride.
    int configuredOverride = 0;
    // 0 leaves the choice to the context, 1 forces the first bank, 2 the second.
    int override = 0;
    ColorRecord gamut{};
};
ProcessState g;

// Slot 23 is on in both built-in contexts, as it is in those made by CmsContextCreate.
ColorConversionContext MakeGlobal(std::initializer_list<int> direct) {
    ColorConversionContext c{};
    c.slotState[23] = 1;
    for (int slot : direct)
        c.slotState[slot] = 1;
    return c;
}
ColorConversionContext g_plain = MakeGlobal({});
// Each slot is listed with its partner (2 and 9, 3 and 10, up to 21 and 22), so a change of bank
// still finds a direct slot. Slot 1 stays off, which makes RGB to display a plain copy here.
ColorConversionContext g_calibrated = MakeGlobal({2, 3, 6, 7, 8, 9, 10, 13, 14, 15, 21, 22});
// While these are null, the built-in contexts above are handed out.
ColorConversionContext* g_plainRunning = nullptr;
ColorConversionContext* g_calibratedRunning = nullptr;

// Rounds the row up to a multiple of 4: 5 pixels take 15 bytes and get a stride of 16.
int RgbStride(int n) {
    return (n * 3 + 3) & ~3;
}
int Stride(RowKind kind, int n) {
    return kind == kRowCmyk ? n * 4 : RgbStride(n);
}
// Multiplies as size_t, since the product of stride and rows can exceed an int for a large
// picture.
size_t RowsSize(RowKind kind, int n, int rows) {
    return static_cast<size_t>(Stride(kind, n)) * static_cast<size_t>(rows);
}

// Loads the table on first use. A failed load is final until CmsContextCreate starts again from no
// live contexts.
ColorLookupTable* SlotTable(int slot) {
    if (g.failed[slot]) return nullptr;
    if (!g.loaded[slot]) {
        if (CmsLoadSlotTable(slot))
            g.loaded[slot] = true;
        else
            g.failed[slot] = true;
    }
    return g.loaded[slot] ? CmsSlotTable(slot) : nullptr;
}

// Slots whose grid is built only when both the display and the printer tables are available; slot
// 1, the remaining grid slot, needs just the display tables.
bool NeedsBoth(int slot) {
    switch (slot) {
    case 4:
    case 5:
    case 7:
    case 8:
    case 11:
    case 12:
    case 14:
    case 15:
    case 21:
        return true;
    default:
        return false;
    }
}

// Runs evenly spaced sample colours through the slot's table once, so that ApplyGrid needs only
// index arithmetic for a pixel. Missing tables or memory leave the grid empty, which ApplySlot
// takes as a slot that cannot run.
void BuildGrid(int slot) {
    if (!HasRgbGrid(slot) && !HasCmykGrid(slot)) return;
    if (NeedsBoth(slot) ? !(CmsDisplayTablesAvailable() && CmsPrinterTablesAvailable())
                        : !CmsDisplayTablesAvailable())
        return;
    ColorLookupTable* table = SlotTable(slot);
    if (!table) return;
    std::vector<uint8_t>& grid = g.grid[slot];
    // Three channels of 32 steps give 32 x 32 x 32 = 32768 points, four channels of 16 steps give
    // 65536.
    const size_t points = HasRgbGrid(slot) ? 32768 : 65536;
    try {
        grid.assign(points * 3, 0);
    } catch (const std::bad_alloc&) {
        ErrReport(kErrNoMemory, kModule, __LINE__, ClrErrorText(), 0);
        return;
    }
    uint8_t* t[3] = {grid.data(), grid.data() + points, grid.data() + 2 * points};
    // The table's channels run red, green, blue while the grid keeps blue first, hence the
    // reversed pointers.
    uint8_t* out[3] = {t[2], t[1], t[0]}; // red, green, blue
    if (HasRgbGrid(slot)) {
        // The index holds blue in its lowest five bits, then green, then red. Point 1091 is 3 + 2
        // x 32 + 1 x 1024, so blue 24, green 16, red 8. The samples are written into the grid
        // itself and then converted in place.
        for (size_t i = 0; i < points; ++i) {
            t[0][i] = static_cast<uint8_t>((i & 31) << 3);
            t[1][i] = static_cast<uint8_t>(((i >> 5) & 31) << 3);
            t[2][i] = static_cast<uint8_t>(((i >> 10) & 31) << 3);
        }
        ColorLookupTableApply(table, static_cast<int>(points), out, 1, out, 1);
        return;
    }
    // Four input planes do not fit into a grid of three, so the samples need planes of their own.
    std::vector<uint8_t> planes;
    try {
        planes.assign(points * 4, 0);
    } catch (const std::bad_alloc&) {
        // Drops the zeroed grid again; left in place it would count as built and turn every pixel
        // black.
        grid.clear();
        ErrReport(kErrNoMemory, kModule, __LINE__, ClrErrorText(), 0);
        return;
    }
    uint8_t* in[4] = {planes.data(), planes.data() + points, planes.data() + 2 * points,
                      planes.data() + 3 * points};
    // Four bits per ink, the first ink lowest: point 0x1234 stands for the inks 0x40, 0x30, 0x20,
    // 0x10.
    for (size_t i = 0; i < points; ++i) {
        in[0][i] = static_cast<uint8_t>((i & 15) << 4);
        in[1][i] = static_cast<uint8_t>(((i >> 4) & 15) << 4);
        in[2][i] = static_cast<uint8_t>(((i >> 8) & 15) << 4);
        in[3][i] = static_cast<uint8_t>(((i >> 12) & 15) << 4);
    }
    ColorLookupTableApply(table, static_cast<int>(points), in, 1, out, 1);
}

// Needs a grid that is not empty. RGB rows may be converted in place, because a pixel is written
// only after all three of its channels have been worked out.
void ApplyGrid(int slot, RowKind from, uint8_t* target, const uint8_t* source, int n, int rows) {
    const std::vector<uint8_t>& grid = g.grid[slot];
    const size_t points = grid.size() / 3;
    const uint8_t* t[3] = {grid.data(), grid.data() + points, grid.data() + 2 * points};
    for (int y = 0; y < rows; ++y) {
        const uint8_t* s = source + static_cast<size_t>(y) * Stride(from, n);
        uint8_t* d = target + static_cast<size_t>(y) * RgbStride(n);
        for (int x = 0; x < n; ++x) {
            if (from == kRowRgb) {
                const uint8_t* p = s + 3 * x;
                // The upper five bits of each channel pick the grid point, in the index layout
                // that BuildGrid used.
                const int pos = (p[0] >> 3) | (p[1] >> 3) << 5 | (p[2] >> 3) << 10;
                static constexpr int kStep[3] = {1, 32, 1024};
                uint8_t out[3];
                for (int k = 0; k < 3; ++k) {
                    // The lower three bits blend towards the next point, for each channel along
                    // its own axis only. Blue 20 lies at step 2 with f = 4, so points holding 16
                    // and 24 give (16 x 4 + 24 x 4) >> 3 = 20.
                    const int f = p[k] & 7;
                    // From 248 on the channel is at its last step, 31. Going one further would
                    // land on another colour's entry or beyond the table, so both reads use the
                    // same point.
                    const int step = p[k] >= 248 ? 0 : kStep[k];
                    out[k] = static_cast<uint8_t>((t[k][pos] * (8 - f) + t[k][pos + step] * f) >> 3);
                }
                std::memcpy(d + 3 * x, out, 3);
            } else {
                const uint8_t* p = s + 4 * x;
                // CMYK takes the nearest lower point without blending. The bytes 0x47, 0x32, 0x2F,
                // 0x10 give position 0x1234; the second byte's upper half already sits in the
                // right bits.
                const int pos = (p[0] >> 4) | (p[1] & 0xF0) | (p[2] >> 4) << 8 | (p[3] >> 4) << 12;
                d[3 * x] = t[0][pos];
                d[3 * x + 1] = t[1][pos];
                d[3 * x + 2] = t[2][pos];
            }
        }
    }
}

// Gives the channels in the order the table expects: red, green, blue for pixels stored blue
// first, and storage order for CMYK and Lab. `out` must have room for four pointers, as CMYK fills
// them all.
void ChannelPointers(RowKind kind, uint8_t* pixel, uint8_t** out, int* step) {
    if (kind == kRowCmyk) {
        for (int k = 0; k < 4; ++k)
            out[k] = pixel + k;
        *step = 4;
    } else if (kind == kRowRgb) {
        out[0] = pixel + 2;
        out[1] = pixel + 1;
        out[2] = pixel;
        *step = 3;
    } else {
        for (int k = 0; k < 3; ++k)
            out[k] = pixel + k;
        *step = 3;
    }
}

// The slot of a conversion: its base slot or, in the second bank, the partner. Printer RGB to
// display RGB without a context is slot 21 itself.
int SlotFor(const ColorConversionContext* context, int base) {
    // Without a context CmsGetBank answers 1 unless overridden, so a null context normally gets
    // the partner: base 8 becomes 15. Slot 21 is exempt from that.
    if (kPartner[base] < 0 || (base == kSlotPrinterToDisplay && !context)) return base;
    return CmsGetBank(context) == 1 ? kPartner[base] : base;
}

// A null context counts as every slot set to direct.
int StateOf(const ColorConversionContext* context, int slot) {
    return context ? context->slotState[slot] : 1;
}

// Runs a slot over the rows when the context's state allows it: true when converted.
bool ApplySlot(const ColorConversionContext* context, int base, RowKind from, RowKind to, uint8_t* target,
               const uint8_t* source, int n, int rows) {
    const int slot = SlotFor(context, base);
    int state = StateOf(context, slot);
    // With nothing to convert, an enabled slot reports success and a disabled one false, so the
    // caller's fallback still follows the slot's state.
    if (state == 0 || n <= 0 || rows <= 0) return state != 0;
    std::vector<uint8_t> copy;
    // Pixel sizes or channel orders differ between kinds, so converting in place would overwrite
    // source bytes not yet read. Rows of the same kind need no copy.
    if (target == source && from != to) {
        copy.assign(source, source + RowsSize(from, n, rows));
        source = copy.data();
    }
    // State 2 never falls back to the direct table. Without a grid the result is false and the
    // caller applies its own fallback. Grids hold RGB results only, hence the check on `to`.
    if (state == 2 && !TwoActsAsOne(slot)) {
        if (g.grid[slot].empty() || to != kRowRgb) return false;
        ApplyGrid(slot, from, target, source, n, rows);
        return true;
    }
    ColorLookupTable* table = SlotTable(slot);
    if (!table) return false;
    for (int y = 0; y < rows; ++y) {
        uint8_t* s = const_cast<uint8_t*>(source) + static_cast<size_t>(y) * Stride(from, n);
        uint8_t* d = target + static_cast<size_t>(y) * Stride(to, n);
        uint8_t* in[4];
        uint8_t* out[4];
        int inStep, outStep;
        ChannelPointers(from, s, in, &inStep);
        ChannelPointers(to, d, out, &outStep);
        // A nonzero result is a failure; the caller then runs its fallback over all rows.
        if (ColorLookupTableApply(table, n, in, inStep, out, outStep) != 0) return false;
    }
    return true;
}

void CopyRows(RowKind kind, uint8_t* target, const uint8_t* source, int n, int rows) {
    if (target != source && n > 0 && rows > 0) std::memmove(target, source, RowsSize(kind, n, rows));
}

// Takes the part common to the three inks out as black. Red 200, green 100, blue 50 gives inks 55,
// 155, 205, so black is 55 and the pixel becomes 0, 100, 150, 55.
void PlainRgbToCmyk(uint8_t* target, const uint8_t* source, int n, int rows) {
    std::vector<uint8_t> copy;
    // A CMYK row is longer than an RGB row, so writing in place would run ahead of the reading.
    // Only identical pointers are caught; buffers must not overlap in any other way.
    if (target == source) {
        copy.assign(source, source + RowsSize(kRowRgb, n, rows));
        source = copy.data();
    }
    for (int y = 0; y < rows; ++y) {
        const uint8_t* s = source + static_cast<size_t>(y) * RgbStride(n);
        uint8_t* t = target + static_cast<size_t>(y) * n * 4;
        for (int x = 0; x < n; ++x, s += 3, t += 4) {
            const int c = 255 - s[2], m = 255 - s[1], ye = 255 - s[0];
            const int k = std::min({c, m, ye});
            t[0] = static_cast<uint8_t>(c - k);
            t[1] = static_cast<uint8_t>(m - k);
            t[2] = static_cast<uint8_t>(ye - k);
            t[3] = static_cast<uint8_t>(k);
        }
    }
}

// Adds black back to each ink and inverts: 0, 100, 150, 55 returns to red 200, green 100, blue 50.
// Sums above 255 are capped, so inks 200 + 100 give 0 instead of wrapping round.
void PlainCmykToRgb(uint8_t* target, const uint8_t* source, int n, int rows) {
    std::vector<uint8_t> copy;
    if (target == source) {
        copy.assign(source, source + RowsSize(kRowCmyk, n, rows));
        source = copy.data();
    }
    for (int y = 0; y < rows; ++y) {
        const uint8_t* s = source + static_cast<size_t>(y) * n * 4;
        uint8_t* t = target + static_cast<size_t>(y) * RgbStride(n);
        for (int x = 0; x < n; ++x, s += 4, t += 3) {
            t[2] = static_cast<uint8_t>(255 - std::min(255, s[0] + s[3]));
            t[1] = static_cast<uint8_t>(255 - std::min(255, s[1] + s[3]));
            t[0] = static_cast<uint8_t>(255 - std::min(255, s[2] + s[3]));
        }
        // Gives the padding bytes a defined value; a row of one pixel has one such byte.
        for (int pad = n * 3; pad < RgbStride(n); ++pad)
            target[static_cast<size_t>(y) * RgbStride(n) + pad] = 0;
    }
}

// Gamut marking of one conversion, for a context that asks for it (its gamut warning): before
// converting, slot 16 gives every source pixel a gamut value (CMYK pixels first become RGB
// through slot 7 or its partner); after converting, every pixel whose value is above 104 becomes
// the gamut colour. Without slot 16's table nothing is marked.
class GamutMarks {
  public:
    // Must be built before the rows are converted, since the target may be the source and the
    // original colours would be gone. A null context or one without the warning leaves values_
    // empty, which makes Apply do nothing.
    GamutMarks(const ColorConversionContext* context, RowKind from, const uint8_t* source, int n, int rows)
        : n_(n), rows_(rows) {
        if (!context || !context->gamutWarning || n <= 0 || rows <= 0) return;
        ColorLookupTable* table = SlotTable(kSlotGamut);
        if (!table) return;
        std::vector<uint8_t> rgb;
        if (from == kRowCmyk) {
            rgb.resize(RowsSize(kRowRgb, n, rows));
            // Goes through the same context as the real conversion, with the plain formula when
            // slot 7 or its partner cannot run.
            if (!ApplySlot(context, kSlotCmykToRgb, kRowCmyk, kRowRgb, rgb.data(), source, n, rows))
                PlainCmykToRgb(rgb.data(), source, n, rows);
        } else {
            rgb.assign(source, source + RowsSize(kRowRgb, n, rows));
        }
        values_.resize(static_cast<size_t>(n) * static_cast<size_t>(rows));
        for (int y = 0; y < rows; ++y) {
            uint8_t* in[4];
            int step;
            ChannelPointers(kRowRgb, rgb.data() + static_cast<size_t>(y) * RgbStride(n), in, &step);
            // The gamut table has a single output channel, so one byte is written per pixel with
            // no row padding.
            uint8_t* out[1] = {values_.data() + static_cast<size_t>(y) * n};
            if (ColorLookupTableApply(table, n, in, step, out, 1) != 0) {
                // One failed row drops all values, so a picture is marked completely or not at
                // all.
                values_.clear();
                return;
            }
        }
    }

    // Marks the converted RGB rows.
    void Apply(uint8_t* target) const {
        if (values_.empty()) return;
        for (int y = 0; y < rows_; ++y) {
            uint8_t* row = target + static_cast<size_t>(y) * RgbStride(n_);
            const uint8_t* value = values_.data() + static_cast<size_t>(y) * n_;
            // The comparison is strict: a value of 104 keeps its colour, 105 is replaced. The
            // stored colour and the row share the blue, green, red order, so three bytes are
            // copied as they are.
            for (int x = 0; x < n_; ++x)
                if (value[x] > kOutOfGamut) std::memcpy(row + 3 * x, g.gamut.value, 3);
        }
    }

  private:
    std::vector<uint8_t> values_; // one a pixel, rows one after another
    int n_, rows_;
};

bool Display() {
    return CmsDisplayTablesAvailable() != 0;
}
bool Printer() {
    return CmsPrinterTablesAvailable() != 0;
}
bool Direct() {
    return CmsProfileHasDirectTables() != 0;
}

// Runs when the last context is freed.
void Release() {
    CmsFreeSlotTables();
    CmsDeleteTableFiles();
    // Swapping with an empty vector gives the memory back, where clear() would keep it reserved.
    for (auto& grid : g.grid)
        std::vector<uint8_t>().swap(grid);
    CmsDeleteDisplayPalettes();
    char text[kClrTextSize];
    ColorRecord gamut = g.gamut;
    ClrColorToText(&gamut, text);
    char ini[MAX_PATH];
    if (ConfigGetMainIni(ini, MAX_PATH) > 0) {
        std::string section = LoadStr(kStrSection);
        WritePrivateProfileStringA(section.c_str(), LoadStr(kStrGamutColourKey), text, ini);
    }
}

// Gives 0, no override, when there is no main INI file or the key is absent.
int ReadConfiguredOverride() {
    char ini[MAX_PATH];
    if (ConfigGetMainIni(ini, MAX_PATH) <= 0) return 0;
    std::string section = LoadStr(kStrSection);
    return static_cast<int>(GetPrivateProfileIntA(section.c_str(), LoadStr(kStrBankOverrideKey), 0, ini));
}

void ReadGamutColour() {
    // Pure green is the default and stays when there is no main INI file.
    ClrMakeRgb(&g.gamut, 0, 255, 0);
    char ini[MAX_PATH];
    if (ConfigGetMainIni(ini, MAX_PATH) <= 0) return;
    std::string section = LoadStr(kStrSection);
    char text[128];
    GetPrivateProfileStringA(section.c_str(), LoadStr(kStrGamutColourKey), "", text, sizeof text, ini);
    ClrColorFromText(&g.gamut, text);
    // The text may describe a colour in another model, but marking copies raw RGB bytes.
    ClrConvertModel(&g.gamut, kModelRgb, &g.gamut);
}

} // namespace

// ---- contexts ----

ColorConversionContext* CmsContextCreate() {
    auto* context = new (std::nothrow) ColorConversionContext{};
    if (!context) return nullptr;
    // The first context starts afresh: header facts are read again, and slots that failed before
    // get another attempt.
    if (g.live == 0) {
        CmsResetProfileFacts();
        for (int s = 0; s < kCmsSlotCount; ++s) {
            g.loaded[s] = g.failed[s] = false;
            std::vector<uint8_t>().swap(g.grid[s]);
        }
    }
    ++g.live;
    // Read for every new context, which also discards an override set earlier through
    // CmsSetBankOverride.
    g.configuredOverride = ReadConfiguredOverride();
    g.override = g.configuredOverride;
    // Goes through the setter and not the zeroed memory alone, because the setter turns slot 23
    // on.
    for (int slot = 0; slot < kCmsSlotCount; ++slot)
        CmsSetSlotState(context, slot, 0);
    ReadGamutColour();
    return context;
}

int CmsContextFree(ColorConversionContext* context) {
    if (!context) return 1;
    delete context;
    // Only the step from one live context to none releases the shared state.
    if (g.live > 0 && --g.live == 0) Release();
    return 1;
}

// Returns 1 even for a null context, a slot out of range or an unknown state; those requests
// change nothing.
int CmsSetSlotState(ColorConversionContext* context, int slot, int state) {
    if (!context || slot < 0 || slot >= kCmsSlotCount) return 1;
    // Slot 23 cannot be switched off: 0 becomes 2 here, and the next line turns that into 1.
    if (state == 0 && slot == 23) state = 2;
    if (state == 2 && TwoActsAsOne(slot)) state = 1;
    // Grids are built on the first request and then serve all contexts. After a failed build the
    // state still becomes 2, and the next request tries to build again.
    if (state == 2 && g.grid[slot].empty()) BuildGrid(slot);
    if (state >= 0 && state <= 2) context->slotState[slot] = state;
    return 1;
}

void CmsSetDisplayKind(ColorConversionContext* context, int kind) {
    if (context) context->displayKind = kind;
}

// An active override replaces the requested bank in the stored value too. Returns the previous
// bank; the context must not be null.
int CmsSetBank(ColorConversionContext* context, int bank) {
    const int old = context->bank;
    context->bank = g.override == 1 ? 0 : g.override == 2 ? 1 : bank;
    return old;
}

int CmsGetBank(const ColorConversionContext* context) {
    if (g.override == 2) return 1;
    if (g.override == 1) return 0;
    return context ? context->bank : 1;
}

// Returns the previous value so that a caller can restore it; the context must not be null.
int CmsSetGamutWarning(ColorConversionContext* context, int value) {
    const int old = context->gamutWarning;
    context->gamutWarning = value;
    return old;
}

// Has no effect while the INI file fixes the bank; values other than 0 to 2 are ignored.
void CmsSetBankOverride(int value) {
    if (g.configuredOverride == 0 && value >= 0 && value <= 2) g.override = value;
}

int CmsResetBankOverride() {
    const int previous = g.override;
    g.override = g.configuredOverride;
    return previous;
}

const ColorConversionContext* CmsPlainContext() {
    return g_plainRunning ? g_plainRunning : &g_plain;
}
const ColorConversionContext* CmsCalibratedContext() {
    return g_calibratedRunning ? g_calibratedRunning : &g_calibrated;
}

// Only the pointers are kept, so both contexts must stay alive until they are replaced or set to
// null.
void CmsSetGlobalContexts(ColorConversionContext* plain, ColorConversionContext* calibrated) {
    g_plainRunning = plain;
    g_calibratedRunning = calibrated;
}

// ---- row conversions ----

int CmsRowsRgbToDisplay(const ColorConversionContext* c, uint8_t* t, const uint8_t* s, int n, int r) {
    // The pattern of the row conversions below: check that the tables are available, try the slot,
    // otherwise fall back. The fallback makes the result 1 in any case.
    if (!(Display() && ApplySlot(c, 1, kRowRgb, kRowRgb, t, s, n, r))) CopyRows(kRowRgb, t, s, n, r);
    return 1;
}

int CmsRowsRgbToPrinter(const ColorConversionContext* c, uint8_t* t, const uint8_t* s, int n, int r) {
    if (!(Printer() && ApplySlot(c, 2, kRowRgb, kRowRgb, t, s, n, r))) CopyRows(kRowRgb, t, s, n, r);
    return 1;
}

int CmsRowsRgbToCmyk(const ColorConversionContext* c, uint8_t* t, const uint8_t* s, int n, int r) {
    // Without direct tables, RGB first becomes printer RGB in a buffer of its own, so the source
    // rows stay intact, and the formula then separates it into inks.
    if (Printer() && !Direct()) {
        std::vector<uint8_t> printer(RowsSize(kRowRgb, n, r));
        CmsRowsRgbToPrinter(c, printer.data(), s, n, r);
        PlainRgbToCmyk(t, printer.data(), n, r);
        return 1;
    }
    if (!(Printer() && ApplySlot(c, 3, kRowRgb, kRowCmyk, t, s, n, r))) PlainRgbToCmyk(t, s, n, r);
    return 1;
}

int CmsRowsPrinterToRgb(const ColorConversionContext* c, uint8_t* t, const uint8_t* s, int n, int r) {
    if (!(Printer() && ApplySlot(c, 6, kRowRgb, kRowRgb, t, s, n, r))) CopyRows(kRowRgb, t, s, n, r);
    return 1;
}

int CmsRowsCmykToRgb(const ColorConversionContext* c, uint8_t* t, const uint8_t* s, int n, int r) {
    // The reverse route: the formula gives printer RGB in the target, which is then converted in
    // place.
    if (Printer() && !Direct()) {
        PlainCmykToRgb(t, s, n, r);
        CmsRowsPrinterToRgb(c, t, t, n, r);
        return 1;
    }
    if (!(Printer() && ApplySlot(c, 7, kRowCmyk, kRowRgb, t, s, n, r))) PlainCmykToRgb(t, s, n, r);
    return 1;
}

int CmsRowsPrinterToDisplay(const ColorConversionContext* c, uint8_t* t, const uint8_t* s, int n, int r) {
    // The marks are taken from the source before it may be overwritten, and applied only when the
    // slot really ran.
    const GamutMarks marks(c, kRowRgb, s, n, r);
    if (Display() && Printer() && ApplySlot(c, kSlotPrinterToDisplay, kRowRgb, kRowRgb, t, s, n, r))
        marks.Apply(t);
    else
        CopyRows(kRowRgb, t, s, n, r);
    return 1;
}

int CmsRowsRgbToDisplayViaPrinter(const ColorConversionContext* c, uint8_t* t, const uint8_t* s, int n,
                                  int r) {
    // With one set of tables missing, only the half that can be done is done.
    if (!Display()) return CmsRowsRgbToPrinter(c, t, s, n, r);
    if (!Printer()) return CmsRowsRgbToDisplay(c, t, s, n, r);
    const GamutMarks marks(c, kRowRgb, s, n, r);
    if (ApplySlot(c, 4, kRowRgb, kRowRgb, t, s, n, r))
        marks.Apply(t);
    else
        CopyRows(kRowRgb, t, s, n, r);
    return 1;
}

int CmsRowsCmykToDisplay(const ColorConversionContext* c, uint8_t* t, const uint8_t* s, int n, int r) {
    // Goes through RGB in two steps, each with its own fallback, so either set of tables still
    // counts when the other is missing.
    if (!Display() || !Printer()) {
        CmsRowsCmykToRgb(c, t, s, n, r);
        return CmsRowsRgbToDisplay(c, t, t, n, r);
    }
    if (!Direct()) {
        PlainCmykToRgb(t, s, n, r);
        return CmsRowsPrinterToDisplay(c, t, t, n, r);
    }
    // Marked only when the slot goes through its grid.
    const bool grid = StateOf(c, SlotFor(c, 8)) == 2;
    // Passing a null context switches the marking off.
    const GamutMarks marks(grid ? c : nullptr, kRowCmyk, s, n, r);
    if (ApplySlot(c, 8, kRowCmyk, kRowRgb, t, s, n, r))
        marks.Apply(t);
    else
        PlainCmykToRgb(t, s, n, r);
    return 1;
}

int CmsRowsRgbToDisplayViaCmyk(const ColorConversionContext* c, uint8_t* t, const uint8_t* s, int n, int r) {
    // The detour needs a CMYK buffer of its own, because those rows are longer than the target's
    // RGB rows. With both sets of tables, slot 5 does the whole way in one pass below.
    if (!Display() || !Printer()) {
        std::vector<uint8_t> cmyk(RowsSize(kRowCmyk, n, r));
        CmsRowsRgbToCmyk(c, cmyk.data(), s, n, r);
        return CmsRowsCmykToDisplay(c, t, cmyk.data(), n, r);
    }
    const GamutMarks marks(c, kRowRgb, s, n, r);
    if (ApplySlot(c, 5, kRowRgb, kRowRgb, t, s, n, r))
        marks.Apply(t);
    else
        CopyRows(kRowRgb, t, s, n, r);
    return 1;
}

// Ignores the context and always runs slot 23 directly. Both sides count as Lab rows, so the
// result bytes stay in the table's channel order and are not reversed as in RGB rows. There is no
// formula to fall back on, hence the 0.
int CmsRowsLabToRgb(const ColorConversionContext*, uint8_t* t, const uint8_t* s, int n, int r) {
    return ApplySlot(nullptr, 23, kRowLab, kRowLab, t, s, n, r) ? 1 : 0;
}

int CmsRowsRgbToLab(const ColorConversionContext*, uint8_t* t, const uint8_t* s, int n, int r) {
    return ApplySlot(nullptr, 24, kRowLab, kRowLab, t, s, n, r) ? 1 : 0;
}

int CmsRowsNone(const ColorConversionContext*, uint8_t*, const uint8_t*, int, int) {
    return 0;
}

int ProfLibRcsColor(int direction, const float in[3], float out[3]) {
    // Four bytes hold one 3-byte pixel with its row padding.
    uint8_t pixel[4] = {};
    if (direction == 0) {
        // Scales 0-1 to a byte and cuts off the fraction: 0.5 gives 127.
        for (int k = 0; k < 3; ++k)
            pixel[k] = static_cast<uint8_t>(static_cast<int>(in[k] * 255.0f));
        if (!CmsRowsRgbToLab(nullptr, pixel, pixel, 1, 1)) return -1;
        // The factor is 100 / 255, so byte 255 is L = 100. The a and b bytes are signed: 246 reads
        // as -10.
        out[0] = pixel[0] * 0.39215687f;
        out[1] = static_cast<int8_t>(pixel[1]);
        out[2] = static_cast<int8_t>(pixel[2]);
        return 0;
    }
    if (direction == 100) {
        pixel[0] = static_cast<uint8_t>(static_cast<int>(in[0] * 0.01f * 255.0f));
        // The step through int matters for negative values: -10 wraps to byte 246, whereas
        // converting a negative float straight to an unsigned type is undefined.
        pixel[1] = static_cast<uint8_t>(static_cast<int>(in[1]));
        pixel[2] = static_cast<uint8_t>(static_cast<int>(in[2]));
        if (!CmsRowsLabToRgb(nullptr, pixel, pixel, 1, 1)) return -1;
        for (int k = 0; k < 3; ++k)
            out[k] = pixel[k] * 0.003921569f;
        return 0;
    }
    return -1;
}

// ---- single colours ----

namespace {

// The output has four bytes for the padded row of one pixel, and its blue-first order is turned
// round for ClrMakeRgb.
void CmykPixel(const ColorConversionContext* c, ColorRecord* rgb, const ColorRecord* cmyk255, bool display) {
    uint8_t out[4];
    if (display)
        CmsRowsCmykToDisplay(c, out, cmyk255->value, 1, 1);
    else
        CmsRowsCmykToRgb(c, out, cmyk255->value, 1, 1);
    ClrMakeRgb(rgb, out[2], out[1], out[0]);
}

} // namespace

int ClrConvertWithContext(ColorRecord* out, const ColorConversionContext* context, int target,
                          const ColorRecord* in) {
    // Works on a copy, so `out` and `in` may be the same record.
    const ColorRecord src = *in;
    // Calibrated CMYK results are delivered in the percent model, so a percent CMYK colour already
    // counts as converted.
    if (src.model == target || (src.model == kModelCmyk100 && target == kModelCalibratedCmyk)) {
        *out = src;
        return 1;
    }
    // A spot colour is replaced by its ink's colour, which then starts again from the top.
    if (src.model == kModelSpot) {
        ColorRecord ink;
        ClrSpotColor(&ink, &src);
        return ClrConvertWithContext(out, context, target, &ink);
    }
    // CMYK sources are taken to display colours in the first switch already; wasCmyk keeps the
    // second switch from applying the display conversion again.
    const bool toDisplay = target == kModelDisplayRgb;
    ColorRecord rgb, t;
    bool wasCmyk = false;
    switch (src.model) {
    case kModelCmyk100:
        ClrCmyk100ToCmyk255(&t, &src);
        if (target == kModelCmyk255) {
            *out = t;
            return 1;
        }
        CmykPixel(context, &rgb, &t, toDisplay);
        wasCmyk = true;
        break;
    case kModelCmyk255:
        if (target == kModelCmyk100) {
            ClrCmyk255ToCmyk100(out, &src);
            return 1;
        }
        CmykPixel(context, &rgb, &src, toDisplay);
        wasCmyk = true;
        break;
    case kModelRegistration:
        if (target == kModelCalibratedCmyk) {
            ClrMake(out, kModelRegistration, 100, 100, 100, 100);
            return 1;
        }
        // Registration means full coverage of all four inks.
        ClrMake(&t, kModelCmyk255, 255, 255, 255, 255);
        CmykPixel(context, &rgb, &t, toDisplay);
        wasCmyk = true;
        break;
    case kModelCmy:
    case kModelRgb:
    case kModelHsb:
    case kModelHls:
    case kModelBlackWhite:
    case kModelGrey:
    case kModelYiq:
    case kModelLab:
        ClrConvertModel(&rgb, kModelRgb, &src);
        break;
    default:
        return 0;
    }
    uint8_t pixel[4] = {rgb.value[0], rgb.value[1], rgb.value[2], 0};
    uint8_t cmyk[4];
    switch (target) {
    case kModelCmyk100:
    case kModelCalibratedCmyk:
    case kModelCmyk255:
        CmsRowsRgbToCmyk(context, cmyk, pixel, 1, 1);
        ClrMake(&t, kModelCmyk255, cmyk[0], cmyk[1], cmyk[2], cmyk[3]);
        if (target == kModelCmyk255)
            *out = t;
        else
            ClrCmyk255ToCmyk100(out, &t);
        return 1;
    case kModelCmy:
    case kModelHsb:
    case kModelHls:
    case kModelBlackWhite:
    case kModelGrey:
    case kModelYiq:
    case kModelLab:
        ClrConvertModel(out, target, &rgb);
        return 1;
    case kModelRgb:
        *out = rgb;
        return 1;
    case kModelRegistration:
        ClrMake(out, kModelRegistration, 100, 100, 100, 100);
        return 1;
    case kModelPrinterRgb:
        CmsRowsRgbToPrinter(context, pixel, pixel, 1, 1);
        ClrMakeRgb(out, pixel[2], pixel[1], pixel[0]);
        return 1;
    case kModelDisplayRgb:
        if (!wasCmyk) {
            const ColorConversionContext* c = context;
            // Display kind 1 shows the colour as it will print: through CMYK when the profile has
            // direct tables, otherwise through printer RGB. A null context gets the ordinary
            // display conversion.
            if (!c || c->displayKind != 1)
                CmsRowsRgbToDisplay(c, pixel, pixel, 1, 1);
            else if (Direct())
                CmsRowsRgbToDisplayViaCmyk(c, pixel, pixel, 1, 1);
            else
                CmsRowsRgbToDisplayViaPrinter(c, pixel, pixel, 1, 1);
        }
        ClrMakeRgb(out, pixel[2], pixel[1], pixel[0]);
        return 1;
    default:
        return 0;
    }
}

namespace {

// Picks the context for a target and may change the target itself, so callers must go on with the
// changed value.
const ColorConversionContext* ChooseContext(const PaletteContext* palette, int* target) {
    if (!palette) return CmsPlainContext();
    if (*target == kModelPrinterRgb || *target == kModelCalibratedCmyk)
        return palette->useCalibrated ? CmsCalibratedContext() : CmsPlainContext();
    // On a palette display with its palette realised, the display conversion is skipped by asking
    // for plain RGB instead.
    if (*target == kModelDisplayRgb && palette->paletteDisplay && palette->realised) *target = kModelRgb;
    return palette->conversion ? palette->conversion : CmsPlainContext();
}

} // namespace

int ClrConvert(const PaletteContext* palette, ColorRecord* out, int target, const ColorRecord* in) {
    const ColorConversionContext* context = ChooseContext(palette, &target);
    return ClrConvertWithContext(out, context, target, in);
}

uint32_t ClrToColorRef(const PaletteContext* palette, const ColorRecord* record, int paletteRelative) {
    ColorRecord rgb;
    uint32_t ref = 0;
    if (ClrConvert(palette, &rgb, kModelDisplayRgb, record))
        ref = rgb.value[2] | rgb.value[1] << 8 | static_cast<uint32_t>(rgb.value[0]) << 16;
    // Red ends up in the lowest byte: red 255, green 128, blue 0 gives 0x000080FF, or 0x020080FF
    // when palette-relative.
    return paletteRelative ? ref | 0x02000000u : ref;
}

// Always uses the plain context, and the target stays display RGB since no palette is consulted.
uint32_t ClrToColorRefDefault(const ColorRecord* record, int paletteRelative) {
    ColorRecord rgb;
    uint32_t ref = 0;
    if (ClrConvertWithContext(&rgb, CmsPlainContext(), kModelDisplayRgb, record))
        ref = rgb.value[2] | rgb.value[1] << 8 | static_cast<uint32_t>(rgb.value[0]) << 16;
    return paletteRelative ? ref | 0x02000000u : ref;
}

int ClrConvertPixelRows(const PaletteContext* palette, const uint8_t* source, int sourceModel,
                        uint8_t* target, int targetModel, int n, int rows) {
    if (sourceModel != kModelCmyk255 && sourceModel != kModelRgb) return 0;
    int effective = targetModel;
    const ColorConversionContext* context = ChooseContext(palette, &effective);
    const bool cmyk = sourceModel == kModelCmyk255;
    auto* calibratedContext = const_cast<ColorConversionContext*>(CmsCalibratedContext());
    const bool calibrated = context == calibratedContext;
    const int savedBank = calibratedContext->bank;
    // The calibrated context is shared, so its bank is switched to the second one for this call
    // only and put back before the return. A forced first bank still wins in CmsGetBank.
    if (calibrated) calibratedContext->bank = 1;
    int result = 1;
    switch (effective) {
    case kModelCmyk255:
    case kModelCalibratedCmyk:
        if (cmyk)
            CopyRows(kRowCmyk, target, source, n, rows);
        else
            CmsRowsRgbToCmyk(context, target, source, n, rows);
        break;
    case kModelRgb:
        if (cmyk)
            CmsRowsCmykToRgb(context, target, source, n, rows);
        else
            CopyRows(kRowRgb, target, source, n, rows);
        break;
    case kModelPrinterRgb:
        if (cmyk) {
            CmsRowsCmykToRgb(context, target, source, n, rows);
            // Printer RGB is reached by way of RGB. The second step runs in place, and is left out
            // when a palette context chose a context other than the calibrated one.
            if (calibrated || !palette) CmsRowsRgbToPrinter(context, target, target, n, rows);
        } else if (palette && !palette->useCalibrated) {
            CopyRows(kRowRgb, target, source, n, rows);
        } else {
            CmsRowsRgbToPrinter(context, target, source, n, rows);
        }
        break;
    case kModelDisplayRgb:
        if (cmyk)
            CmsRowsCmykToDisplay(context, target, source, n, rows);
        else
            CmsRowsRgbToDisplay(context, target, source, n, rows);
        break;
    // For an unsupported target nothing is written, but the bank is still restored below.
    default:
        result = 0;
        break;
    }
    if (calibrated) calibratedContext->bank = savedBank;
    return result;
}

// Raster displays get the display conversion, the printer technologies tested below get printer
// RGB, and any other device gets plain RGB. A failed conversion gives 0, with the palette bit if
// asked for.
uint32_t ClrToDeviceColorRef(const PaletteContext* palette, HDC dc, const ColorRecord* record,
                             int paletteRelative) {
    const int technology = GetDeviceCaps(dc, TECHNOLOGY);
    if (technology == DT_RASDISPLAY) return ClrToColorRef(palette, record, paletteRelative);
    ColorRecord rgb;
    uint32_t ref = 0;
    const bool printer = technology == DT_RASPRINTER || technology == 11;
    if (printer ? ClrConvert(palette, &rgb, kModelPrinterRgb, record)
                : ClrConvert(palette, &rgb, kModelRgb, record))
        ref = rgb.value[2] | rgb.value[1] << 8 | static_cast<uint32_t>(rgb.value[0]) << 16;
    return paletteRelative ? ref | 0x02000000u : ref;
}

int CmsInitDefaultProfile(ColorProfileRecord* record) {
    record->signature = 0x5050;
    record->second = 0x400;
    record->size = 0x148;
    record->fourth = 0;
    record->fifth = 4;
    // In 1.31 fixed point the first entry is about 0.412, and the three Y values 0.213, 0.715 and
    // 0.072 add up to 1.
    static constexpr int32_t kMatrix[9] = {0x34BC6A80, 0x1B439580, 0x026E978C, 0x2DD2F1C0, 0x5B851E80,
                                           0x0F3B6460, 0x170A3D80, 0x09374BC0, 0x798FC500};
    std::copy(std::begin(kMatrix), std::end(kMatrix), record->matrix);
    // 0x00023333 is 2 + 13107 / 65536, a gamma of 2.2 for each channel.
    for (auto& gamma : record->gamma)
        gamma = 0x00023333;
    record->last = 1;
    return 1;
}
