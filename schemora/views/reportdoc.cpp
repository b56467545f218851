// The report document: columns of text rows in chunks of 100, wrapped to the column width at
// the text services' breaking positions (never when built for export); tables of side-by-side
// columns with up to three group headings; one walk (Paginate) that draws the screen, counts and
// skips pages and draws printed pages; and the export as delimited text.
#include "report.h"
#include "programtext.h"
#include "viewbase.h"

#include "syntax.h"

#include <algorithm>
#include <climits>
#include <string>

// A row whose text equals this marker stands for a ruled line: AddText stores it unsplit, and the
// column's Paginate draws a line in its place.
const char kSeparatorMarker[] = "qqq$$..}-@sep";
// Sticky: once it is 1, PutChar and ExportWriteCell return at once, and Export returns false.
// Nothing here sets it back to 0, so it must be 0 before an export begins.
int32_t g_exportError = 0;
char g_reportDelimiter = '\t';

namespace {

constexpr const char* kFace = "Times New Roman";

// One lasting object, so Row can return a reference even for a row that does not exist.
const XString& EmptyText() {
    static const XString empty;
    return empty;
}

// A plain copy of a text (16-bit units, no string type).
XString Plain(const XText& text) {
    XString copy(text);
    if (copy.Type()) copy.SetType(nullptr);
    return copy;
}

bool IsSeparator(const XString& text) {
    const TextServices* services = TextServices::Instance();
    static const AppString marker(kSeparatorMarker);
    // The lengths are compared first, which spares most rows the full comparison.
    return text.Length() == marker.Length() &&
           text.Equals(services ? services->visualOrder : nullptr, marker);
}

// Read from the view's current metrics, so ask for it after selecting the font in which the lines
// will be drawn.
int LineStep(const QvxCView* view) {
    return view->textHeight + view->externalLeading;
}

// A box with 2-pixel black edges from (x1, y) to (x2, y + height).
void DrawBox(CDC* dc, int x1, int x2, int y, int height) {
    const COLORREF black = RGB(0, 0, 0);
    // Each edge straddles its coordinate, as the far side of a rectangle is not filled: x1 = 10
    // fills pixels 9 and 10. The box thus reaches one pixel outside the given position.
    CRect edges[] = {{x1 - 1, y - 1, x2 + 1, y + 1},
                     {x1 - 1, y + height - 1, x2 + 1, y + height + 1},
                     {x1 - 1, y - 1, x1 + 1, y + height + 1},
                     {x2 - 1, y - 1, x2 + 1, y + height + 1}};
    for (const CRect& edge : edges)
        dc->FillSolidRect(&edge, black);
}

// Selects a size in bold for the life of the object, then the caller's font again.
class TitleFont {
  public:
    // kept_ is initialized before the font changes, so it holds the caller's font and not the bold
    // one.
    TitleFont(QvxCView* view, int size) : kept_(view) { view->SetFontSize(size, FW_BOLD); }

  private:
    KeptFont kept_;
};

void PutChar(FILE* file, char c) {
    if (g_exportError) return;
    if (std::fputc(static_cast<unsigned char>(c), file) == EOF) g_exportError = 1;
}

void PutText(FILE* file, const std::string& text) {
    for (char c : text)
        PutChar(file, c);
}

void PutDelimiters(FILE* file, int count) {
    for (int i = 0; i < count; ++i)
        PutChar(file, g_reportDelimiter);
}

} // namespace

// Writes one cell. A carriage return inside it starts a new line and then repeats the delimiters
// of the columns to its left, so the rest stays under its own column: "a\rb" in column 2 gives a,
// a line break, two delimiters, b.
void ExportWriteCell(FILE* file, const XText& text, int column) {
    if (g_exportError) return;
    for (char c : ToText(text)) {
        if (c == '\n') continue; // a line feed of a terminator goes
        if (c == '\r') {
            PutChar(file, '\n');
            PutDelimiters(file, column);
            continue;
        }
        PutChar(file, c);
    }
    if (std::ferror(file)) g_exportError = 1;
}

// --- columns -------------------------------------------------------------------------------------

ReportColumn::ReportColumn(QvxCView* view, bool noWrapFlag) : noWrap(noWrapFlag), view_(view) {
    // The first chunk exists from the start, so the cursor's slot can be written before any
    // AdvanceRow.
    chunks_.push_back(std::make_unique<std::array<XString, kChunkRows>>());
}

