// Matching core of the font-mapping database: name keys, style codes and suffixes, the penalty
// database of family pairs with its digit descriptors and tables, nearest-classification
// search, classification from a font's own table, and the record lists.
#include "fontmap.h"

#include "loadstr.h"
#include "support/bytes.h"
#include "walctl.h"

#include "win32/win32.h"

#include <array>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kMatchMagic = 0xD0CACA12;
// The tables built below fill 1128 bytes and the rest stays zero. Put does no bounds check, so
// raise this size before adding tables that would not fit.
constexpr int kPenaltySize = 2374;

// Reads the low byte first, matching PenaltyBuilder::Put16.
uint16_t U16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}

// Builds the constant penalty database in its stored layout.
struct PenaltyBuilder {
    std::array<uint8_t, kPenaltySize> bytes{};
    int at = 0;
    // Returns the offset of the byte just written, which callers keep as the start of a table.
    int Put(uint8_t v) {
        bytes[at] = v;
        return at++;
    }
    void Put16(int where, uint16_t v) {
        bytes[where] = uint8_t(v);
        bytes[where + 1] = uint8_t(v >> 8);
    }
    // Writes one penalty for each pair lo < hi, running through lo for each hi in turn.
    // TriangleIndex depends on this order.
    int PutTriangle(int highest) {
        int start = at;
        for (int hi = 3; hi <= highest; hi++)
            for (int lo = 2; lo < hi; lo++)
                Put(uint8_t(hi - lo));
        return start;
    }
};

// How one pair of digits is compared: highest is the largest digit accepted, and kind selects a
// matrix (0), the plain difference (1), a triangle (2), a triangle led by its own no-fit penalty
// (3) or base plus step (4).
struct Descriptor {
    int highest, kind;
};

