// The resource lists of a PostScript job: the inks (the four process plates first, then spot
// inks as they are met), the fonts with the characters used in each, and the placed files. The
// resource scan fills them before the job is written; the print manager owns them.
#include "udxps.h"

#include "clrcms.h"
#include "msgbox.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

// Builds three growable arrays that record what a job uses, adding an entry only when a search
// finds no match. Inks and files are searched from the start and appended, while fonts stay sorted
// so that a binary search can find both a match and the place to insert. Ink and file lists track
// spare slots in a free count, and the font list tracks its total capacity. Adding may move an
// array, so pointers to entries should not be held across it. Add calls return 1 for success,
// including when the item was already present, and 0 after a reported failure.
constexpr const char* kModule = "vivevova\\reslist";
constexpr int kErrListAllocate = 1000, kErrListLock = 1001, kErrListGrow = 1002;
constexpr int kInkGrowth = 10, kFontGrowth = 25, kFileGrowth = 5;
constexpr uint32_t kStyleLow18 = 0x3FFFF;
constexpr int kFileNameSize = 260;

int Fail(int code, int line) {
    ErrReport(code, kModule, line, nullptr, 0);
    return 0;
}

// The process entries, made when the list has none.
bool EnsureProcessEntries(PsInkList* list) {
    if (list->count >= 4) return true;
    // Room is made before any entry is written. An empty list grows to 14 slots, of which 4 are
    // used below and 10 stay free.
    if (list->count + list->free < 4 && !PsInkListGrow(list, 4 + kInkGrowth)) return false;
    for (int k = list->count; k < 4; ++k) {
        PsInkEntry& e = list->entries[k];
        std::memset(&e, 0, sizeof e);
        e.angle = 45.0;
        // Entry k gets 100 in channel k alone, so the index of an entry is also its CMYK channel;
        // PsInkListAdd relies on this when it marks channels as used.
        ClrMake(&e.colour, kModelCmyk100, k == 0 ? 100 : 0, k == 1 ? 100 : 0, k == 2 ? 100 : 0,
                k == 3 ? 100 : 0);
    }
    list->free -= 4 - list->count;
    list->count = 4;
    return true;
}

// Orders by font, then size, then the low 18 bits of style. Styles that differ only in higher bits
// compare equal and share an entry. Changing this order would break the search in lists already
// built.
int CompareFont(const PsFontEntry& e, int font, int32_t size, uint32_t style) {
    if (e.font != font) return e.font < font ? -1 : 1;
    if (e.size != size) return e.size < size ? -1 : 1;
    const uint32_t a = e.style & kStyleLow18, b = style & kStyleLow18;
    return a == b ? 0 : a < b ? -1 : 1;
}

void AddCode(PsFontEntry* e, uint16_t code) {
    for (int i = 0; i < e->charCount; ++i)
        if (e->codes[i] == code) return;
    // Codes are kept in the order first met. Once the table holds kPsFontMaxCodes, further new
    // codes are dropped silently.
    if (e->charCount < kPsFontMaxCodes) e->codes[e->charCount++] = code;
}

} // namespace

// The capacity is a total, not an increment, and a list that already has that many slots is left
// alone.
int PsInkListGrow(PsInkList* list, int capacity) {
    const int have = list->count + list->free;
    if (capacity <= have) return 1;
    void* grown = std::realloc(list->entries, sizeof(PsInkEntry) * capacity);
    if (!grown) return Fail(kErrListAllocate, __LINE__);
    // Stored only after the null check: when realloc fails, the old block is still valid and the
    // list still owns it.
    list->entries = static_cast<PsInkEntry*>(grown);
    std::memset(list->entries + have, 0, sizeof(PsInkEntry) * (capacity - have));
    list->free += capacity - have;
    return 1;
}

int PsInkListFind(const PsInkList* list, const ColorRecord* colour) {
    for (int i = 0; i < list->count; ++i) {
        const ColorRecord& c = list->entries[i].colour;
        // Spot inks match on their first 16-bit value alone, whatever the tint. Other colours must
        // be equal byte for byte over the whole record, so a difference in any field prevents a
        // match.
        if (colour->model == kModelSpot ? c.model == kModelSpot && ClrGetS16(&c, 0) == ClrGetS16(colour, 0)
                                        : std::memcmp(&c, colour, sizeof c) == 0)
            return i;
    }
    return -1;
}

int PsInkListAdd(PsInkList* list, const ColorRecord* colour, const PaletteContext* palette,
                 int* allProcessUsed) {
    if (!list) return Fail(kErrListLock, __LINE__);
    // Registration colour counts as success without touching the list or allProcessUsed. Spot inks
    // below leave allProcessUsed alone too.
    if (colour->model == kModelRegistration) return 1;
    if (!EnsureProcessEntries(list)) return 0;
    ColorRecord c = *colour;
    ClrNormalize(&c);
    if (c.model == kModelSpot) {
        ColorRecord full;
        // The ink is stored at 100 whatever tint was asked for, so a 20 and a 60 tint of one ink
        // lead to a single entry.
        ClrMakeSpot(&full, ClrGetS16(&c, 0), 100);
        if (PsInkListFind(list, &full) >= 0) return 1;
        if (list->free <= 0 && !PsInkListGrow(list, list->count + kInkGrowth)) return 0;
        PsInkEntry& e = list->entries[list->count++];
        --list->free;
        std::memset(&e, 0, sizeof e);
        // Bit 0 is the same used mark that the process entries receive below; a spot ink has it
        // from the start, since it is added only when met.
        e.flags = 0x3;
        e.angle = 45.0;
        e.frequency = 0.0;
        e.colour = full;
        return 1;
    }
    ColorRecord cmyk{};
    ClrConvert(palette, &cmyk, kModelCalibratedCmyk, &c);
    int used = 0;
    for (int k = 0; k < 4; ++k) {
        if (cmyk.value[k] != 0) list->entries[k].flags |= 1;
        // Counts marks left by earlier calls as well. If cyan was marked before and this colour
        // has only magenta, used is 2 and allProcessUsed becomes 0; it turns 1 once all four
        // plates have been marked.
        used += list->entries[k].flags & 1;
    }
    if (allProcessUsed) *allProcessUsed = used == 4 ? 1 : 0;
    return 1;
}

