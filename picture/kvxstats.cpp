/*
 * Counts the instructions and styles reported to it while a document is written, then prints the
 * totals as a text report. Create decides whether counting is wanted and in which folder, and the
 * constructor opens a report and an indented instruction trace, both written aside under temporary
 * names. CountInstruction and CountStyle raise the counters, and the trace grows line by line as
 * instructions arrive. Nothing reaches the report until Close, which prints it and puts both files
 * in place.
 */
#include "kvxstats.h"

#include "win32/kernel_save.h"
#include "win32/win32.h"

#include <cstring>

namespace {

// The instruction-name table in its own order.
constexpr int16_t kCodes[47] = {0,   88,  13,  11, 9,   70,  72, 2,  90, 69, 65, 66, 14, 12,  10, 18,
                                71,  73,  74,  67, 68,  89,  85, 3,  93, 94, 95, 1,  20, 21,  98, 99,
                                100, 101, 102, 17, 103, 104, 86, 91, 92, 22, 23, 15, 16, 110, 111};

// Indexed by a style's fill kind, so the order must match kinds 0 to 11; CountStyle checks that
// range before counting.
constexpr const char* kFillNames[12] = {
    "NOFILL\t\t\t", "UNIFORM\t\t", "FOUNTAIN\t\t", "3 ???   \t\t", "4 ????     ",  "5 ?????    ",
    "POSTSCRIPT\t", "MONOBITMAP1", "MONOBITMAP2",  "COLORBITMAP",  "VECTOR\t\t\t", "TEXTURE\t\t",
};

// The position found here is also the slot in instructions_, so code 11 is counted in slot 3. An
// unknown code gives -1.
int IndexOfCode(int code) {
    for (int i = 0; i < 47; ++i)
        if (kCodes[i] == code) return i;
    return -1;
}

// An empty folder gets no separator, which leaves the bare name relative to the current directory.
std::string InFolder(std::string folder, const char* name) {
    if (!folder.empty() && folder.back() != '\\' && folder.back() != '/') folder += '\\';
    return folder + name;
}

// A text file written aside until Close puts it in place; null when it cannot be begun.
FILE* OpenAside(const std::string& path, std::unique_ptr<SaveAside>& save) {
    save = std::make_unique<SaveAside>(path.c_str(), "kva");
    FILE* f = save->Ready() ? WinFopen(save->TempName(), "w") : nullptr;
    // The handle and its SaveAside are both set or both null, so callers need test just the
    // handle.
    if (!f) save.reset();
    return f;
}

// Closes the file and puts it in place.
void CloseAside(FILE*& f, std::unique_ptr<SaveAside>& save) {
    if (!f) return;
    // fclose flushes the last buffered text, so its result decides whether the file is complete. A
    // failed close skips Commit.
    if (std::fclose(f) == 0) save->Commit();
    // Clearing the caller's handle keeps the destructor from closing it again and makes a second
    // Close harmless.
    f = nullptr;
    save.reset();
}

// How an instruction moves the five depths, and whether its line is indented after the move.
bool MoveDepths(int code, int* d) {
    switch (code) {
    case 9:
    case 11:
    case 13:
    case 15:
    case 17:
    case 20:
    case 22:
    case 70:
    case 72:
    case 99:
        ++d[0];
        return false;
    case 10:
    case 12:
    case 14:
    case 16:
    case 18:
    case 21:
    case 23:
    case 71:
    case 73:
    case 100:
        --d[0];
        return true;
    case 88:
        ++d[1];
        return false;
    case 89:
        --d[1];
        return true;
    case 90:
        // Drops all open levels of this kind at once instead of one: with d[1] at 3 and one other
        // level open, the line is indented by 1.
        d[1] = 0;
        return true;
    case 91:
        ++d[2];
        return false;
    case 92:
        --d[2];
        return true;
    case 93:
    case 94:
        ++d[3];
        return false;
    case 95:
        --d[3];
        return true;
    case 103:
        ++d[4];
        return false;
    case 104:
        --d[4];
        return true;
    default:
        return false;
    }
}

} // namespace

