// HTML tables: rows are captured cell by cell, held back until their row and column spans are
// known, and written as table markup with row groups, spans and cell attributes.
#include "webemit.h"
#include "tint.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace webemit {
namespace {

// The table settings of the process: zero until the first TABLESETTINGS, then kept across runs.
constexpr int kTableValues = 22;
constexpr size_t kCaptionSize = 256;
// One object shared by every run in the process. count is what ParseSettings returned, so it never
// exceeds kTableValues; caption is cut to 255 bytes plus its terminator.
struct TableSettings {
    int32_t count;
    int32_t values[kTableValues];
    char caption[kCaptionSize];
};
TableSettings g_tableSettings;

// Copied into the settings before each parse, so a list that stops early keeps these values for
// the rest. The order is that of TableSetting: position 1 is 100 and position 10 is 7, which Unit
// turns into "%".
constexpr int32_t kTableDefaults[kTableValues] = {4, 100, -1, 1, 1, 1, 1, 1, 1, 1, 7,
                                                  4, 1,   0,  4, 0, 0, 0, 2, 1, 2, 0};

// Positions in TableSettings::values and so in the macro's number list. Positions 2, 17 and 20
// have no name but still take up a place, so the numbers must not be closed up.
enum TableSetting {
    kSetAlign = 0,
    kSetWidth = 1,
    kSetRowRules = 3,
    kSetColumnRules = 4,
    kSetLeftBorder = 5,
    kSetRightBorder = 6,
    kSetTopBorder = 7,
    kSetBottomBorder = 8,
    kSetGroupRules = 9,
    kSetWidthUnit = 10,
    kSetBorderWidth = 11,
    kSetSpacing = 12,
    kSetSpacingUnit = 13,
    kSetPadding = 14,
    kSetPaddingUnit = 15,
    kSetBorderUnit = 16,
    kSetCaptionAlign = 18,
    kSetCaptionValign = 19,
    kSetNoCellAttributes = 21,
};

// The group last opened is kept in Context::rowGroup. kGroupNone and kGroupColumns have no tag in
// GroupTag, so moving to them closes the old group and opens nothing.
enum RowGroup : uint8_t { kGroupNone = 0, kGroupBody = 1, kGroupHead = 2, kGroupFoot = 3, kGroupColumns = 4 };

// Out-of-range codes are clamped to the ends of the list: -1 gives "px" and 12 gives "*".
const char* Unit(int32_t unit) {
    static const char* const kUnits[] = {"px", "in", "cm", "mm", "pt", "pi", "em", "%", "*"};
    return kUnits[unit < 0 ? 0 : unit > 8 ? 8 : unit];
}

// Null for 0 and for codes outside 1 to 5 tells the caller to leave the attribute out altogether.
// ValignName does the same for 1 to 4.
const char* AlignName(int32_t align) {
    static const char* const kNames[] = {"", "LEFT", "CENTER", "RIGHT", "JUSTIFY", "CHAR"};
    return align >= 1 && align <= 5 ? kNames[align] : nullptr;
}

const char* ValignName(int32_t valign) {
    static const char* const kNames[] = {"", "TOP", "MIDDLE", "BOTTOM", "BASELINE"};
    return valign >= 1 && valign <= 4 ? kNames[valign] : nullptr;
}

// NAME="<number><unit>" with a leading blank.
std::string Measure(const char* name, int32_t value, int32_t unit) {
    char text[64];
    std::snprintf(text, sizeof text, " %s=\"%ld%s\"", name, static_cast<long>(value), Unit(unit));
    return text;
}

// Each side has a bit: left 8, right 4, top 2, bottom 1. Left and right give 12, "vsides". HTML
// has no word for three sides or for a corner pair such as left and top (10), so these become
// "box".
const char* FrameValue(const int32_t* v) {
    int sum = (v[kSetLeftBorder] ? 8 : 0) + (v[kSetRightBorder] ? 4 : 0) + (v[kSetTopBorder] ? 2 : 0) +
              (v[kSetBottomBorder] ? 1 : 0);
    switch (sum) {
    case 0:
        return "void";
    case 1:
        return "below";
    case 2:
        return "above";
    case 3:
        return "hsides";
    case 4:
        return "rhs";
    case 8:
        return "lhs";
    case 12:
        return "vsides";
    case 15:
        return "border";
    default:
        return "box";
    }
}

// The sum is an index into kNames, with column rules as 4, row rules as 2 and group rules as 1.
// Row or column rules outrank group rules: 2 + 1 = 3 is still "rows", and 4 + 2 = 6 is "all".
const char* RulesValue(const int32_t* v) {
    static const char* const kNames[] = {"none", "groups", "rows", "rows", "cols", "cols", "all", "all"};
    int sum = (v[kSetColumnRules] ? 4 : 0) + (v[kSetRowRules] ? 2 : 0) + (v[kSetGroupRules] ? 1 : 0);
    return kNames[sum];
}

// Markup is built with the filter's bracket codes instead of '<' and '>' because RowText joins it
// to cell text in one string.
std::string Bracketed(const std::string& inside) {
    return std::string(1, static_cast<char>(kOpenBracket)) + inside + static_cast<char>(kCloseBracket);
}

// The tag is written with translation off, which is switched on only around the caption text. The
// text ends by turning suppression on; the rows that follow go out through WriteUnsuppressed.
std::string TableStartText() {
    const int32_t* v = g_tableSettings.values;
    std::string out(1, static_cast<char>(kTranslateOff));
    out += "<TABLE";
    static const char* const kTableAlign[] = {"", "Left", "Center", "Right"};
    if (v[kSetAlign] >= 1 && v[kSetAlign] <= 3) out += std::string(" ALIGN=") + kTableAlign[v[kSetAlign]];
    // Alignment 4 stands for full width and overrides the width setting. It is also the default,
    // so a given width counts only together with another alignment.
    if (v[kSetAlign] == 4)
        out += " WIDTH=\"100%\"";
    else if (v[kSetWidth] > 0)
        out += Measure("WIDTH", v[kSetWidth], v[kSetWidthUnit]);
    if (v[kSetLeftBorder] || v[kSetRightBorder] || v[kSetTopBorder] || v[kSetBottomBorder])
        out += Measure("BORDER", v[kSetBorderWidth], v[kSetBorderUnit]);
    else
        out += " BORDER=0";
    out += std::string(" FRAME=") + FrameValue(v) + " RULES=" + RulesValue(v);
    // Zero is a valid spacing or padding and is written; only a negative value leaves the
    // attribute out. For WIDTH above, zero leaves it out too.
    if (v[kSetSpacing] >= 0) out += Measure("CELLSPACING", v[kSetSpacing], v[kSetSpacingUnit]);
    if (v[kSetPadding] >= 0) out += Measure("CELLPADDING", v[kSetPadding], v[kSetPaddingUnit]);
    // The tag stays open here so that alignment can be added. Both branches below supply its '>'
    // and end in an unclosed "</CAPTION", which the last append closes. The &nbsp; is written
    // while translation is still off, so it stays an entity.
    out += ">\r\n<CAPTION";
    if (const char* a = AlignName(v[kSetCaptionAlign])) out += std::string(" ALIGN=") + a;
    if (const char* a = ValignName(v[kSetCaptionValign])) out += std::string(" VALIGN=") + a;
    if (g_tableSettings.caption[0])
        out += std::string(">") + static_cast<char>(kTranslateOn) + g_tableSettings.caption +
               static_cast<char>(kTranslateOff) + "</CAPTION";
    else
        out += ">&nbsp;</CAPTION";
    out += std::string(">") + static_cast<char>(kTranslateOn) + "\r\n" + static_cast<char>(kSuppressOn);
    return out;
}

// Every column holds one record for each row kind, so the result depends on the kind set by
// RowStart as well as on the current cell. Null means there is no table or no column at that
// position, and callers must check for it.
CellRecord* CurrentCell(Context& c) {
    TableCapture* t = c.table;
    if (!t || t->cell >= t->columns || !t->blocks[t->cell]) return nullptr;
    return &t->blocks[t->cell]->cells[t->rowKind];
}

void ResetCell(CellRecord& cell) {
    cell.colour[0] = 0;
    cell.linkedLeft = cell.linkedUp = 0;
    cell.settings = CellSettings{};
}

bool AddColumn(TableCapture& t) {
    if (t.columns >= kMaxColumns) return false;
    auto* block =
        static_cast<ColumnBlock*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(ColumnBlock)));
    if (!block) return false;
    // Zeroed memory is not enough for the records: a wrap of 0 makes CellAttributes write NOWRAP,
    // so each record is given the defaults of CellSettings.
    for (CellRecord& cell : block->cells)
        ResetCell(cell);
    // The count grows only once the block is stored, which keeps every entry below columns
    // non-null. StoreRow, RowStart and FreeTable rely on that without checking.
    t.blocks[t.columns++] = block;
    return true;
}

