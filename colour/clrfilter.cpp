// Colour filters: the colour transforms of lenses, single and stacked in lists of ten.
#include "clrcms.h"
#include "clrinks.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>

namespace {

// Changes RGB colours and pixel rows by running filters in list order, each working on the result
// of the one before. ClrFilterPrepare turns a filter's kind and amount into the routine and weight
// that the apply functions use, so it must run again after either changes; ClrFilterCreate already
// calls it. A list owns the filters pushed onto it until they are popped, and frees them when
// cleared. Ramp kinds keep a lazily built table in the filter, while the false-colour table is
// shared by the process.
int Low8(int v) {
    return v & 0xFF;
}

// Truncates; channels within 0 to 255 give an average in that range, which Ramp relies on for its
// table index.
int Average(int r, int g, int b) {
    return (r + g + b) / 3;
}

// Hands each channel its value and the matching component of the first colour. Low8 wraps instead
// of clamping (256 becomes 0), so a routine that can leave the range has to limit its own result.
template <typename Channel> int EachChannel(ColorFilter* f, int* r, int* g, int* b, Channel channel) {
    *r = Low8(channel(*r, f->first[0]));
    *g = Low8(channel(*g, f->first[1]));
    *b = Low8(channel(*b, f->first[2]));
    return 1;
}

// Weight 0 keeps the value and 256 gives the filter colour. With weight 128, value 200 and colour
// 100 the result is (25600 + 12800) >> 8 = 150.
int Blend(ColorFilter* f, int* r, int* g, int* b) {
    const int w = f->weight;
    return EachChannel(f, r, g, b, [w](int v, int c) { return ((256 - w) * v + w * c) >> 8; });
}

// Subtracts the weighted complement of the filter colour, stopping at 0: value 200, colour 155 and
// weight 256 give 200 - 100 = 100. A colour component of 255 leaves its channel unchanged.
int TakeComplement(ColorFilter* f, int* r, int* g, int* b) {
    const auto w = static_cast<uint32_t>(f->weight);
    return EachChannel(f, r, g, b, [w](int v, int c) {
        const uint32_t product = static_cast<uint32_t>(255 - c) * w;
        return static_cast<int>(std::max<long long>(0, v - static_cast<long long>(product >> 8)));
    });
}

int Invert(ColorFilter* f, int* r, int* g, int* b) {
    return EachChannel(f, r, g, b, [](int v, int) { return 255 - v; });
}

// The weight is added directly, so a negative one darkens. Amount 200 becomes weight 50, which
// takes 230 to the limit of 255.
int Brighten(ColorFilter* f, int* r, int* g, int* b) {
    const int w = f->weight;
    if (w == 0) return 1;
    return EachChannel(f, r, g, b, [w](int v, int) { return std::clamp(v + w, 0, 255); });
}

// Weight 128 and colour 100 add 12800 >> 8 = 50, with the sum held at 255.
int AddColour(ColorFilter* f, int* r, int* g, int* b) {
    const auto w = static_cast<uint32_t>(f->weight);
    return EachChannel(f, r, g, b, [w](int v, int c) {
        const uint32_t product = w * static_cast<uint32_t>(c);
        return static_cast<int>(std::min<uint32_t>(255, static_cast<uint32_t>(v) + (product >> 8)));
    });
}

// Maps black to the filter colour and white to white; the weight plays no part. The shift falls
// one short at white (colour 55 gives 55 + 199 = 254), and setting the low bit brings it to 255.
int Tint(ColorFilter* f, int* r, int* g, int* b) {
    const int avg = Average(*r, *g, *b);
    return EachChannel(f, r, g, b, [avg](int, int c) { return (c + (((255 - c) * avg) >> 8)) | 1; });
}

void FromRef(uint32_t ref, int* r, int* g, int* b) {
    *r = static_cast<int>(ref & 0xFF);
    *g = static_cast<int>((ref >> 8) & 0xFF);
    *b = static_cast<int>((ref >> 16) & 0xFF);
}

// The false-colour table, built once per process.
const uint32_t* FalseColours() {
    static uint32_t table[256];
    static bool built = false;
    if (built) return table;
    struct Key {
        int entry;
        unsigned red, green, blue;
    };
    // Entries must rise strictly, since their difference is a divisor, and run from 0 to 255 so
    // that the whole table is filled.
    static constexpr Key kKeys[] = {
        {0, 255, 255, 255},  {31, 0, 204, 255},  {69, 102, 102, 204}, {110, 153, 0, 153},
        {156, 204, 51, 102}, {191, 255, 102, 0}, {235, 255, 255, 0},  {255, 255, 255, 255},
    };
    for (size_t k = 0; k + 1 < std::size(kKeys); ++k) {
        const Key& a = kKeys[k];
        const Key& z = kKeys[k + 1];
        const unsigned d = static_cast<unsigned>(z.entry - a.entry);
        // Both ends are included, so an inner key is written twice with the same colour. Entry 245
        // lies 10 of 20 steps between the last two keys, giving blue 255 * 10 / 20 = 127.
        for (unsigned i = 0; i <= d; ++i) {
            const unsigned red = (a.red * (d - i) + z.red * i) / d;
            const unsigned green = (a.green * (d - i) + z.green * i) / d;
            const unsigned blue = (a.blue * (d - i) + z.blue * i) / d;
            table[a.entry + static_cast<int>(i)] = red | green << 8 | blue << 16;
        }
    }
    built = true;
    return table;
}

int FalseColour(ColorFilter* f, int* r, int* g, int* b) {
    // The second modulo keeps the index in range for a negative weight: -50 with average 10 gives
    // -40, then 216.
    const int index = ((f->weight + Average(*r, *g, *b)) % 256 + 256) % 256;
    FromRef(FalseColours()[index], r, g, b);
    return 1;
}

// Kinds 8-10: entry avg of a 256-step ramp between the two colours, built on first use.
int Ramp(ColorFilter* f, int* r, int* g, int* b) {
    // The table is not rebuilt while the pointer is set, so later changes to the colours or kind
    // do not reach it.
    if (!f->table) {
        f->table = new (std::nothrow) uint32_t[256];
        // Returning 0 makes the list functions stop and report failure.
        if (!f->table) return 0;
        ColorRecord first, second;
        ClrMakeRgb(&first, f->first[0], f->first[1], f->first[2]);
        ClrMakeRgb(&second, f->second[0], f->second[1], f->second[2]);
        if (f->kind == 8)
            ClrFountainRampRgb(0, &first, &second, 256, 0, 50, f->table);
        else
            ClrFountainRampHsb(0, &first, &second, 256, 0, 50, f->kind == 9 ? 1 : 2, f->table);
    }
    FromRef(f->table[Average(*r, *g, *b)], r, g, b);
    return 1;
}

ColorFilterRoutine RoutineOf(int kind) {
    switch (kind) {
    case 0:
        return Blend;
    case 1:
        return TakeComplement;
    case 3:
        return Invert;
    case 4:
        return Brighten;
    case 5:
        return Tint;
    case 7:
        return FalseColour;
    case 8:
    case 9:
    case 10:
        return Ramp;
    // Kinds 2 and 6, and those above 10, end up here too.
    default:
        return AddColour;
    }
}

void RgbOf(const ColorRecord* record, int fallback, int32_t out[3]) {
    if (!record) {
        out[0] = out[1] = out[2] = fallback;
        return;
    }
    uint32_t ref = ClrToColorRefDefault(record, 0);
    out[0] = static_cast<int32_t>(ref & 0xFF);
    out[1] = static_cast<int32_t>((ref >> 8) & 0xFF);
    out[2] = static_cast<int32_t>((ref >> 16) & 0xFF);
}

// These kinds work from the average of the three channels, so no channel can be computed without
// the other two.
bool NotPerChannel(int kind) {
    return kind == 5 || (kind >= 7 && kind <= 10);
}

} // namespace