// Layout: an 8-byte header, six 12-byte entries, then for each entry its weights, optional digit
// map, descriptors and tables. The links are 16-bit offsets from the start of the database, with 0
// meaning absent.
std::array<uint8_t, kPenaltySize> BuildPenaltyDatabase() {
    PenaltyBuilder b;
    b.Put16(0, 0x0111);
    b.Put16(2, 0x1234);
    b.Put16(4, 6);
    b.Put16(6, kPenaltySize);
    b.at = 8 + 6 * 12;
    // The weights, the descriptors and any map run in parallel, one element per compared digit
    // pair. Without a map there must be nine, because FMClassificationPenalty then compares digits
    // 1 to 9.
    struct Entry {
        uint8_t a, bFamily;
        std::vector<uint8_t> weights;
        std::vector<std::pair<uint8_t, uint8_t>> map;
        std::vector<Descriptor> descriptors;
    };
    const std::vector<Descriptor> latinText = {{15, 2}, {11, 2}, {9, 2},  {9, 1}, {9, 2},
                                               {11, 2}, {15, 2}, {13, 2}, {7, 2}};
    const std::vector<Descriptor> plain = {{15, 1}, {15, 1}, {15, 1}, {15, 1}, {15, 1},
                                           {15, 1}, {15, 1}, {15, 1}, {15, 1}};
    const std::vector<Descriptor> stepped = {{15, 4}, {15, 4}, {15, 1}, {15, 1}, {15, 1},
                                             {15, 1}, {15, 1}, {15, 1}, {15, 1}};
    const std::vector<Descriptor> noFitTable = {{15, 3}, {15, 1}, {15, 1}, {15, 1}, {15, 1},
                                                {15, 1}, {15, 1}, {15, 1}, {15, 1}};
    const Entry entries[6] = {
        {2, 2, {7, 8, 9, 5, 2, 2, 6, 2, 1}, {}, latinText},
        {6, 6, {9, 8, 5, 7, 5, 4, 4, 5, 4}, {}, plain},
        {6,
         2,
         {9, 8, 6, 4, 4, 5, 4},
         {{1, 1}, {2, 2}, {3, 3}, {3, 7}, {4, 3}, {5, 4}, {7, 7}},
         {{15, 0}, {15, 1}, {15, 1}, {15, 1}, {15, 1}, {15, 1}, {15, 1}}},
        {3, 3, {5, 4, 6, 3, 4, 3, 2, 1, 1}, {}, stepped},
        {4, 4, {5, 4, 4, 3, 4, 4, 2, 2, 1}, {}, noFitTable},
        {5, 5, {5, 0, 4, 0, 4, 1, 1, 1, 1}, {}, plain},
    };
    for (int e = 0; e < 6; e++) {
        const Entry& en = entries[e];
        int header = 8 + 12 * e;
        b.bytes[header] = en.a;
        b.bytes[header + 1] = en.bFamily;
        b.bytes[header + 2] = 0;  // any
        b.bytes[header + 3] = 10; // no fit
        b.bytes[header + 4] = 0;  // exact
        // This placeholder comes first, so the reader skips one byte to reach the weight of the
        // first compared pair.
        int weights = b.Put(0);   // the family digit's weight, not read
        for (uint8_t w : en.weights)
            b.Put(w);
        b.Put16(header + 6, uint16_t(weights));
        int map = 0;
        // The map names which digit of family a is compared with which digit of family b; {3, 7}
        // sets digit 3 against digit 7.
        if (!en.map.empty()) {
            map = b.at;
            b.at += 2;
            b.Put16(map, uint16_t(en.map.size()));
            for (auto [x, y] : en.map) {
                b.Put(x);
                b.Put(y);
            }
        }
        b.Put16(header + 8, uint16_t(map));
        int descriptors = b.at;
        // Space for all descriptors is reserved first, so they stay contiguous while their tables
        // are appended behind them.
        b.at += 6 * int(en.descriptors.size());
        b.Put16(header + 10, uint16_t(descriptors));
        for (size_t k = 0; k < en.descriptors.size(); k++) {
            int d = descriptors + 6 * int(k);
            const Descriptor& ds = en.descriptors[k];
            b.bytes[d] = uint8_t(ds.highest);
            b.bytes[d + 1] = uint8_t(ds.kind);
            int table = 0, size = 0;
            switch (ds.kind) {
            case 0: { // matrix 12 x 15: distance between the digits, capped
                table = b.at;
                b.Put(12);
                b.Put(15);
                b.Put(0);
                for (int x = 2; x <= 12; x++)
                    for (int y = 2; y <= 15; y++)
                        b.Put(uint8_t(std::min(std::abs(x - y), 9)));
                size = b.at - table;
                break;
            }
            case 2:
                table = b.PutTriangle(ds.highest);
                size = b.at - table;
                break;
            case 3:
                table = b.Put(10);
                b.PutTriangle(ds.highest);
                size = b.at - table;
                break;
            case 4:
                table = b.Put(2); // base
                b.Put(3);         // step
                size = 2;
                break;
            }
            b.Put16(d + 2, uint16_t(table));
            b.Put16(d + 4, uint16_t(size));
        }
    }
    return b.bytes;
}

const std::array<uint8_t, kPenaltySize>& PenaltyData() {
    // Built on first use and kept until the program ends, so pointers into it stay valid and must
    // not be freed.
    static const std::array<uint8_t, kPenaltySize> data = BuildPenaltyDatabase();
    return data;
}

// Index of the pair lo < hi in a triangle of values 2..highest.
int TriangleIndex(int a, int b) {
    int lo = std::min(a, b), hi = std::max(a, b);
    return lo + (hi - 3) * (hi - 2) / 2 - 2;
}

} // namespace

// Drops blanks and hyphens and converts to upper case, so "Arial Narrow" and "ARIAL-NARROW" give
// the same key. Long names are cut to fit, and a null name gives an empty string.
void FMNormalizeName(const char* name, char* out, int outSize) {
    if (!out || outSize <= 0) return;
    int n = 0;
    for (const char* p = name; p && *p && n < outSize - 1; p++)
        if (*p != ' ' && *p != '-') out[n++] = char(std::toupper(static_cast<unsigned char>(*p)));
    out[n] = 0;
}