int PsInkListMaxFrequency(const PrintJob* job) {
    const PsInkList* list = job && job->state ? job->state->inkList : nullptr;
    if (!list || !list->entries) return 0;
    double best = 0;
    for (int i = 0; i < list->count; ++i)
        best = std::max(best, list->entries[i].frequency);
    // Rounds to nearest with halves upwards, as frequencies below 0 never win: 59.5 gives 60. A
    // list whose entries are all at 0.0 gives 0.
    return static_cast<int>(std::round(best));
}

// On a miss, index receives the insertion point. With fonts 3, 5 and 9, a search for 7 tests 5,
// then 9, and ends at 2. A null or empty list gives 0 with index 0.
int PsFontListFindIndex(const PsFontList* list, int font, int32_t size, uint32_t style, int* index) {
    int low = 0, high = list && list->entries ? list->count : 0;
    while (low < high) {
        const int middle = (low + high) / 2;
        const int order = CompareFont(list->entries[middle], font, size, style);
        if (order == 0) {
            *index = middle;
            return 1;
        }
        if (order < 0)
            low = middle + 1;
        else
            high = middle;
    }
    *index = low;
    return 0;
}

int PsFontListAdd(PsFontList* list, const PsFontRequest* font, uint16_t code, int needsOutline,
                  int printerFont, const char* printerName) {
    int index = 0;
    // A blank (32) sets only the used flag, while code 65 sets both, so a font used just for
    // blanks can be told apart.
    const uint32_t flags = kPsFontUsed | (code > 32 ? uint32_t(kPsFontAboveBlank) : 0u);
    if (PsFontListFindIndex(list, font->font, font->size, font->style, &index)) {
        PsFontEntry& e = list->entries[index];
        AddCode(&e, code);
        e.flags |= flags;
        // The outline need is only ever raised, never cleared. The printer font arguments and the
        // full style are taken from the first request and ignored on later ones.
        if (needsOutline) e.needsOutline = 1;
        return 1;
    }
    if (list->count >= list->capacity) {
        void* grown = std::realloc(list->entries, sizeof(PsFontEntry) * (list->capacity + kFontGrowth));
        if (!grown) return Fail(kErrListGrow, __LINE__);
        list->entries = static_cast<PsFontEntry*>(grown);
        list->capacity += kFontGrowth;
    }
    // Opens a gap at index to keep the order. The ranges overlap, hence memmove, and the count is
    // raised afterwards because the length depends on the old value.
    std::memmove(list->entries + index + 1, list->entries + index,
                 sizeof(PsFontEntry) * (list->count - index));
    ++list->count;
    PsFontEntry& e = list->entries[index];
    // The slot still holds the bytes of the entry just shifted, or raw memory at the end. Clearing
    // it also terminates psName, whose last byte strncpy does not write.
    std::memset(&e, 0, sizeof e);
    e.size = font->size;
    e.font = font->font;
    e.style = font->style;
    e.printerFont = printerFont;
    if (printerFont && printerName) std::strncpy(e.psName, printerName, sizeof e.psName - 1);
    e.needsOutline = needsOutline ? 1 : 0;
    e.flags = flags;
    e.codes[0] = code;
    e.charCount = 1;
    return 1;
}

int PsFileListFind(const PsFileList* list, const char* name) {
    for (int i = 0; list && i < list->count; ++i)
        if (strcasecmp(list->names[i], name) == 0) return i;
    return -1;
}

int PsFileListGrow(PsFileList* list, int capacity) {
    const int have = list->count + list->free;
    if (capacity <= have) return 1;
    void* grown = std::realloc(list->names, sizeof(char*) * capacity);
    if (!grown) return Fail(kErrListAllocate, __LINE__);
    list->names = static_cast<char**>(grown);
    list->free += capacity - have;
    return 1;
}

int PsFileListAdd(PsFileList* list, const char* name) {
    if (!list) return Fail(kErrListLock, __LINE__);
    if (PsFileListFind(list, name) >= 0) return 1;
    if (list->free <= 0 && !PsFileListGrow(list, list->count + kFileGrowth)) return 0;
    // Each name gets its own zeroed 260-byte buffer, so up to 259 characters fit with a
    // terminator. The list owns the copy and the caller keeps its string.
    char* copy = static_cast<char*>(std::calloc(kFileNameSize, 1));
    if (!copy) return Fail(kErrListAllocate, __LINE__);
    std::strncpy(copy, name, kFileNameSize - 1);
    list->names[list->count++] = copy;
    --list->free;
    return 1;
}

// Frees the array but not the list record, which is reset to its initial state so that it can be
// filled again.
void PsInkListFree(PsInkList* list) {
    std::free(list->entries);
    *list = PsInkList{};
}

void PsFontListFree(PsFontList* list) {
    std::free(list->entries);
    *list = PsFontList{};
}

void PsFileListFree(PsFileList* list) {
    // The names are separate allocations, so they must go before the array that holds their
    // pointers.
    for (int i = 0; i < list->count; ++i)
        std::free(list->names[i]);
    std::free(list->names);
    *list = PsFileList{};
}