// A missing first colour becomes mid grey (128) and a missing second one black. The caller owns
// the filter; null means no memory.
ColorFilter* ClrFilterCreate(const ColorRecord* first, int amount, int kind, const ColorRecord* second) {
    auto* f = new (std::nothrow) ColorFilter{};
    if (!f) return nullptr;
    RgbOf(first, 128, f->first);
    RgbOf(second, 0, f->second);
    f->amount = amount;
    f->kind = static_cast<uint8_t>(kind);
    ClrFilterPrepare(f);
    return f;
}

ColorFilter* ClrFilterCopy(const ColorFilter* filter) {
    auto* f = new (std::nothrow) ColorFilter(*filter);
    // The table belongs to the original; sharing the pointer would free it twice. The copy builds
    // its own on first use.
    if (f) f->table = nullptr;
    return f;
}

void ClrFilterFree(ColorFilter* filter) {
    if (!filter) return;
    delete[] filter->table;
    delete filter;
}

void ClrFilterPrepare(ColorFilter* filter) {
    const int a = filter->amount;
    // Amounts run from -1000 to 1000 and weights from -256 to 256. 400 gives 100, while 1000 is
    // set to 256 rather than 250 so that >> 8 yields the full effect.
    filter->weight = a >= 1000 ? 256 : a <= -1000 ? -256 : a / 4;
    filter->inverseWeight = 256 - filter->weight;
    filter->routine = RoutineOf(filter->kind);
}