// A rolling 16-bit hash that wraps on overflow: "AB" gives 65, then 8 + 2080 + 66 = 2154. It is
// case-sensitive, so spellings hash alike only after FMNormalizeName. The signed char cast gives
// bytes above 127 the same result whatever the compiler's default for char.
uint16_t FMNameHash(const char* key) {
    uint16_t h = 0;
    for (const char* p = key; *p; p++)
        h = uint16_t((h >> 3) + (h << 5) + static_cast<signed char>(*p));
    return h;
}

// Packs the weight class into the low five bits, italic into 0x20 and the technology into the two
// bits above. Style bits come in pairs, upright then italic: bit 7 is shifted to bit 6, which
// gives class 6 / 2 + 2 = 5 and code 0x25 for technology 0.
uint16_t FMStyleCode(uint32_t style, int technology) {
    uint32_t bits = style & kFontWeightMask;
    bool italic = (bits & kFontItalicMask) != 0;
    if (italic) bits >>= 1;
    int weightClass = 5;
    // No weight bit, or more than one, leaves the class at 5.
    if (bits && !(bits & (bits - 1)) && !(bits & kFontItalicMask)) weightClass = __builtin_ctz(bits) / 2 + 2;
    return uint16_t(weightClass | (italic ? 0x20 : 0) | (technology & 3) << 6);
}

// Reverses FMStyleCode for weight and italic: 0x25 gives k = 3 and sets bit 7. The low 18 bits of
// word, nine weights in two forms, are replaced and the rest kept. Classes outside 2 to 10 are
// treated as 5.
uint32_t FMStyleFromCode(uint16_t code, uint32_t word) {
    int weightClass = code & 0x1F;
    int k = weightClass >= 2 && weightClass <= 10 ? weightClass - 2 : 3;
    return (word & ~0x3FFFFu) | 1u << (2 * k + ((code & 0x20) ? 1 : 0));
}

// Each string id is followed by its italic form, so class 8 italic gives 27931. Class 11 shares
// the strings of class 10, and an unknown class falls back to those of class 5.
UINT FMStyleTextOfClass(int weightClass, int italic) {
    static const struct {
        int weightClass;
        UINT id;
    } table[] = {{5, 27928}, {8, 27930}, {2, 27932}, {3, 27934},  {4, 27936},
                 {6, 27938}, {7, 27940}, {9, 27942}, {10, 27944}, {11, 27944}};
    for (const auto& t : table)
        if (t.weightClass == weightClass) return t.id + (italic ? 1 : 0);
    return 27928 + (italic ? 1 : 0);
}

// Cuts a recognised style suffix off name in place and reports what it stood for. Without a match
// it returns 0 and leaves name and both outputs untouched.
int FMParseStyleSuffix(char* name, int* weightClass, int* italic) {
    // In the order of the string id pairs, which must agree with FMStyleTextOfClass: id 27931
    // gives index 3 / 2 = 1, class 8, and an odd offset means italic.
    static const int classes[9] = {5, 8, 2, 3, 4, 6, 7, 9, 10};
    size_t n = std::strlen(name);
    // The longest suffix wins, so that " Bold Italic" is not read as " Italic".
    UINT best = 0;
    size_t bestLength = 0;
    for (UINT id = 27928; id <= 27945; id++) {
        const char* suffix = LoadStr(id);
        size_t s = std::strlen(suffix);
        // The length test comes before the comparison so that name + n - s never points before the
        // start of the name.
        if (s == 0 || s > n || s <= bestLength || std::strcmp(name + n - s, suffix) != 0) continue;
        best = id;
        bestLength = s;
    }
    if (!best) return 0;
    name[n - bestLength] = 0;
    if (weightClass) *weightClass = classes[(best - 27928) / 2];
    if (italic) *italic = (best - 27928) % 2;
    return 1;
}

int FMMatchContextInit(FontMatchContext* context) {
    if (!context) return 0;
    const uint8_t* db = PenaltyData().data();
    if (U16(db) != 0x0111 || U16(db + 2) != 0x1234) return 0;
    *context = {kMatchMagic, 30, 0};
    return 1;
}