// The two samples are kept as text, not only as widths, so that Measure can be repeated after a
// font change.
void ReportColumn::SetHeading(const XString& heading, const XString& spare, const XString& widthSample,
                              const XString& paddingSample) {
    heading_ = heading;
    spare_ = spare;
    widthSample_ = widthSample;
    paddingSample_ = paddingSample;
    Measure();
}

// Changes only the width and padding. Rows already stored keep the line breaks they got at the
// earlier width.
void ReportColumn::Measure() {
    width = TextWidth(view_, widthSample_);
    padding = TextWidth(view_, paddingSample_);
}

// Row 250 is entry 50 of chunk 2. There is no range check: the chunk must exist, which AdvanceRow
// ensures for the cursor's row.
XString& ReportColumn::Slot(int row) {
    return (*chunks_[row / kChunkRows])[row % kChunkRows];
}

const XString& ReportColumn::Row(int row) const {
    if (row < 0 || row >= written_) return EmptyText();
    return (*chunks_[row / kChunkRows])[row % kChunkRows];
}

// Moves on and adds the next chunk as soon as the cursor enters it: going from row 99 to 100 with
// one chunk adds the second. The size test stops a walk over older rows from adding chunks again.
// Growing the list moves only the pointers, so references to rows stay valid.
void ReportColumn::AdvanceRow() {
    ++cursor_;
    written_ = std::max(written_, cursor_);
    if (cursor_ % kChunkRows == 0 && cursor_ / kChunkRows >= static_cast<int>(chunks_.size()))
        chunks_.push_back(std::make_unique<std::array<XString, kChunkRows>>());
}

// Within the written rows this only moves the cursor and keeps what lies behind it; a negative row
// means 0. Beyond them it advances from the end, and the rows passed over become blank written
// rows.
void ReportColumn::SeekRow(int row) {
    if (row <= written_) {
        cursor_ = std::max(row, 0);
        return;
    }
    cursor_ = written_;
    while (cursor_ < row)
        AdvanceRow();
}

const XString* ReportColumn::NextRow() {
    if (Exhausted()) return nullptr;
    // Points into the chunk itself, so a later write to the same row changes what the caller sees.
    const XString* row = &Slot(cursor_);
    ++cursor_;
    return row;
}

// Returns the width of the first length units rather than a yes or no; SplitLine compares it with
// the column width.
int ReportColumn::Fits(const XString& text, uint16_t length) const {
    XString prefix(nullptr, text.Data(), length);
    return TextWidth(view_, prefix);
}

// Tries the pattern at each unit, since a line end may stand anywhere. Without text services no
// text has line ends.
bool ReportColumn::HasLineEnd(const XString& text) {
    const TextServices* services = TextServices::Instance();
    if (!services || !services->lineEnd) return false;
    for (uint16_t at = 0; at < text.Length(); ++at)
        if (services->lineEnd->match(services->lineEnd, text.Data() + at, text.Length() - at)) return true;
    return false;
}

void ReportColumn::JoinTabs(XString& text) {
    const TextServices* services = TextServices::Instance();
    if (!services || !services->tab) return;
    {
        // Each run of tabs becomes one blank.
        std::u16string joined;
        const uint16_t* units = text.Data();
        const uint16_t length = text.Length();
        for (uint16_t i = 0; i < length;) {
            uint16_t n = services->tab->match(services->tab, units + i, length - i);
            // A match of zero units, or one longer than what is left, counts as no tab, so the
            // index cannot run past the end.
            if (!n || n > length - i) {
                joined += static_cast<char16_t>(units[i++]);
                continue;
            }
            while (n && n <= length - i) {
                i += n;
                n = i < length ? services->tab->match(services->tab, units + i, length - i) : 0;
            }
            joined += u' ';
        }
        // The result is never longer than the input, because a run of at least one unit becomes
        // one blank, so the length still fits in 16 bits.
        text = XString(nullptr, joined.data(), static_cast<uint16_t>(joined.size()));
    }
}

