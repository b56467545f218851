// Reports of a DTD model: the report document (ReportDocument, its ReportTables and their
// ReportColumns of text rows) with its layout, pagination and export as delimited text, and the
// report view (ReportWindow) that builds a report of one kind, paints, scrolls, prints and exports
// it. The builders that fill the tables are members of the view (reportbuild.cpp).
//
// Units: pixels of the view's current device; report lines are text lines of the body font.
#pragma once

#include "classlib/app.h"
#include "classlib/classlib.h"
#include "classlib/dialog.h"
#include "classlib/docview.h"
#include "classlib/gdiobj.h"

#include "model.h"
#include "text/kitdlg.h"
#include "text/xstring.h"

#include "pagefurn.h"
#include "viewbase.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

class Attribute;
class AttList;
class Entity;
class Notation;

// A report row equal to this text is drawn as a rule.
extern const char kSeparatorMarker[];

// Report kinds: the command ids of the report selection.
enum ReportKind : int {
    kReportDefinitions = 2070,
    kReportAttributes = 2075,
    kReportElementAttributes = 2080,
    kReportSupplemental = 2085,
    kReportTerminals = 2086,
    kReportAllObjects = 2087,
    kReportModelSummary = 2088,
};

enum ReportStringId : unsigned {
    kStrReportDefinitions = 5131,
    kStrReportAttributes = 5153,
    kStrReportElementAttributes = 5167,
    kStrReportSupplemental = 5127,
    kStrReportTerminals = 5168,
    kStrReportAllObjects = 5312,
    kStrReportModelSummary = 5318,
    kStrReportTooWide = 5252,
    kStrExportReportTitle = 5293,
    kStrWriteFileError = 5294,
};

// The window and report title of a kind (0 for an unknown kind), and its text for a report
// without tables.
unsigned ReportTitleId(int kind);
const char* EmptyReportTitle(int kind);

// What a walk of the report may still use, and what it used: lines drawn and height used.
struct PageBudget {
    bool byHeight = false;
    int lineBudget = 0;
    int heightBudget = 0;
    int lines = 0;
    int height = 0;
    bool Spent() const { return byHeight ? height >= heightBudget : lines >= lineBudget; }
};

class ReportColumn {
  public:
    static constexpr int kChunkRows = 100;

    ReportColumn(QvxCView* view, bool noWrap);
    ReportColumn(const ReportColumn&) = delete;
    ReportColumn& operator=(const ReportColumn&) = delete;

    void SetHeading(const XString& heading, const XString& spare, const XString& widthSample,
                    const XString& paddingSample);
    // 1 when the text took one row, 0 when it was wrapped over several.
    int AddText(const XString& text);
    // Takes the first piece that fits the width off the front of `text`.
    void SplitLine(XString& text, XString& piece) const;
    void SeekRow(int row);
    void AdvanceRow();
    // The row under the cursor, which moves on; null when the column is exhausted.
    const XString* NextRow();
    bool Exhausted() const { return cursor_ >= written_; }
    // Rows written (one past the last written row).
    int LastRow() const { return written_; }
    int RowCursor() const { return cursor_; }
    const XString& Row(int row) const;
    void Measure();
    // Draws (or counts) the heading box and rows from `rowOffset`; y = top + budget.height.
    void Paginate(int rowOffset, int top, int left, PageBudget& budget, bool draw, bool all);
    const XString& Heading() const { return heading_; }

    int32_t ended = 0;
    int32_t noWrap;
    int32_t tabFlag = 0;
    int padding = 0;
    int width = 0;

  private:
    static bool HasLineEnd(const XString& text);
    // Each run of tabs becomes one blank.
    static void JoinTabs(XString& text);
    XString& Slot(int row);
    int Fits(const XString& text, uint16_t length) const;

    QvxCView* view_;
    std::vector<std::unique_ptr<std::array<XString, kChunkRows>>> chunks_;
    int cursor_ = 0;
    int written_ = 0;
    XString heading_, spare_, paddingSample_, widthSample_;
};

class ReportTable {
  public:
    static constexpr int kMaxGroups = 3;

    ReportTable(QvxCView* view, const XString& title, int columns, const XString& paddingSample,
                bool exportFlag);
    ReportColumn& Column(int i) { return *columns_[i]; }
    const ReportColumn& Column(int i) const { return *columns_[i]; }
    int ColumnCount() const { return static_cast<int>(columns_.size()); }
    void AddGroupHeading(const XString& text, int first, int last);
    int GroupCount() const { return groupCount_; }
    void PadRows(int rows);
    int RowCount() const;
    int LineCount() const;
    int Width() const;
    void Measure();
    void Paginate(int first, int top, int left, PageBudget& budget, bool draw, bool all);
    void Export(FILE* file) const;
    const XString& Title() const { return title_; }

    int32_t exportFlag;
    int32_t showTitle = 1;
    int padding = 0;

  private:
    struct Group {
        int first = 0, last = 0;
        XString text;
    };
    QvxCView* view_;
    std::vector<std::unique_ptr<ReportColumn>> columns_;
    int groupCount_ = 0;
    Group groups_[kMaxGroups];
    XString title_, paddingSample_;
};