double KvxNowSeconds() {
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    // The high half is widened before the shift, because shifting a 32-bit value by 32 is
    // undefined.
    uint64_t ticks = (uint64_t{ft.dwHighDateTime} << 32) | ft.dwLowDateTime; // 100 ns
    uint64_t ms = ticks / 10000;
    // Whole seconds and milliseconds are joined as a double: 12345678 ticks give 1234 ms, hence
    // 1.234.
    return static_cast<double>(ms / 1000) + static_cast<double>(ms % 1000) * 0.001;
}

KvxWriterStats::KvxWriterStats(const KvxRefTables* tables, const std::string& folder, double startSeconds)
    : tables_(tables), start_(startSeconds) {
    report_ = OpenAside(InFolder(folder, "kova.log"), reportSave_);
    // The trace is tried only once the report is open, so there is no trace without a report.
    if (report_) trace_ = OpenAside(InFolder(folder, "kova.txt"), traceSave_);
}

// Reached with open files only if Close was not called; they are then closed without Commit. The
// SaveAside members are destroyed after this body, when the handles are already shut.
KvxWriterStats::~KvxWriterStats() {
    if (report_) std::fclose(report_);
    if (trace_) std::fclose(trace_);
}

std::unique_ptr<KvxWriterStats> KvxWriterStats::Create(const KvxRefTables* tables, bool asked) {
    char value[MAX_PATH] = {};
    DWORD n = GetEnvironmentVariableA("DIZOREDODADEV", value, sizeof value);
    // A zero length alone does not prove the variable absent, so the last error is consulted; a
    // variable set to an empty value can still switch counting on.
    bool set = n > 0 || GetLastError() != ERROR_ENVVAR_NOT_FOUND;
    if (!set && !asked) return nullptr;
    std::string folder;
    // A length of sizeof value or more means the text did not fit, so the buffer must not be used
    // as a path. A value that is not an existing directory still enables counting, but the files
    // go to the temporary folder.
    DWORD attributes = n > 0 && n < sizeof value ? GetFileAttributesA(value) : INVALID_FILE_ATTRIBUTES;
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        folder = value;
    } else {
        char temp[MAX_PATH] = {};
        if (GetTempPathA(sizeof temp, temp) == 0) return nullptr;
        folder = temp;
    }
    return std::make_unique<KvxWriterStats>(tables, folder, KvxNowSeconds());
}

void KvxWriterStats::CountInstruction(int code) {
    int i = IndexOfCode(code);
    if (i < 0) return;
    ++instructions_[i];
    if (!trace_) return;
    // An opening instruction prints at the old depth and a closing one at the new. From depth 0,
    // codes 9, 1, 10 print at indents 0, 1 and 0. Depths move only while a trace is open.
    int before = depths_[0] + depths_[1] + depths_[2] + depths_[3] + depths_[4];
    bool after = MoveDepths(code, depths_);
    int indent = after ? depths_[0] + depths_[1] + depths_[2] + depths_[3] + depths_[4] : before;
    for (int k = 0; k < indent; ++k)
        std::fputs("  ", trace_);
    if (i == 0)
        std::fprintf(trace_, "<%d>\n", code);
    else
        std::fprintf(trace_, "%s\n", KvxInstructionName(code));
}

void KvxWriterStats::CountStyle(const UdxStyle& style) {
    if (style.fill) {
        // Counts each fill, even one whose kind is outside the name table, so the total may exceed
        // the sum of the kinds.
        ++fillsSeen_;
        if (style.fill->kind >= 0 && style.fill->kind < 12) ++fills_[style.fill->kind];
    }
    if (style.outline) {
        ++outlines_;
        // The bits are tested independently, so one outline can raise several counters: flags 0x12
        // raise slots 1, 3 and 5.
        unsigned bits = style.outline->flags & 0xFF;
        if (bits & 0x01) ++outlineBits_[0];
        if (bits & 0x02) ++outlineBits_[1];
        if (bits & 0x04) ++outlineBits_[2];
        if (bits & 0x10) ++outlineBits_[3];
        if (bits & 0x20) ++outlineBits_[4];
        if (bits & 0x07) ++outlineBits_[5];
    }
    if (style.lens && *static_cast<const uint8_t*>(style.lens)) ++lenses_;
    if (style.marker && *style.marker) ++canvases_;
    if (style.container && *style.container) ++containers_;
}