// A row owns its cell array but not the row behind it, so callers must read next before calling
// this.
void FreeRow(RowRecord* row) {
    delete[] row->cells;
    delete row;
}

uint8_t GroupOf(const RowRecord& row) {
    if (row.columnRow) return kGroupColumns;
    if (row.header) return kGroupHead;
    if (row.footer) return kGroupFoot;
    return kGroupBody;
}

const char* GroupTag(uint8_t group) {
    switch (group) {
    case kGroupBody:
        return "TBODY";
    case kGroupHead:
        return "THEAD";
    case kGroupFoot:
        return "TFOOT";
    default:
        return nullptr;
    }
}

// The flags array has declaredColumns entries, while captured rows may be wider; columns beyond
// the declared ones count as not merged.
bool Merged(const Context& c, uint16_t column) {
    return c.mergedColumns && column < c.declaredColumns && c.mergedColumns[column];
}

// Width is asked for only for COL elements; TH and TD get the other attributes. CHAR and CHAROFF
// apply only to alignment 5.
std::string CellAttributes(const Context& c, const CellSettings& s, bool withWidth) {
    std::string out;
    if (const char* a = AlignName(s.align)) {
        out += std::string(" ALIGN=") + a;
        if (s.align == 5) {
            if (s.alignChar) out += std::string(" CHAR=\"") + s.alignChar + "\"";
            if (s.offset > 0) out += Measure("CHAROFF", s.offset, s.offsetUnit);
        }
    }
    if (withWidth && s.width > 0) out += Measure("WIDTH", s.width, s.widthUnit);
    if (const char* a = ValignName(s.valign)) out += std::string(" VALIGN=") + a;
    if (s.wrap == 0) out += " NOWRAP";
    // The attribute quotes must not be translated. The pair of codes is added only if translation
    // is on, since the closing code would otherwise switch it on for text that had it off.
    if (c.translate) out = static_cast<char>(kTranslateOff) + out + static_cast<char>(kTranslateOn);
    return out;
}