// Stores a text at the cursor as one or more rows. Returns 1 when it was stored whole and 0 when
// it went through SplitLine, even if that gave a single row.
int ReportColumn::AddText(const XString& added) {
    XString text = Plain(added);
    // Tabs go in exports too: a tab inside a cell would start a column of its own.
    if (tabFlag) JoinTabs(text);
    // A separator must stay whole even in a narrow column, or IsSeparator would not recognize it
    // when drawing.
    if (noWrap || IsSeparator(text)) {
        Slot(cursor_) = text;
        AdvanceRow();
        return 1;
    }
    // A text with line ends always goes through splitting, so that each starts a row.
    if (!tabFlag && !HasLineEnd(text) && TextWidth(view_, text) <= width) {
        Slot(cursor_) = text;
        AdvanceRow();
        return 1;
    }
    const TextServices* services = TextServices::Instance();
    // Ends because SplitLine takes at least one atom or one line end off the text at each call.
    while (text.Length() > 0) {
        XString piece;
        SplitLine(text, piece);
        // The blanks at which a line was broken would otherwise indent the next row.
        if (services) piece.TrimLeading(services->whiteSpace);
        Slot(cursor_) = piece;
        AdvanceRow();
    }
    return 0;
}

// Moves the first row's worth of text into piece and removes it from text, with its line end if
// the piece reaches one. A piece cut at a break must be narrower than the column; the whole text,
// or a piece before a line end, may fill it exactly.
void ReportColumn::SplitLine(XString& text, XString& piece) const {
    const TextServices* services = TextServices::Instance();
    const uint16_t length = text.Length();
    auto lineEndAt = [&](uint16_t at) -> uint16_t {
        if (!services || !services->lineEnd || at >= length) return 0;
        return services->lineEnd->match(services->lineEnd, text.Data() + at, length - at);
    };
    auto atomAt = [&](uint16_t at) -> uint16_t {
        uint16_t n = services && services->atomLength
                         ? services->atomLength->measure(services->atomLength, text.Data() + at, length - at)
                         : 1;
        // An atom is never split. A length of zero or past the end takes the rest of the text, so
        // the loops always move forward.
        return n == 0 || n > length - at ? length - at : n;
    };
    // The end of the text and a line end are breaks too. Elsewhere a position counts only if seek
    // answers with that same position; without a break service every atom border will do.
    auto isBreak = [&](uint16_t at) {
        if (at >= length || lineEndAt(at)) return true;
        if (!services || !services->bestBreak) return true;
        return services->bestBreak->seek(services->bestBreak, text.Data(), length, at) == at;
    };
    bool terminator = false;
    for (uint16_t at = 0; at < length && !terminator; at += atomAt(at))
        terminator = lineEndAt(at) != 0;

    uint16_t cut = 0, removed = 0;
    bool ended = false; // the piece ends at a terminator that goes with it
    if (!terminator && TextWidth(view_, text) <= width) {
        cut = length;
    } else {
        uint16_t at = 0;
        bool first = true;
        // Goes from break to break and keeps the last one that fits. With width 100 and breaks at
        // widths 40, 70 and 105, cut ends at the one for 70.
        while (true) {
            uint16_t next = at;
            // A line end at the very start is tested before moving on, giving an empty piece. That
            // is how two line ends in a row produce a blank row.
            if (!(first && lineEndAt(0))) {
                do
                    next += atomAt(next);
                while (next < length && !isBreak(next));
            }
            first = false;
            int w = Fits(text, next);
            if (uint16_t n = lineEndAt(next)) {
                // If the last word before the line end is too wide, the line end stays in the text
                // and a later piece takes it.
                if (w <= width) {
                    cut = next;
                    removed = n;
                    ended = true;
                }
                break;
            }
            if (w >= width) break;
            cut = next;
            if (next >= length) break;
            at = next;
        }
    }
    // The first atom is taken even if it is wider than the column, since AddText would loop
    // forever on an empty cut.
    if (cut == 0 && !ended) {
        // No breaking position gave a narrower piece: as many atoms as stay narrower, at least one.
        uint16_t next = atomAt(0);
        cut = next;
        while (cut < length) {
            next = cut + atomAt(cut);
            if (lineEndAt(cut) || Fits(text, next) >= width) break;
            cut = next;
        }
    }
    // The piece is taken before Remove, which changes the units it is read from.
    piece = XString(nullptr, text.Data(), cut);
    text.Remove(0, static_cast<uint16_t>(cut + removed));
}