const uint8_t* FMPenaltyDatabase(int* size) {
    if (size) *size = kPenaltySize;
    return PenaltyData().data();
}

// Returns the weighted distance between two ten-digit classifications, 0 for a perfect match and
// -1 when they cannot be compared or exceed the limit. family must equal the candidate's first
// digit, so a caller asks explicitly for matches across families.
int FMClassificationPenalty(const FontMatchContext* context, const uint8_t* wanted, const uint8_t* candidate,
                            int family) {
    if (!context || context->magic != kMatchMagic || !wanted || !candidate) return -1;
    int wf = wanted[0], cf = candidate[0];
    if (wf < 2 || wf > 127 || cf < 2 || cf > 127 || cf != family) return -1;
    const uint8_t* db = PenaltyData().data();
    const int dbSize = U16(db + 6);
    const uint8_t* entry = nullptr;
    const uint8_t* first = wanted;
    const uint8_t* second = candidate;
    for (int e = 0; e < U16(db + 4) && !entry; e++) {
        const uint8_t* en = db + 8 + 12 * e;
        if (en[0] == wf && en[1] == cf) {
            entry = en;
        } else if (en[0] == cf && en[1] == wf) {
            entry = en;
            // Tables and maps are stored for one direction only, so the two sides change places to
            // fit the entry.
            first = candidate;
            second = wanted;
        }
    }
    if (!entry) {
        // Without an entry for this pair of families only identical classifications match, and a
        // digit 1 (no fit) rules out even those.
        for (int i = 0; i < kClassificationSize; i++)
            if (wanted[i] != candidate[i] || wanted[i] == 1) return -1;
        return 0;
    }
    int limit = context->noLimit ? 0x7FFF : context->limit;
    int anyPenalty = entry[2], noFit = entry[3], exact = entry[4];
    // Skips the placeholder for the family digit.
    const uint8_t* weights = db + U16(entry + 6) + 1;
    int mapAt = U16(entry + 8);
    const uint8_t* descriptors = db + U16(entry + 10);
    int pairs = mapAt ? U16(db + mapAt) : 9;
    int16_t sum = 0;
    for (int k = 0; k < pairs; k++) {
        int ia = mapAt ? db[mapAt + 2 + 2 * k] : k + 1;
        int ib = mapAt ? db[mapAt + 3 + 2 * k] : k + 1;
        if (ia >= kClassificationSize || ib >= kClassificationSize) return -1;
        int a = first[ia], b = second[ib];
        const uint8_t* d = descriptors + 6 * k;
        int highest = d[0], kind = d[1], table = U16(d + 2), size = U16(d + 4);
        if (a > highest || b > highest) return -1;
        int p;
        // Digit 1 is tested before digit 0, so for most kinds a no-fit digit costs noFit even
        // against "any" or another 1. Kind 3 is exempt: there 1 against 1 is exact, 1 against 0
        // costs the "any" penalty, and 1 against other digits uses the table's own value.
        if ((a == 1 || b == 1) && kind != 3) {
            p = noFit;
        } else if (a == 0 || b == 0) {
            p = anyPenalty;
        } else if (a == b && kind != 0) {
            p = exact;
        } else {
            switch (kind) {
            case 0: {
                if (table + 3 > dbSize) return -1;
                int hiA = db[table], hiB = db[table + 1];
                if (a > hiA || b > hiB) return -1;
                // The rows follow a and hold hiB - 1 values each, since digits start at 2. For a =
                // 4, b = 7 and hiB = 15 the index is 2 * 14 + 5 = 33, which holds 3.
                int index = (a - 2) * (hiB - 1) + (b - 2);
                if (index < 0 || index >= size - 3 || table + 3 + index >= dbSize) return -1;
                p = db[table + 3 + index];
                break;
            }
            case 1:
                p = std::abs(a - b);
                break;
            case 2: {
                int index = TriangleIndex(a, b);
                if (index < 0 || index >= size) return -1;
                p = db[table + index];
                break;
            }
            case 3: {
                // The no-fit penalty sits in front of the triangle, hence the + 1 on the index
                // below.
                if (a == 1 || b == 1) {
                    p = db[table];
                    break;
                }
                int index = TriangleIndex(a, b);
                if (index < 0 || index + 1 >= size) return -1;
                p = db[table + 1 + index];
                break;
            }
            case 4:
                // Digits three apart cost 2 + 2 * 3 = 8 with the stored base and step.
                p = db[table] + (std::abs(a - b) - 1) * db[table + 1];
                break;
            default:
                return -1;
            }
        }
        sum = int16_t(sum + weights[k] * p);
        // Penalties are not negative, so the sum cannot drop again and the loop can stop early. A
        // sum equal to the limit still passes. In family 2, one no-fit digit at weight 7 costs 70,
        // far over a limit of 30.
        if (sum > limit) return -1;
    }
    return sum;
}