// endSeconds must come from the same clock as the start time, since only their difference is
// printed: 100.250 to 103.750 gives 3.500.
void KvxWriterStats::Close(double endSeconds) {
    if (FILE* f = report_) {
        std::fprintf(f, "\n\tRecording Time .............. %.3lf\n", endSeconds - start_);
        std::fprintf(f, "\nPages .......... %d\n", tables_ ? tables_->CountOf(kKvxRefPages) : 0);
        for (int i = 0; i < 47; ++i)
            if (instructions_[i] > 0) {
                std::fprintf(f, "\t%d ", static_cast<int>(instructions_[i]));
                std::fprintf(f, " %s Instructions\n", KvxInstructionName(kCodes[i]));
            }
        std::fprintf(f, "\n\n\tFills ................. %ld\n", fillsSeen_);
        for (int k = 0; k < 12; ++k)
            if (fills_[k] > 0) std::fprintf(f, "\t\t %s .. %ld\n", kFillNames[k], fills_[k]);
        std::fprintf(f, "\n\tOutlines .................. %ld\n", outlines_);
        const char* outlineLines[5] = {
            "\t\tNo Outline .............. %ld\n", "\t\tSolid  .................. %ld\n",
            "\t\tDot Dash ................ %ld\n", "\t\tBehind Fill ............. %ld\n",
            "\t\tScaled Pens ............. %ld\n",
        };
        // Each format string belongs to the outlineBits_ slot of the same index, so both orders
        // must change together.
        for (int k = 0; k < 5; ++k)
            if (outlineBits_[k] > 0) std::fprintf(f, outlineLines[k], outlineBits_[k]);
        // Without reference tables every count reads as zero, so the fixed lines still print and
        // the optional table lines below are left out.
        auto count = [&](int kind) { return tables_ ? tables_->CountOf(kind) : 0; };
        std::fprintf(f, "\t  Unique Outlines ......... %d\n", count(kKvxRefOutlines));
        std::fprintf(f, "\t  Style Permutations ...... %d\n", count(kKvxRefLineStyles));
        std::fprintf(f, "\t  DotDash References ...... %d\n", count(kKvxRefDashes));
        std::fprintf(f, "\t  Arrow Combinations ..... %d\n", count(kKvxRefArrowPairs));
        std::fprintf(f, "\t  Pens Permutations ....... %d\n", count(kKvxRefPens));
        if (lenses_ > 0) std::fprintf(f, "\n\t Lens Objects .. %ld\n", lenses_);
        if (canvases_ > 0) std::fprintf(f, "\t Canvas Objects .. %ld\n", canvases_);
        if (containers_ > 0) std::fprintf(f, "\t Container Fills . %ld\n", containers_);
        const struct {
            const char* format;
            int kind;
        } tables[] = {
            {"\t Font Definitions .......... %d\n", kKvxRefFonts},
            {"\t Arrow Definitions ......... %d\n", kKvxRefArrows},
            {"\t Bitmap Definitions ........ %d\n", kKvxRefBitmaps},
            {"\t Embedded Files ............ %d\n", kKvxRefImages},
            {"\t Color Definitions ......... %d\n", kKvxRefColours},
            {"\t Screen References ......... %d\n", kKvxRefScreens},
            {"\t Procedures (Container/Fill) %d\n", kKvxRefProcedures},
        };
        for (const auto& t : tables)
            if (count(t.kind) != 0) std::fprintf(f, t.format, count(t.kind));
        CloseAside(report_, reportSave_);
    }
    CloseAside(trace_, traceSave_);
}