// Walks one page of the column from budget.height downwards. Offset 0 is the heading and offset n
// is row n - 1, so offset 5 starts at row 4. With draw off the same heights and lines are added
// without drawing, so a counting pass agrees with the drawn one.
void ReportColumn::Paginate(int rowOffset, int top, int left, PageBudget& budget, bool draw, bool all) {
    const int step = LineStep(view_);
    const int right = left + width + 2 * padding;
    const int boxTop = top + budget.height;
    CDC* dc = draw ? view_->DrawContext() : nullptr;
    // A heading repeated because of all takes up height but no line, as it was counted on the page
    // where it first stood. Its box is two steps high yet counts as one line.
    if (all || rowOffset <= 0) {
        if (dc) {
            DrawBox(dc, left, right, boxTop, 2 * step);
            int weight = view_->fontWeight, size = view_->requestedPointSize;
            view_->SetFontSize(size, FW_BOLD);
            DrawTextAt(view_, left + (right - left - TextWidth(view_, heading_)) / 2, boxTop + step / 2,
                       heading_);
            view_->SetFontSize(size, weight);
        }
        budget.height += 2 * step;
        if (rowOffset <= 0) ++budget.lines;
    }
    SeekRow(std::max(0, rowOffset - 1));
    // The budget is tested before NextRow, so a full page does not consume a row that the next
    // page needs.
    while (!budget.Spent()) {
        const XString* row = NextRow();
        if (!row) break;
        int y = top + budget.height;
        if (dc) {
            if (IsSeparator(*row)) {
                dc->MoveTo(left, y + step / 2);
                dc->LineTo(right, y + step / 2);
            } else {
                DrawTextAt(view_, left + padding, y, *row);
            }
        }
        budget.height += step;
        ++budget.lines;
    }
    // Only ever set here; ResetEnded has to clear it before a new run of pages.
    if (Exhausted()) ended = 1;
    if (dc) {
        int bottom = top + budget.height;
        // Left, bottom and right sides only: the heading's box closes the top where there is one,
        // and a continued page stays open.
        dc->MoveTo(left, boxTop);
        dc->LineTo(left, bottom);
        dc->LineTo(right, bottom);
        dc->LineTo(right, boxTop);
    }
}

// --- tables --------------------------------------------------------------------------------------

ReportTable::ReportTable(QvxCView* view, const XString& title, int columns, const XString& paddingSample,
                         bool exportTable)
    : exportFlag(exportTable), view_(view), title_(title), paddingSample_(paddingSample) {
    for (int i = 0; i < columns; ++i)
        columns_.push_back(std::make_unique<ReportColumn>(view, exportTable));
    padding = TextWidth(view, paddingSample_);
}

// first and last are column indexes, both included. Headings beyond kMaxGroups are dropped
// silently.
void ReportTable::AddGroupHeading(const XString& text, int first, int last) {
    if (groupCount_ >= kMaxGroups) return;
    groups_[groupCount_++] = Group{first, last, text};
}

// Brings the columns level so that the next texts start on the same row. Shorter columns get blank
// rows; a cursor already past rows moves back, and later texts then overwrite what is there.
void ReportTable::PadRows(int rows) {
    for (auto& column : columns_)
        column->SeekRow(rows);
}

int ReportTable::RowCount() const {
    int rows = 0;
    for (const auto& column : columns_)
        rows = std::max(rows, column->RowCursor());
    return rows;
}

// Goes by column 0 alone, so the columns should be level. Ten rows give 15 lines, or 17 with group
// headings.
int ReportTable::LineCount() const {
    int lines = (columns_.empty() ? 0 : columns_[0]->LastRow()) + 5;
    return groupCount_ ? lines + 2 : lines;
}

int ReportTable::Width() const {
    int total = 0;
    for (const auto& column : columns_)
        total += column->width + 2 * column->padding;
    return total;
}

void ReportTable::Measure() {
    padding = TextWidth(view_, paddingSample_);
    for (auto& column : columns_)
        column->Measure();
}