// The markup of one row; the rows queued behind it give the row spans.
std::string RowText(Context& c, const RowRecord& row) {
    std::string out;
    uint8_t group = GroupOf(row);
    // Tags are written only when the group changes. A body row after a header row first closes
    // THEAD, then opens TBODY; the next body row writes neither.
    if (group != c.rowGroup) {
        if (const char* old = GroupTag(c.rowGroup)) out += Bracketed(std::string("/") + old);
        if (const char* now = GroupTag(group)) out += Bracketed(now);
        c.rowGroup = group;
    }
    if (!row.columnRow) out += StringBlockAt(c.templates, kKwRowStart);
    bool headOrFoot = row.header || row.footer;
    // Counted before the linked cells are skipped, so that a merged column counts even where its
    // cell is not written. Body rows use it to find where their packed cells end.
    uint16_t mergedSoFar = 0;
    for (uint16_t i = 0; i < row.cellCount;) {
        const RowCell& cell = row.cells[i];
        if (Merged(c, i)) ++mergedSoFar;
        if (cell.linkedUp || cell.linkedLeft) {
            ++i;
            continue;
        }
        if (row.columnRow) {
            if (!Merged(c, i)) out += Bracketed("COL" + CellAttributes(c, cell.settings, true));
            ++i;
            continue;
        }
        // Header and footer rows leave out the merged columns themselves, while body cells are
        // packed to the left and the surplus is dropped at the end. With three cells and column 1
        // merged, a header writes cells 0 and 2; a body row writes 0 and 1 and stops at 2, since 2
        // < 3 - 1 fails. Both rows end up with two cells.
        if (headOrFoot ? Merged(c, i) : !(i < row.cellCount - mergedSoFar)) {
            ++i;
            continue;
        }
        const char* element = headOrFoot ? "TH" : "TD";
        std::string head = element;
        int rowSpan = 0;
        // Counts the unbroken run of queued rows whose cell in this column is linked up; two such
        // rows give ROWSPAN=3. This works only while those rows are still in the queue, hence the
        // delay in StoreRow.
        for (const RowRecord* below = row.next; below && i < below->cellCount && below->cells[i].linkedUp;
             below = below->next)
            ++rowSpan;
        if (rowSpan) head += " ROWSPAN=" + std::to_string(rowSpan + 1);
        int colSpan = 0;
        // Cells 1 and 2 linked left to cell 0 give COLSPAN=3, and the loop goes on at cell 3. In
        // header and footer rows merged columns are not counted, so the index moves less far; the
        // linked cells left over are then skipped by the test at the top of the loop.
        for (uint16_t j = i + 1; j < row.cellCount && row.cells[j].linkedLeft; ++j)
            if (!headOrFoot || !Merged(c, j)) ++colSpan;
        if (colSpan) head += " COLSPAN=" + std::to_string(colSpan + 1);
        if (!cell.colour.empty()) head += " BGCOLOR=" + cell.colour;
        if (!g_tableSettings.values[kSetNoCellAttributes]) head += CellAttributes(c, cell.settings, false);
        out += Bracketed(head) + cell.text + Bracketed(std::string("/") + element);
        i = static_cast<uint16_t>(i + 1 + colSpan);
    }
    if (!row.columnRow) out += StringBlockAt(c.templates, kKwRowEnd);
    out += "\r\n";
    return out;
}