// Considers only candidates whose family digit equals that of wanted. Returns the index of the
// match, or -1 with a penalty of -1 if none qualifies.
int FMFindNearestClassification(FontMatchContext* context, const uint8_t* wanted,
                                const uint8_t (*candidates)[10], int count, int* penalty) {
    if (!context || !wanted || !candidates) return -1;
    int16_t saved = context->limit;
    int best = -1, bestPenalty = -1;
    for (int i = 0; i < count; i++) {
        int p = FMClassificationPenalty(context, wanted, candidates[i], wanted[0]);
        if (p < 0) continue;
        best = i;
        bestPenalty = p;
        // While noLimit is zero, the lowered limit makes later candidates fail unless they are as
        // good or better, so no comparison is needed here. Among equal non-zero penalties the last
        // candidate wins.
        context->limit = int16_t(p);
        if (p == 0) break;
    }
    // The caller's limit was only borrowed and must be put back for the next search.
    context->limit = saved;
    if (penalty) *penalty = bestPenalty;
    return best;
}

int FMReadFontClassification(const char* name, int weightClass, int italic, uint8_t out[10]) {
    if (!name || !out) return 0;
    HDC dc = GetDC(nullptr);
    if (!dc) return 0;
    LOGFONTA lf{};
    // 18 points at the screen's resolution, for example -24 at 96 dpi; a negative height asks for
    // the character height without internal leading.
    lf.lfHeight = -(18 * GetDeviceCaps(dc, LOGPIXELSY) / 72);
    // Class 5 becomes 400 and class 8 becomes 700. Values outside the known classes give 0, which
    // lets GDI choose the weight.
    lf.lfWeight = weightClass >= 2 && weightClass <= 9     ? 100 * (weightClass - 1)
                  : weightClass == 10 || weightClass == 11 ? 900
                                                           : 0;
    lf.lfItalic = italic & 1;
    lf.lfQuality = DRAFT_QUALITY;
    std::strncpy(lf.lfFaceName, name, LF_FACESIZE - 1);
    HFONT font = CreateFontIndirectA(&lf);
    int ok = 0;
    if (font) {
        HGDIOBJ old = SelectObject(dc, font);
        TEXTMETRICA tm{};
        char face[LF_FACESIZE] = {};
        uint8_t table[42] = {};
        // GetFontData expects the tag with its first letter in the lowest byte.
        const DWORD os2 = 'O' | 'S' << 8 | '/' << 16 | DWORD('2') << 24;
        // GDI silently substitutes another font when the name is not installed, so the selected
        // face must match name exactly before its table is trusted.
        if (GetTextMetricsA(dc, &tm) && (tm.tmPitchAndFamily & TMPF_TRUETYPE) &&
            GetTextFaceA(dc, sizeof face, face) > 0 && std::strcmp(face, name) == 0 &&
            GetFontData(dc, os2, 0, table, sizeof table) == sizeof table) {
            support::ByteReader os2Table(table, sizeof table, support::Endian::Big);
            int version = os2Table.U16();
            // The ten classification bytes start at offset 32, so the 42 bytes read just cover
            // them. Other table versions are refused.
            if ((version == 0 || version == 1) && os2Table.Seek(32) && os2Table.Bytes(out, 10)) ok = 1;
        }
        // The font has to be deselected before it is deleted.
        SelectObject(dc, old);
        DeleteObject(font);
    }
    ReleaseDC(nullptr, dc);
    return ok;
}