// Lines count from the title at 0, then the group headings if there are any, then the column
// headings, then the rows. With groups, first = 4 gives rowOffset 2, and the columns start at row
// 1; without them it gives 3 and row 2.
void ReportTable::Paginate(int first, int top, int left, PageBudget& budget, bool draw, bool all) {
    CDC* dc = draw ? view_->DrawContext() : nullptr;
    {
        TitleFont bold(view_, view_->requestedPointSize + 2);
        const int step = LineStep(view_);
        if (!budget.Spent() && (all || first <= 0)) {
            if (dc && showTitle) DrawTextAt(view_, left, top + budget.height, title_);
            // Charged even when showTitle is off, so hiding the title does not shift what follows.
            budget.height += step;
            if (first <= 0) ++budget.lines;
        }
        if (groupCount_ && (all || first <= 1)) {
            if (dc) {
                int y = top + budget.height;
                // Left edge of a column; asked for last + 1, it gives the right edge of the
                // group's last column.
                auto pitchTo = [&](int column) {
                    int x = left;
                    for (int i = 0; i < column && i < ColumnCount(); ++i)
                        x += columns_[i]->width + 2 * padding;
                    return x;
                };
                for (int g = 0; g < groupCount_; ++g) {
                    int x1 = pitchTo(groups_[g].first), x2 = pitchTo(groups_[g].last + 1);
                    DrawBox(dc, x1, x2, y, 2 * step);
                    DrawTextAt(view_, x1 + (x2 - x1 - TextWidth(view_, groups_[g].text)) / 2, y + step / 2,
                               groups_[g].text);
                }
            }
            budget.height += 2 * step;
            if (first <= 1) ++budget.lines;
        }
    }
    const int headerLines = groupCount_ ? 2 : 1;
    const int rowOffset = std::max(0, first - headerLines);
    const PageBudget base = budget;
    PageBudget used = budget;
    int x = left;
    // Columns stand side by side, so each starts from the same base budget, and the last one
    // walked sets what the table used. A counting pass walks only column 0, which gives the same
    // result only if the columns have equal row counts.
    for (int i = 0; i < (dc ? ColumnCount() : std::min(1, ColumnCount())); ++i) {
        ReportColumn& column = *columns_[i];
        // A column that ended before this page is not walked, but x still moves on so that its
        // neighbours keep their places.
        if (column.LastRow() + headerLines + 2 >= first) {
            PageBudget own = base;
            column.Paginate(rowOffset, top, x, own, draw, all);
            used = own;
        }
        x += column.width + 2 * padding;
    }
    budget = used;
}

void ReportTable::Export(FILE* file) const {
    ExportWriteCell(file, title_, 0);
    PutText(file, "\n\n");
    if (groupCount_) {
        for (int g = 0; g < groupCount_; ++g) {
            PutDelimiters(file, groups_[g].first);
            ExportWriteCell(file, groups_[g].text, groups_[g].first);
        }
        PutChar(file, '\n');
    }
    for (int c = 0; c < ColumnCount(); ++c) {
        if (c) PutChar(file, g_reportDelimiter);
        ExportWriteCell(file, columns_[c]->Heading(), c);
    }
    PutChar(file, '\n');
    // Column 0 sets the number of rows. A shorter column gives empty cells through Row, and its
    // delimiters are still written.
    const int rows = columns_.empty() ? 0 : columns_[0]->LastRow();
    for (int r = 0; r < rows && !g_exportError; ++r) {
        for (int c = 0; c < ColumnCount(); ++c) {
            if (c) PutChar(file, g_reportDelimiter);
            ExportWriteCell(file, columns_[c]->Row(r), c);
        }
        PutChar(file, '\n');
    }
}

// --- the document --------------------------------------------------------------------------------

ReportDocument::ReportDocument(QvxCView* view, const XString& title, int gapLines, bool exportDocument)
    : exportFlag(exportDocument), gap(gapLines), view_(view), title_(title) {
    lineHeight = LineStep(view);
}

// Fill the table first: its lines are added to totalLines now, and rows added later are not
// counted. The extra 20 in the width is taken off again in Paginate.
void ReportDocument::AddTable(ReportTable* table) {
    tables_.emplace_back(table);
    totalLines += table->LineCount() + gap;
    width = std::max(width, table->Width() + 20);
}

void ReportDocument::Measure() {
    // Starts from zero so that a smaller font can also make the document narrower.
    width = 0;
    for (auto& table : tables_) {
        table->Measure();
        width = std::max(width, table->Width() + 20);
    }
    lineHeight = LineStep(view_);
}