// In the applet modes the row is passed on as a record and no table markup is built for it.
bool WriteRow(Context& c, RowRecord* row) {
    bool applet =
        c.appletMode == kAppletViewer || c.appletMode == kAppletChart || c.appletMode == kAppletAnalyzer;
    return applet ? WriteAppletRow(c, *row) : WriteUnsuppressed(c, RowText(c, *row));
}

// Writes and frees queued rows from the oldest, up to (not including) `stop`.
bool WriteRowsBefore(Context& c, RowRecord* stop) {
    while (c.firstRow && c.firstRow != stop) {
        RowRecord* row = c.firstRow;
        // The row must still be linked while it is written, because RowText follows next to find
        // the row spans. It is unlinked and freed even if writing fails; the rows behind it then
        // stay queued.
        bool ok = WriteRow(c, row);
        c.firstRow = row->next;
        // StoreRow appends through lastRow, which would otherwise point to the row about to be
        // freed.
        if (!c.firstRow) c.lastRow = nullptr;
        FreeRow(row);
        if (!ok) return false;
    }
    return true;
}

} // namespace

// Captured bytes up to a cell end become the row's next cell text; cells past the last column a
// table can have are dropped. A cell that did not fit is counted for the run's messages.
void StoreCell(Context& c) {
    TableCapture* t = c.table;
    if (!t) return;
    t->buffer[t->writePos] = 0;
    // A store that fails marks the cell as cut, in addition to any mark already set during
    // capture, so a cell is counted at most once.
    if (t->cellCount < kMaxColumns && !StringBlockStore(t->cellTexts, t->cellCount, t->buffer))
        t->cellCut = 1;
    if (t->cellCut) ++c.cutCells;
    t->cellCut = 0;
    // Stops at 65535. Wrapping round to 0 would let later cells overwrite the first texts of the
    // row.
    if (t->cellCount < 0xFFFF) ++t->cellCount;
    t->writePos = 0;
}