// --- record lists ---------------------------------------------------------------------------

struct FontRecordList {
    int type;
    int modified;
    int recordSize;
    int capacity; // records per block
    int used[4];
    int allocated[4];
    MemHandle blocks[4];
};

FontRecordList* FMRecordListCreate(int type, int recordSize, int capacity) {
    if (recordSize <= 0 || capacity <= 0) return nullptr;
    auto* list = new (std::nothrow) FontRecordList{};
    if (!list) return nullptr;
    list->type = type;
    list->recordSize = recordSize;
    list->capacity = capacity;
    return list;
}

int FMRecordListCount(const FontRecordList* list) {
    if (!list) return 0;
    return list->used[0] + list->used[1] + list->used[2] + list->used[3];
}

int FMRecordListModified(const FontRecordList* list) {
    return list ? list->modified : 0;
}

// The pointer leads into the list's own storage. Do not keep it across an append, which may resize
// the block, and note that writing through it does not set modified.
void* FMRecordListAt(FontRecordList* list, int index) {
    if (!list || index < 0) return nullptr;
    int block = index / list->capacity, slot = index % list->capacity;
    if (block >= 4 || slot >= list->used[block]) return nullptr;
    auto* base = static_cast<uint8_t*>(MemLock(list->blocks[block], 2));
    return base ? base + size_t(slot) * list->recordSize : nullptr;
}

// Puts a copy of the record into the first free slot, growing a block if there is none. Returns 0
// on success and otherwise a kList code.
int FMRecordListAppend(FontRecordList* list, const void* record, int* index) {
    if (!list || !record) return kListNoMemory;
    if (FMRecordListCount(list) >= kListMaxRecords) return kListFull;
    int block = -1;
    for (int b = 0; b < 4 && block < 0; b++)
        if (list->used[b] < list->allocated[b]) block = b;
    if (block < 0) {
        // A later block is started only when the earlier ones have reached capacity, which keeps
        // the indices contiguous.
        for (int b = 0; b < 4 && block < 0; b++)
            if (list->allocated[b] < list->capacity) block = b;
        if (block < 0) return kListFull;
        // Grows by two records at a time: a capacity of 5 is reached through 2, 4 and 5.
        int grown = std::min(list->allocated[block] + 2, list->capacity);
        int32_t bytes = int32_t(grown) * list->recordSize;
        MemHandle h = list->blocks[block] ? MemReAlloc(list->blocks[block], bytes, 0) : MemAlloc(0, 0, bytes);
        // The list is changed only after the allocation succeeds, so on failure it still holds its
        // old handle and counts.
        if (!h) return kListNoMemory;
        list->blocks[block] = h;
        list->allocated[block] = grown;
    }
    int slot = list->used[block]++;
    std::memcpy(static_cast<uint8_t*>(MemLock(list->blocks[block], 2)) + size_t(slot) * list->recordSize,
                record, list->recordSize);
    list->modified = 1;
    // With capacity 5 the seventh record lands in block 1, slot 1, and gets index 6.
    if (index) *index = block * list->capacity + slot;
    return 0;
}

void FMRecordListFree(FontRecordList* list) {
    if (!list) return;
    // Blocks that were never needed have a null handle and are skipped.
    for (MemHandle h : list->blocks)
        if (h) MemFree(h);
    delete list;
}

int FMRecordListBlock(const FontRecordList* list, int block, int* used, int* allocated) {
    if (!list || block < 0 || block > 3) return 0;
    if (used) *used = list->used[block];
    if (allocated) *allocated = list->allocated[block];
    return 1;
}

void FMRecordListClearModified(FontRecordList* list) {
    if (list) list->modified = 0;
}