int ReportDocument::Paginate(int first, int& lines, int& height, bool byHeight, bool draw, bool all) {
    PageBudget budget;
    budget.byHeight = byHeight;
    budget.lineBudget = lines;
    budget.heightBudget = height;
    CDC* dc = draw ? view_->DrawContext() : nullptr;
    const bool single = tables_.size() == 1;
    int line = 0;
    {
        TitleFont bold(view_, g_headerTextSize + 2);
        const int step = LineStep(view_);
        int unit = 0;
        HexagonBand band(view_, unit);
        const int x0 = left - horizontalOffset;
        const int right = band.SnapRight(x0, x0 + width - 20);
        auto shown = [&] { return all || line >= first; };

        const XString& title = single ? tables_[0]->Title() : title_;
        if (shown() && dc) {
            int w = TextWidth(view_, title);
            // A title wider than the page starts at the left edge, so its beginning stays visible.
            DrawTextAt(view_, w < right - x0 ? x0 + (right - x0 - w) / 2 : x0, top + budget.height, title);
        }
        budget.height += step;
        if (title.Length()) budget.height += step;
        if (line >= first) ++budget.lines;
        line = 1;
        if (!budget.Spent()) {
            if (shown() && dc)
                ModelInfoBlock(modelTitle, rootName, dateTime)
                    .Draw(view_, static_cast<int16_t>(x0), static_cast<int16_t>(top + budget.height), right);
            budget.height += 2 * unit;
            if (line >= first) budget.lines += 2;
            line = 3;
        }
        if (!budget.Spent()) {
            if (shown() && dc)
                band.Draw(view_, static_cast<int16_t>(x0), static_cast<int16_t>(top + budget.height), right);
            budget.height += unit;
            if (line >= first) ++budget.lines;
            line = 4;
        }
    }
    // The header's font ended with the block above, so the tables are laid out in the caller's
    // font.
    const int x0 = left - horizontalOffset;
    for (size_t i = 0; i < tables_.size() && !budget.Spent(); ++i) {
        ReportTable& table = *tables_[i];
        const int n = table.LineCount();
        // Skips a table whose last line lies before first. With first = 20, a table of 15 lines
        // starting at 4 ends at 18 and is skipped; the next one starts at 20 and is shown from its
        // title.
        if (line + n - 1 >= first) {
            if (single) table.showTitle = 0;
            table.Paginate(std::max(0, first - line), top, x0, budget, draw, all);
        }
        line += n;
        if (!budget.Spent() && i + 1 < tables_.size() && line >= first) {
            budget.height += gap * lineHeight;
            budget.lines += gap;
        }
        line += 1;
    }
    lines = budget.lines;
    height = budget.height;
    return budget.height;
}

void ReportDocument::PaintScreen() {
    // On screen only the window height limits the walk; the amounts handed back are not used.
    int lines = INT_MAX, height = view_->ClientHeight();
    Paginate(firstLine, lines, height, true, true, false);
}

void ReportDocument::ResetEnded(int value) {
    for (auto& table : tables_)
        for (int c = 0; c < table->ColumnCount(); ++c)
            table->Column(c).ended = value;
}

// Asks column 0 only, the one column that a counting pass walks. Tables without columns do not
// hold up the end.
bool ReportDocument::AllColumnsEnded() const {
    for (const auto& table : tables_)
        if (table->ColumnCount() && !table->Column(0).ended) return false;
    return true;
}

// Writes the document's heading lines and then the tables, stopping at the first error. The file
// stays open and remains the caller's to close.
bool ReportDocument::Export(FILE* file) const {
    const XString& title = tables_.size() == 1 ? tables_[0]->Title() : title_;
    ExportWriteCell(file, title, 0);
    PutText(file, "\n\n");
    PutText(file, LoadProgramString(kStrModelTitle));
    ExportWriteCell(file, modelTitle, 0);
    PutChar(file, '\n');
    PutText(file, LoadProgramString(kStrModelRoot));
    ExportWriteCell(file, rootName, 0);
    PutChar(file, '\n');
    ExportWriteCell(file, dateTime, 0);
    PutText(file, "\n\n");
    for (size_t i = 0; i < tables_.size() && !g_exportError; ++i) {
        if (i) PutText(file, "\n\n");
        tables_[i]->Export(file);
    }
    return !g_exportError;
}