// Turns the captured texts and the column records of the current kind into a queued row, and
// writes earlier rows once their spans are settled. Having no table or no columns is not an error;
// false means that memory ran out or a write failed.
bool StoreRow(Context& c) {
    TableCapture* t = c.table;
    if (!t || t->columns == 0) return true;
    RowRecord* row = new (std::nothrow) RowRecord;
    if (!row) return false;
    row->cells = new (std::nothrow) RowCell[t->columns];
    if (!row->cells) {
        delete row;
        return false;
    }
    uint8_t kind = t->rowKind;
    row->header = kind >= 1 && kind <= 3;
    row->footer = kind == 4;
    row->columnRow = kind == 5;
    // A row always gets as many cells as the table has columns so far. A row with one text in a
    // two-column table is written with an empty second cell.
    row->cellCount = t->columns;
    uint16_t mergedMet = 0;
    for (uint16_t i = 0; i < t->columns; ++i) {
        const ColumnBlock& block = *t->blocks[i];
        const CellRecord& record = block.cells[kind];
        RowCell& cell = row->cells[i];
        cell.linkedUp = record.linkedUp;
        cell.linkedLeft = record.linkedLeft;
        cell.settings = record.settings;
        cell.colour = record.colour;
        cell.text = StringBlockAt(t->cellTexts, i);
        if (block.merged) {
            // Captured columns are fewer than declared ones, because a merged pair is captured as
            // one. Each merge already met shifts the position by one: if blocks 1 and 2 are
            // merged, the marks go to 1 + 0 = 1 and 2 + 1 = 3.
            uint32_t at = static_cast<uint32_t>(i) + mergedMet;
            if (c.mergedColumns && at < c.declaredColumns) c.mergedColumns[at] = 1;
            ++mergedMet;
        }
    }
    // Earlier rows with fewer cells are widened; the added cells of all but the first are spanned
    // from above.
    for (RowRecord* r = c.firstRow; r; r = r->next) {
        if (r->cellCount >= row->cellCount) continue;
        RowCell* wider = new (std::nothrow) RowCell[row->cellCount];
        // Without memory the earlier row just stays narrower; RowText checks each row's own cell
        // count before looking at its cells.
        if (!wider) continue;
        for (uint16_t i = 0; i < row->cellCount; ++i) {
            if (i < r->cellCount)
                wider[i] = r->cells[i];
            else
                wider[i].linkedUp = r != c.firstRow;
        }
        delete[] r->cells;
        r->cells = wider;
        r->cellCount = row->cellCount;
    }
    if (c.lastRow)
        c.lastRow->next = row;
    else
        c.firstRow = row;
    c.lastRow = row;

    for (uint16_t i = 0; i < row->cellCount; ++i)
        if (row->cells[i].linkedUp) return true; // a span above may still grow
    // Header, footer and column rows are held until the first body row without upward links; from
    // then on flushRows stays set until the next TableStart. The new row itself is kept back, as
    // the row after it may still link up to it.
    if (!row->header && !row->footer && !row->columnRow) c.flushRows = 1;
    if (!c.flushRows) return true;
    return WriteRowsBefore(c, row);
}

bool FlushAllRows(Context& c) {
    // A null stop matches no row, so the whole queue is written.
    return WriteRowsBefore(c, nullptr);
}

// Rows still queued are dropped unwritten, so TableEnd flushes first. It also has to cope with a
// half-built table, since TableStart calls it when an allocation fails.
void FreeTable(Context& c) {
    while (c.firstRow) {
        RowRecord* row = c.firstRow;
        c.firstRow = row->next;
        FreeRow(row);
    }
    c.lastRow = nullptr;
    if (c.table) {
        for (uint16_t i = 0; i < c.table->columns; ++i)
            HeapFree(GetProcessHeap(), 0, c.table->blocks[i]);
        StringBlockFree(c.table->cellTexts);
        HeapFree(GetProcessHeap(), 0, c.table);
        c.table = nullptr;
    }
    if (c.mergedColumns) HeapFree(GetProcessHeap(), 0, c.mergedColumns);
    c.mergedColumns = nullptr;
    c.declaredColumns = 0;
}

