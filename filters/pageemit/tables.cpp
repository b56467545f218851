// Tables as the application's table paragraphs: rows are captured cell by cell and written as
// one paragraph each, with the columns' paragraph tags whenever they change; the table's first
// paragraph may come from a paragraph file the user names.
#include "pageemit.h"
#include "tint.h"

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <new>

namespace pageemit {
namespace {

// Limits the column index to 1023, and so the memory that separators can claim.
constexpr size_t kMaxColumns = 1024;
constexpr size_t kBeginRead = 16384;

// Null without a table or when the current cell has no column yet. The pointer goes into
// t->columns, so it is invalid once that vector is resized.
CellRecord* CurrentCell(Context& c) {
    TableCapture* t = c.table;
    if (!t || t->cell >= t->columns.size()) return nullptr;
    return &t->columns[t->cell].cells[t->rowKind];
}

bool Header(uint8_t kind) {
    return kind != 0;
}

// The tag record of a column for the row kind: the body's, or the first header's.
CellRecord& TagRecord(ColumnBlock& column, uint8_t kind) {
    // Header kinds 1 to 3 share record 1, so a tag set in one kind of header row holds for the
    // others as well. Colours and links are kept per kind instead.
    return column.cells[Header(kind) ? 1 : 0];
}

// The first paragraph of the table in the user's paragraph file: "@Z_TBL_BEG " and its text
// from "=" up to the next paragraph. Only line ends and tabs of the file's control bytes are
// kept: the rest would be taken as the text stream's own codes.
bool BeginFromFile(const char* path, std::string& paragraph) {
    const FsVaultLibrary* fs = FsVault();
    if (!fs || !*path) return false;
    HFILE file = fs->openHandle(g_owner, kFsOpenRead, path);
    if (file == HFILE_ERROR) return false;
    std::string text;
    char buffer[4096];
    // HFILE_ERROR is a large positive number as a UINT, so it needs its own test beside the zero
    // at the file's end. A failed read keeps the text gathered so far.
    for (UINT n; (n = _lread(file, buffer, sizeof buffer)) > 0 && n != static_cast<UINT>(HFILE_ERROR);)
        text.append(buffer, n);
    _lclose(file);
    static const char kName[] = "@Z_TBL_BEG ";
    size_t at = text.find(kName);
    if (at == std::string::npos) return false;
    // The paragraph begins with the "=" itself; whatever stands between the name and "=" is left
    // out.
    size_t equals = text.find('=', at);
    if (equals == std::string::npos) return false;
    // The next paragraph shows as a blank line followed by "@". Without one the text runs to the
    // file's end, in both cases for at most kBeginRead bytes.
    size_t end = text.find("\r\n\r\n@", equals);
    if (end == std::string::npos) end = text.size();
    end = std::min(end, equals + kBeginRead);
    paragraph.clear();
    for (size_t i = equals; i < end; ++i) {
        uint8_t b = static_cast<uint8_t>(text[i]);
        if (b >= 0x20 || b == '\r' || b == '\n' || b == '\t') paragraph += static_cast<char>(b);
    }
    return true;
}

} // namespace

// Can be called with no table open. It leaves c.inTable alone, which TableStart and TableEnd set
// themselves.
void FreeTable(Context& c) {
    delete c.table;
    c.table = nullptr;
    c.capturing = 0;
}

// Fills v with black in model 2 and then overwrites what the text gives. "FF8000" read as
// hexadecimal digits becomes 2,0,0,255,128,0,0.
void ParseColour(const char* text, long v[7]) {
    const long model2[7] = {2, 0, 0, 0, 0, 0, 0};
    std::copy(model2, model2 + 7, v);
    int rgb[3];
    if (!text || !*text) return;
    if (TintCodeColour(text, rgb)) {
        v[3] = rgb[0], v[4] = rgb[1], v[5] = rgb[2];
    } else if (std::strchr(text, ',')) {
        const char* p = text[0] == 'C' || text[0] == 'c' ? text + 1 : text;
        // Stops at the first number not followed by a comma, and the rest keep their defaults:
        // "C2,0,0,255" sets v[3] to 255 and leaves v[4] to v[6] at 0.
        for (int i = 0; i < 7; ++i) {
            char* end = nullptr;
            v[i] = std::strtol(p, &end, 10);
            if (*end != ',') break;
            p = end + 1;
        }
    } else {
        unsigned long hex = std::strtoul(text, nullptr, 16);
        v[3] = static_cast<long>((hex >> 16) & 0xFF), v[4] = static_cast<long>((hex >> 8) & 0xFF),
        v[5] = static_cast<long>(hex & 0xFF);
    }
}

std::string ColourNotation(const long v[7]) {
    // Large enough for seven 32-bit numbers of up to 11 characters, with the "C", six commas and
    // the NUL: 85 bytes.
    char out[128];
    std::snprintf(out, sizeof out, "C%ld,%ld,%ld,%ld,%ld,%ld,%ld", v[0], v[1], v[2], v[3], v[4], v[5], v[6]);
    return out;
}

// The text is a column count, a second field that is not used here, and a path that runs from the
// second comma to the end: "3,0,C:\T.TXT" gives 3 columns and "C:\T.TXT". With fewer than two
// commas the path is empty and the template is used.
int32_t TableStart(Context& c, const char* text, const char* templ, const char** result) {
    char* end = nullptr;
    long columns = std::strtol(text, &end, 10);
    const char* path = "";
    if (const char* comma = std::strchr(text, ',')) {
        const char* second = std::strchr(comma + 1, ',');
        path = second ? second + 1 : "";
    }
    // A table that was not ended is dropped here, so its captured cells do not leak into the new
    // one.
    FreeTable(c);
    c.table = new (std::nothrow) TableCapture;
    if (!c.table) return Nothing(result);
    c.inTable = 1;
    std::string paragraph;
    std::string out;
    if (BeginFromFile(path, paragraph)) {
        // BeginFromFile has removed the other control bytes, so the paragraph cannot hold a
        // kTranslateOn that would end this stretch early.
        out = "\r\n\r\n@Z_TBL_BEG " + std::string(1, static_cast<char>(kTranslateOff)) + paragraph +
              static_cast<char>(kTranslateOn);
    } else {
        out = templ;
        size_t at = out.find("%d");
        if (at != std::string::npos) out.replace(at, 2, std::to_string(columns));
    }
    return ParagraphResult(c, out, result);
}

int32_t RowStart(Context& c, const char* text, const char*, const char** result) {
    static const char kStart[] = {static_cast<char>(kRowStart), 0};
    TableCapture* t = c.table;
    if (!t) return Nothing(result);
    // Takes the low two bits, so '2' gives 2 and empty text gives 0, a body row. The mask keeps
    // the kind within the four records of a column.
    t->rowKind = static_cast<uint8_t>(text[0]) & 3;
    t->cell = 0;
    t->cellTexts.clear();
    if (t->columns.empty()) t->columns.resize(1);
    // Colours and links belong to a single row and are cleared, but the tags stay, which lets
    // EndRow write them only after a change.
    for (ColumnBlock& column : t->columns) {
        CellRecord& cell = column.cells[t->rowKind];
        cell.colour.clear();
        cell.linkedLeft = cell.linkedUp = false;
    }
    return Result(result, kStart, 1);
}

int32_t CellSeparator(Context& c, const char*, const char*, const char** result) {
    static const char kEnd[] = {static_cast<char>(kCellEnd), 0};
    TableCapture* t = c.table;
    if (!t) return Nothing(result);
    // Separators beyond the limit stay on the last column instead of adding more.
    if (t->cell + 1 < kMaxColumns) ++t->cell;
    if (t->columns.size() <= t->cell) t->columns.resize(t->cell + 1);
    return Result(result, kEnd, 1);
}

int32_t CellLinkLeft(Context& c, const char*, const char*, const char** result) {
    if (CellRecord* cell = CurrentCell(c)) cell->linkedLeft = true;
    return Nothing(result);
}

int32_t CellLinkUp(Context& c, const char*, const char*, const char** result) {
    if (CellRecord* cell = CurrentCell(c)) cell->linkedUp = true;
    return Nothing(result);
}

int32_t CellTint(Context& c, const char* text, const char* templ, const char** result) {
    if (!c.inTable) return Result(result, Fill(templ, text));
    CellRecord* cell = CurrentCell(c);
    // A linked cell takes no colour, since EndRow writes its link mark in that place.
    if (cell && !cell->linkedLeft && !cell->linkedUp) {
        long v[7];
        ParseColour(text, v);
        // A tint code or hexadecimal digits are turned into the full notation, so "FF8000" becomes
        // "C2,0,0,255,128,0,0". Text with a comma is taken as notation already, and empty text
        // stays empty.
        std::string colour = *text && !std::strchr(text, ',') ? ColourNotation(v) : std::string(text);
        cell->colour = Fill(templ, colour.c_str());
    }
    return Nothing(result);
}

int32_t RowEnd(Context&, const char*, const char*, const char** result) {
    static const char kEnd[] = {static_cast<char>(kRowEnd), 0};
    return Result(result, kEnd, 1);
}

int32_t TableEnd(Context& c, const char*, const char* templ, const char** result) {
    FreeTable(c);
    c.inTable = 0;
    return Result(result, templ, std::strlen(templ));
}

// Needs an open table; ParagraphTag checks that before the call.
void SetColumnTag(Context& c, const char* name) {
    TableCapture* t = c.table;
    // New columns are value-initialised, so their tags start as empty strings and the comparison
    // below can read them.
    if (t->columns.size() <= t->cell) t->columns.resize(t->cell + 1);
    CellRecord& record = TagRecord(t->columns[t->cell], t->rowKind);
    // An unchanged tag sets no flag, which saves writing the tag paragraph again before the next
    // row.
    if (std::strcmp(record.tag, name) == 0) return;
    std::snprintf(record.tag, sizeof record.tag, "%s", name);
    (Header(t->rowKind) ? t->headTagsChanged : t->bodyTagsChanged) = true;
}

namespace {

// The character after position `at` of piece `p`, across pieces; 0 at the cell's end.
char NextCharacter(const CellText& cell, size_t p, size_t at) {
    if (at + 1 < cell[p].text.size()) return cell[p].text[at + 1];
    // Empty pieces are passed over, so a comma at the end of one piece still sees a blank that
    // opens a later one.
    for (size_t next = p + 1; next < cell.size(); ++next)
        if (!cell[next].text.empty()) return cell[next].text[0];
    return 0;
}

// A cell's last character when it is data that the row would read as structure: a comma before
// the cell separator's blank, or the "+" and "^" of the linked-cell marks.
void EscapeDataEnd(CellText& cell) {
    // Looks for the last piece that holds text, as empty ones may follow it.
    auto last = std::find_if(cell.rbegin(), cell.rend(), [](const CellPiece& p) { return !p.text.empty(); });
    if (last == cell.rend() || last->kind != CellPiece::kData) return;
    char end = last->text.back();
    if (end != ',' && end != '+' && end != '^') return;
    last->text.pop_back();
    // The base of a reverse iterator points just behind its element, so the code piece lands right
    // after the data: "A+" becomes data "A" and code "+". The insertion may move the vector, so
    // `last` must not be used afterwards.
    cell.insert(last.base(), CellPiece{CellPiece::kCode, std::string(1, end)});
}

} // namespace

// Every comma followed by a blank is doubled, across layout text and data alike.
void EndCell(Context& c) {
    TableCapture* t = c.table;
    CellText cell = std::move(t->capture);
    t->capture.clear();
    for (size_t p = 0; p < cell.size(); ++p) {
        std::string doubled;
        const std::string& text = cell[p].text;
        doubled.reserve(text.size());
        for (size_t i = 0; i < text.size(); ++i) {
            doubled += text[i];
            // "a, b" becomes "a,, b". Looking ahead is sound although earlier pieces are already
            // rewritten, because this piece and the later ones still hold their original text.
            if (text[i] == ',' && NextCharacter(cell, p, i) == ' ') doubled += ',';
        }
        cell[p].text = std::move(doubled);
    }
    // Runs after the doubling, so that the split-off comma is not examined again.
    EscapeDataEnd(cell);
    t->cellTexts.push_back(std::move(cell));
}

// Builds the row from the cells that EndCell stored: first the column tags if they changed, then a
// blank line, then the cells joined by ", " with their link mark or colour.
bool EndRow(Context& c) {
    TableCapture* t = c.table;
    bool header = Header(t->rowKind);
    CellText row;
    // Joins neighbouring layout text into one piece; data and code pieces stay separate so that
    // WriteRow can tell them apart.
    auto layout = [&row](const std::string& text) {
        if (row.empty() || row.back().kind != CellPiece::kLayout) row.push_back({CellPiece::kLayout, {}});
        row.back().text += text;
    };
    if (t->headTagsChanged || t->bodyTagsChanged) {
        t->headTagsChanged = t->bodyTagsChanged = false;
        layout(StringBlockAt(c.templates, header ? kTplHead : kTplBody));
        for (size_t i = 0; i < t->columns.size(); ++i) {
            if (i) layout(", ");
            layout(TagRecord(t->columns[i], t->rowKind).tag);
        }
    }
    layout("\r\n\r\n");
    for (size_t i = 0; i < t->cellTexts.size(); ++i) {
        if (i) layout(", ");
        for (CellPiece& piece : t->cellTexts[i]) {
            if (piece.kind == CellPiece::kLayout)
                layout(piece.text);
            else
                row.push_back(std::move(piece));
        }
        // There can be more cell texts than columns, as the column index stops at its limit; the
        // extra ones are written without mark or colour.
        if (i >= t->columns.size()) continue;
        const CellRecord& cell = t->columns[i].cells[t->rowKind];
        // A left link wins over an upward one, and both win over a colour set before the link.
        if (cell.linkedLeft)
            layout("+");
        else if (cell.linkedUp)
            layout("^");
        else
            layout(cell.colour);
    }
    return WriteRow(c, row);
}

} // namespace pageemit