ColorFilterList* ClrFilterListCreate() {
    return new (std::nothrow) ColorFilterList{};
}

void ClrFilterListFree(ColorFilterList* list) {
    if (!list) return;
    ClrFilterListClear(list);
    delete list;
}

int ClrFilterListClear(ColorFilterList* list) {
    for (int i = 0; i < list->count; ++i)
        ClrFilterFree(list->filters[i]);
    list->count = 0;
    return 1;
}

// On 0 the list is full and the filter still belongs to the caller.
int ClrFilterListPush(ColorFilterList* list, ColorFilter* filter) {
    if (list->count >= kColorFilterListMax) return 0;
    list->filters[list->count++] = filter;
    return 1;
}

// Gives the last filter pushed back to the caller, who must then free it.
ColorFilter* ClrFilterListPop(ColorFilterList* list) {
    if (list->count <= 0) return nullptr;
    return list->filters[--list->count];
}

int ClrFilterListCount(const ColorFilterList* list) {
    return list ? list->count : 0;
}

// Copies that do not fit are freed without notice: with 8 filters in the target and 5 in the
// source, the first two are added.
void ClrFilterListAppendCopies(ColorFilterList* target, const ColorFilterList* source) {
    for (int i = 0; i < source->count; ++i) {
        ColorFilter* copy = ClrFilterCopy(source->filters[i]);
        if (copy && !ClrFilterListPush(target, copy)) ClrFilterFree(copy);
    }
}

// Closes the gaps in place and keeps the order. kept never passes i, so no filter is overwritten
// before it has been looked at.
void ClrFilterListRemoveKey(ColorFilterList* list, int key) {
    int kept = 0;
    for (int i = 0; i < list->count; ++i) {
        if (list->filters[i]->key == key)
            ClrFilterFree(list->filters[i]);
        else
            list->filters[kept++] = list->filters[i];
    }
    list->count = kept;
}

// A null list gives an empty clone.
ColorFilterList* ClrFilterListClone(const ColorFilterList* list) {
    ColorFilterList* clone = ClrFilterListCreate();
    if (clone && list) ClrFilterListAppendCopies(clone, list);
    return clone;
}

// A null or empty list counts as per channel, as it changes nothing.
int ClrFilterListIsPerChannel(const ColorFilterList* list) {
    for (int i = 0; list && i < list->count; ++i)
        if (NotPerChannel(list->filters[i]->kind)) return 0;
    return 1;
}

int ClrFilterListIsChannelwise(const ColorFilterList* list) {
    return ClrFilterListIsPerChannel(list);
}

// On failure the channels keep what the earlier filters made of them.
int ClrFilterListApplyToRgb(const ColorFilterList* list, int* red, int* green, int* blue) {
    for (int i = 0; list && i < list->count; ++i) {
        ColorFilter* f = list->filters[i];
        if (!f->routine(f, red, green, blue)) return 0;
    }
    return 1;
}

int ClrFilterListApplyToColor(const ColorFilterList* list, const ColorRecord* in, ColorRecord* out) {
    // Read before out is written, because both may be the same record.
    const int model = in->model;
    int r, g, b;
    FromRef(ClrToColorRefDefault(in, 0), &r, &g, &b);
    if (!ClrFilterListApplyToRgb(list, &r, &g, &b)) return 0;
    ClrMakeRgb(out, r, g, b);
    // Filtering happens in RGB; a colour in one of these four models is converted back, and one in
    // another model stays RGB.
    if (model == kModelCmyk100 || model == kModelCmyk255 || model == kModelCmy || model == kModelYiq)
        ClrConvert(nullptr, out, model, out);
    return 1;
}

// Runs one filter over the whole row before the next, which gives the same pixels as filtering
// them one by one. A failure leaves the row partly filtered.
int ClrFilterListApplyToRow(const ColorFilterList* list, uint8_t* row, int count) {
    for (int i = 0; list && i < list->count; ++i) {
        ColorFilter* f = list->filters[i];
        for (int x = 0; x < count; ++x) {
            uint8_t* p = row + 3 * x;
            int r = p[2], g = p[1], b = p[0];
            if (!f->routine(f, &r, &g, &b)) return 0;
            p[0] = static_cast<uint8_t>(b);
            p[1] = static_cast<uint8_t>(g);
            p[2] = static_cast<uint8_t>(r);
        }
    }
    return 1;
}