// Reads a list such as 22,4,100,"text". Numbers not given leave the caller's values alone, so
// callers fill in defaults first. The result is capped at count, whereas stringsGiven counts every
// string found, even those with no buffer to go to.
int ParseSettings(const char* text, int32_t* values, int count, char* const* strings,
                  const size_t* stringSizes, int stringCount, int* stringsGiven) {
    const char* p = text;
    // The leading number is skipped with the one separator behind it.
    while (*p == '-' || *p == '+' || (*p >= '0' && *p <= '9'))
        ++p;
    if (*p) ++p;
    int given = 0;
    while (*p && *p != '"') {
        char* end = nullptr;
        long v = std::strtol(p, &end, 10);
        // An empty or non-numeric entry ends the numbers: "4,,5" yields only the 4 that follows
        // the leading count. Quoted strings behind it are still found.
        if (end == p) break;
        if (given < count) values[given] = static_cast<int32_t>(v);
        ++given;
        p = end;
        if (*p && *p != '"') ++p;
    }
    int strs = 0;
    while ((p = std::strchr(p, '"')) != nullptr) {
        ++p;
        std::string s;
        for (; *p; ++p) {
            if (*p == '"') {
                // A doubled quote stands for one quote inside the string, so "Prices & ""deals"""
                // becomes Prices & "deals". A string without a closing quote runs to the end of
                // the text.
                if (p[1] != '"') break;
                ++p;
            }
            s += *p;
        }
        if (strs < stringCount) {
            std::snprintf(strings[strs], stringSizes[strs], "%s", s.c_str());
        }
        ++strs;
        if (!*p) break;
        ++p;
    }
    if (stringsGiven) *stringsGiven = strs;
    return given < count ? given : count;
}

// A recognised tint becomes six hex digits without a "#"; other text is passed through as it is,
// cut to the buffer.
void TintToHex(const char* text, char* out, size_t size) {
    if (size == 0) return;
    int rgb[3];
    if (TintCodeColour(text, rgb))
        std::snprintf(out, size, "%02X%02X%02X", rgb[0], rgb[1], rgb[2]);
    else
        std::snprintf(out, size, "%s", text);
}

int32_t TableStart(Context& c, const char* text, const char*, const char** result) {
    char* end = nullptr;
    long columns = std::strtol(text, &end, 10);
    // The mode follows the column count after one separator: "2,9" is two columns in mode 9. If it
    // is absent it counts as 0, and a mode that is not one of the three applet modes is treated as
    // none.
    long mode = end && *end ? std::strtol(end + 1, nullptr, 10) : 0;
    // A table still open is discarded here together with its queued rows, before any field is set
    // for the new one.
    FreeTable(c);
    bool applet = mode == kAppletViewer || mode == kAppletChart || mode == kAppletAnalyzer;
    c.appletMode = applet ? static_cast<int32_t>(mode) : static_cast<int32_t>(kAppletNone);
    c.inTable = 1;
    c.table = static_cast<TableCapture*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(TableCapture)));
    if (!c.table || !StringBlockCreate(c.table->cellTexts, kMaxColumns)) {
        FreeTable(c);
        return Nothing(result);
    }
    c.flushRows = 0;
    if (columns < 0) columns = 0;
    // declaredColumns has 16 bits; clamping before the allocation keeps the array size and the
    // stored count in step.
    if (columns > 0xFFFF) columns = 0xFFFF;
    c.declaredColumns = static_cast<uint16_t>(columns);
    if (columns) {
        c.mergedColumns =
            static_cast<int32_t*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(int32_t) * columns));
        if (!c.mergedColumns) {
            FreeTable(c);
            return Nothing(result);
        }
    }
    return Result(result, InApplet(c) ? AppletHead(c) : TableStartText());
}

int32_t RowStart(Context& c, const char* text, const char*, const char** result) {
    static const char kStart[] = {kRowStart, 0};
    TableCapture* t = c.table;
    if (!t) return Nothing(result);
    // The low three bits of the digit are the kind: '1' is 0x31 and gives 1, '4' gives 4. Empty
    // text reads the terminator and gives 0, a body row.
    uint8_t kind = static_cast<uint8_t>(text[0]) & 7;
    t->rowKind = kind < kRowKinds ? kind : 0; // kinds 6 and 7 are body rows
    StringBlockCreate(t->cellTexts, kMaxColumns);
    t->cell = 0;
    if (t->columns == 0) AddColumn(*t);
    // Only the records of this row kind are reset, so links, tint and settings do not carry over
    // from the last row of that kind. A block's merged flag is left as it is.
    for (uint16_t i = 0; i < t->columns; ++i)
        ResetCell(t->blocks[i]->cells[t->rowKind]);
    return Result(result, kStart, 1);
}