class ReportDocument {
  public:
    ReportDocument(QvxCView* view, const XString& title, int gap, bool exportFlag);
    void AddTable(ReportTable* table);
    int TableCount() const { return static_cast<int>(tables_.size()); }
    ReportTable& Table(int i) { return *tables_[i]; }
    void Measure();
    // Walks the report from `first` (lines in: the line budget, out: lines drawn; height in: the
    // height budget, out: the height used); gives the height used.
    int Paginate(int first, int& lines, int& height, bool byHeight, bool draw, bool all);
    void PaintScreen();
    void ResetEnded(int value);
    bool AllColumnsEnded() const;
    // Writes the text form; false when a write failed.
    bool Export(FILE* file) const;
    const XString& Title() const { return title_; }
    void SetTitle(const XString& title) { title_ = title; }

    int32_t exportFlag;
    int gap;
    int lineHeight = 0;
    int width = 0;
    int totalLines = 6;
    int firstLine = 0;
    int horizontalOffset = 0;
    int top = 0, left = 0;
    // The model lines of the preamble (set by the view).
    XString modelTitle, rootName, dateTime;

  private:
    QvxCView* view_;
    std::vector<std::unique_ptr<ReportTable>> tables_;
    XString title_;
};

// The export's cell writer: line ends inside a cell continue in its column.
void ExportWriteCell(FILE* file, const XText& text, int column);
// Set by a failed write; nothing more is written until it is cleared.
extern int32_t g_exportError;
// The field delimiter of the export (the export dialog sets it).
extern char g_reportDelimiter;

class ReportWindow : public QvxCView {
    DECLARE_DYNCREATE(ReportWindow)
  public:
    ReportWindow();
    ~ReportWindow() override;

    void BuildReport(int kind, int sortByName, int all, const XString& from, const XString& to);
    // The report of the view's kind; null for an unknown kind. The caller owns it.
    ReportDocument* BuildDocument(bool exportFlag);
    bool IsOutsideRange(bool byName, const XString& name, const XString& title) const;
    int ExportToFile(const char* path);
    // The export file dialog, then the export; a failure is shown on the status panel.
    void ExportCommand();
    void OnDraw(CDC* pDC) override;
    int OnViewCommand(UINT command, LPARAM argument) override;
    void SetPrintRange(int from, int to) override;
    void EndPrintLayout() override;
    void UpdateScrollBars();
    void Scroll(bool vertical, UINT code, int position);
    ReportDocument* Report() const { return report_; }
    int PageCount() const { return pageCount_; }

    // Builders (reportbuild.cpp).
    ReportTable* BuildDefinitionTable(bool exportFlag, bool summary);
    ReportTable* BuildAttributeTable(bool exportFlag, bool summary);
    ReportTable* BuildElementAttributeTable(bool exportFlag, bool summary);
    ReportTable* BuildNotationTable(bool exportFlag, bool summary);
    ReportTable* BuildExternalParameterEntityTable(bool exportFlag, bool summary);
    ReportTable* BuildEntityTable(bool exportFlag, bool summary, bool local);
    ReportTable* BuildTerminalTable(bool exportFlag);
    ReportTable* BuildModelSummaryTable(bool exportFlag);
    static void JoinComments(const PtrRing<XString>* comments, XString& out);
    static void JoinValues(const PtrRing<XString>& values, XString& out);

    // Printing.
    BOOL OnPreparePrinting(CPrintInfo* pInfo) override;
    void OnBeginPrinting(CDC* pDC, CPrintInfo* pInfo) override;
    void OnPrepareDC(CDC* pDC, CPrintInfo* pInfo) override;
    void OnPrint(CDC* pDC, CPrintInfo* pInfo) override;
    void OnEndPrinting(CDC* pDC, CPrintInfo* pInfo) override;
    void PreparePrint(bool countOnly);
    int CountPages();
    void PrintPage(bool draw);
    void NextPage();
    bool PrintingDone() const;

    int32_t allObjects = 1;
    int32_t sortByName = 1;
    int32_t tooWide = 0;
    int32_t kind = 0;
    int lineStep = 1;
    int scrollX = 0, scrollY = 0;
    int bodyPointSize = 0;
    XString fromName, toName, rootName, modelTitle;
    // Printing state.
    int footerHeight = 0, bandUnit = 0, rightEdge = 0;
    int pageLines = 0, currentPage = 1, pageFirstLine = 0, pageCount_ = 0;
    int fromPage = 1, toPage = -1;
    float marginV = 0, marginH = 0;
    int leftMargin = 0, topMargin = 0, pageWidth = 0, pageHeight = 0;

  protected:
    void OnPaint();
    void OnSize(UINT type, int cx, int cy);
    void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
    void OnVScroll(UINT code, UINT pos, CScrollBar* bar);
    void OnKeyDown(UINT key, UINT repeat, UINT flags);
    void OnRButtonDown(UINT flags, CPoint point);
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    DECLARE_MESSAGE_MAP()

  private:
    void ComputeMargins();
    // Adds every non-null table to the document, in order.
    void AddTables(ReportDocument* document, std::initializer_list<ReportTable*> tables);

    ReportDocument* report_ = nullptr;
    std::unique_ptr<HexagonBand> band_;
    CPrintDialog* defaultDialog_ = nullptr;
    CPrintDialog* reportDialog_ = nullptr;
};