int32_t CellSeparator(Context& c, const char*, const char*, const char** result) {
    static const char kSeparator[] = {kCellEnd, 0};
    TableCapture* t = c.table;
    if (!t) return Nothing(result);
    // Inside markup a separator does not end the cell: the next column is marked as merged, the
    // current cell stays where it is, and no code is returned, so the text on both sides runs
    // together.
    if (c.markup != kMarkupNone) {
        if (t->cell + 1 < t->columns) t->blocks[t->cell + 1]->merged = 1;
        return Nothing(result);
    }
    // At the last possible column the position stays put but the separator is still returned;
    // StoreCell then drops the texts beyond the limit.
    if (t->cell + 1 < kMaxColumns) {
        ++t->cell;
        if (t->cell >= t->columns) {
            AddColumn(*t);
            ResetCell(t->blocks[t->columns - 1]->cells[t->rowKind]);
        }
    }
    return Result(result, kSeparator, 1);
}

int32_t CellLinkLeft(Context& c, const char*, const char*, const char** result) {
    if (!InApplet(c))
        if (CellRecord* cell = CurrentCell(c)) cell->linkedLeft = 1;
    return Nothing(result);
}

int32_t CellLinkUp(Context& c, const char*, const char*, const char** result) {
    if (!InApplet(c))
        if (CellRecord* cell = CurrentCell(c)) cell->linkedUp = 1;
    return Nothing(result);
}

int32_t CellTint(Context& c, const char* text, const char*, const char** result) {
    CellRecord* cell = c.inTable ? CurrentCell(c) : nullptr;
    // Linked cells are not written, so they take no tint. This sees only links set earlier in the
    // row.
    if (cell && !cell->linkedLeft && !cell->linkedUp) TintToHex(text, cell->colour, kColourSize);
    return Nothing(result);
}

int32_t RowEnd(Context&, const char*, const char*, const char** result) {
    static const char kEnd[] = {kRowEnd, 0};
    return Result(result, kEnd, 1);
}

int32_t TableEnd(Context& c, const char*, const char* templ, const char** result) {
    // The rows must go out before FreeTable drops them, and while appletMode still tells WriteRow
    // which form to use. The mode is cleared last, after AppletEnd.
    FlushAllRows(c);
    bool applet = InApplet(c);
    FreeTable(c);
    c.inTable = 0;
    std::string end = applet ? AppletEnd(c) : std::string(templ);
    c.appletMode = kAppletNone;
    return Result(result, end);
}

int32_t TableSettingsMacro(Context&, const char* text, const char*, const char** result) {
    TableSettings& s = g_tableSettings;
    // Every call starts again from the defaults and an empty caption, so nothing carries over from
    // an earlier settings macro.
    std::memcpy(s.values, kTableDefaults, sizeof s.values);
    s.caption[0] = 0;
    char* strings[] = {s.caption};
    size_t sizes[] = {kCaptionSize};
    s.count = ParseSettings(text, s.values, kTableValues, strings, sizes, 1, nullptr);
    return Nothing(result);
}

int32_t ColumnSettings(Context& c, const char* text, const char*, const char** result) {
    CellRecord* cell = c.inTable ? CurrentCell(c) : nullptr;
    if (!cell) return Nothing(result);
    CellSettings s;
    // Seeded from fresh CellSettings, not from the cell's present ones, so a second call for the
    // same cell puts omitted values back to their defaults.
    int32_t values[7] = {s.align, s.width, s.widthUnit, s.valign, s.offset, s.offsetUnit, s.wrap};
    // Room for one character and the terminator: a longer string is cut to its first character.
    char alignChar[2] = {s.alignChar, 0};
    char* strings[] = {alignChar};
    size_t sizes[] = {sizeof alignChar};
    s.given = ParseSettings(text, values, 7, strings, sizes, 1, &s.strings);
    s.align = values[0];
    s.width = values[1];
    s.widthUnit = values[2];
    s.valign = values[3];
    s.offset = values[4];
    s.offsetUnit = values[5];
    s.wrap = values[6];
    s.alignChar = alignChar[0];
    cell->settings = s;
    return Nothing(result);
}

} // namespace webemit
