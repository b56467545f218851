// The report view: one report of one model, built by the kind's builders into a ReportDocument,
// painted from the vertical scroll position (in report lines), scrolled by lines and pages,
// printed over pages with the page furniture, and exported as delimited text.
#include "report.h"
#include "programtext.h"
#include "viewbase.h"

#include "syntax.h"

#include "classlib/commondlg.h"
#include "classlib/menu.h"
#include "win32/kernel_save.h"
#include "win32/win32.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <ctime>

namespace {

constexpr const char* kFace = "Times New Roman";
constexpr int kGap = 2;
constexpr UINT kReportMenu = 105;
constexpr UINT kCmdExportReport = 40003;
constexpr UINT kCmdPrintReport = 40004;
constexpr UINT kCmdCloseReport = 40005;
constexpr UINT kCmdCloseWindow = 2045;
// Margins set in centimetres are turned into inches because the printer reports its resolution in
// pixels per inch. For example, 2.54 cm becomes about 1 inch, which PreparePrint rounds to 600
// pixels at 600 dpi.
constexpr double kInchesPerCentimetre = 0.3937;
constexpr size_t kExportTitleLimit = 20;

// One row ties a report kind to its title string and to the title shown when its builders yield no
// table. A kind without a row cannot be built, so a new kind needs a row here as well as a case in
// BuildDocument.
struct KindText {
    int kind;
    unsigned titleId;
    const char* empty;
};
constexpr KindText kKinds[] = {
    {kReportDefinitions, kStrReportDefinitions, "No Elements / Parameter Entities"},
    {kReportAttributes, kStrReportAttributes, "No Attributes"},
    {kReportElementAttributes, kStrReportElementAttributes, "No Attributes"},
    {kReportSupplemental, kStrReportSupplemental, "No Supplemental Objects"},
    {kReportTerminals, kStrReportTerminals, "No Terminals"},
    {kReportAllObjects, kStrReportAllObjects, "No Objects"},
    {kReportModelSummary, kStrReportModelSummary, "No Elements/Attributes"},
};

const KindText* FindKind(int kind) {
    for (const KindText& k : kKinds)
        if (k.kind == kind) return &k;
    return nullptr;
}

} // namespace

// Gives 0 for an unknown kind, which BuildDocument takes as the sign to build nothing.
unsigned ReportTitleId(int kind) {
    const KindText* k = FindKind(kind);
    return k ? k->titleId : 0;
}

const char* EmptyReportTitle(int kind) {
    const KindText* k = FindKind(kind);
    return k ? k->empty : "";
}

IMPLEMENT_DYNCREATE(ReportWindow, QvxCView)

BEGIN_MESSAGE_MAP(ReportWindow, QvxCView)
ON_WM_PAINT()
ON_WM_SIZE()
ON_WM_HSCROLL()
ON_WM_VSCROLL()
ON_WM_KEYDOWN()
ON_WM_RBUTTONDOWN()
END_MESSAGE_MAP()

ReportWindow::ReportWindow() : QvxCView(false) {
    blackAndWhite = 1;
    if (model_) {
        modelTitle = model_->Title();
        rootName = model_->RootName();
    }
    // The time is taken once, when the view is created. BuildDocument stamps it on the screen
    // document and on the export alike, so both carry the same date however much later the export
    // runs.
    printDate.SetDateTime(std::time(nullptr), true, true, true);
    ComputeMargins();
}

ReportWindow::~ReportWindow() {
    delete report_;
    delete reportDialog_;
}

// Keeps both margins in inches whatever unit the preferences use; entry 0 is the vertical margin
// and entry 1 the horizontal one. OnBeginPrinting calls this again so that a job uses the
// preferences of that moment.
void ReportWindow::ComputeMargins() {
    float unit = Prefs().measureInInches ? 1.0f : static_cast<float>(kInchesPerCentimetre);
    marginV = static_cast<float>(Prefs().margins[0]) * unit;
    marginH = static_cast<float>(Prefs().margins[1]) * unit;
}

// Left empty because OnPaint draws the screen and OnPrint draws the pages, each from its own
// position in the report.
void ReportWindow::OnDraw(CDC*) {}

// --- building ------------------------------------------------------------------------------------

void ReportWindow::BuildReport(int reportKind, int byName, int all, const XString& from, const XString& to) {
    // The choices are kept in members because BuildDocument takes only the export flag, and
    // ExportToFile calls it again later for the same report.
    kind = reportKind;
    sortByName = byName;
    allObjects = all;
    fromName = from;
    toName = to;
    // Only the stored names are normalised; the caller's strings are const and stay as given.
    if (model_ && model_->Syntax()) {
        model_->Syntax()->NormalizeWhiteSpace(fromName, true, true, false);
        model_->Syntax()->NormalizeWhiteSpace(toName, true, true, false);
    }
    delete report_;
    // This may be null, for an unknown kind or a view without a model, so painting, scrolling and
    // printing each test report_ before using it.
    report_ = BuildDocument(false);
    UpdateScrollBars();
    if (m_hWnd) Invalidate();
}

// A builder may return null, and such a table is left out. The braced list is evaluated from left
// to right, so the builders run, and their tables appear, in the order written at the call.
void ReportWindow::AddTables(ReportDocument* document, std::initializer_list<ReportTable*> tables) {
    for (ReportTable* table : tables)
        if (table) document->AddTable(table);
}

// Returns a new document that the caller must delete, or null when the kind is unknown or there is
// no model. The font is chosen between BeginDraw and EndDraw, before any builder runs.
ReportDocument* ReportWindow::BuildDocument(bool exportFlag) {
    unsigned titleId = ReportTitleId(kind);
    if (!titleId || !model_) return nullptr;
    BeginDraw(nullptr, false);
    SetFontFace(kFace);
    // Remembers the size the report was built with. PreparePrint starts from it each time, so
    // shrinking for one print pass does not carry over into the next.
    bodyPointSize = requestedPointSize;
    auto* document = new ReportDocument(this, AppString(titleId), kGap, exportFlag);
    document->modelTitle = modelTitle;
    document->rootName = rootName;
    document->dateTime = printDate;
    const bool e = exportFlag;
    switch (kind) {
    case kReportDefinitions:
        AddTables(document, {BuildDefinitionTable(e, false)});
        break;
    case kReportAttributes:
        AddTables(document, {BuildAttributeTable(e, false)});
        break;
    case kReportElementAttributes:
        AddTables(document, {BuildElementAttributeTable(e, false)});
        break;
    case kReportSupplemental:
        AddTables(document, {BuildNotationTable(e, false), BuildExternalParameterEntityTable(e, false),
                             BuildEntityTable(e, false, true), BuildEntityTable(e, false, false)});
        break;
    case kReportTerminals:
        AddTables(document, {BuildTerminalTable(e)});
        break;
    // Uses the builders of the four cases above with the second argument true, which gives up to
    // seven tables in one document.
    case kReportAllObjects:
        AddTables(document, {BuildDefinitionTable(e, true), BuildAttributeTable(e, true),
                             BuildElementAttributeTable(e, true), BuildNotationTable(e, true),
                             BuildExternalParameterEntityTable(e, true), BuildEntityTable(e, true, true),
                             BuildEntityTable(e, true, false)});
        break;
    case kReportModelSummary:
        AddTables(document, {BuildModelSummaryTable(e)});
        break;
    }
    // With no table at all, the document still exists and says so in its title, for example "No
    // Attributes", so the view and the export have something to show.
    if (document->TableCount() == 0) document->SetTitle(AppString(EmptyReportTitle(kind)));
    EndDraw(false);
    return document;
}

// --- export --------------------------------------------------------------------------------------

int ReportWindow::ExportToFile(const char* path) {
    CWaitCursor wait;
    // The export builds its own document with the flag set and deletes it at the end; report_
    // stays untouched for the screen.
    ReportDocument* document = BuildDocument(true);
    if (!document) return 0;
    int ok = 0;
    // Written aside and put in place whole: a failure midway leaves the old report as it was.
    SaveAside save(path, "rpt");
    if (FILE* file = save.Ready() ? _fsopen(save.TempName(), "w", _SH_DENYNO) : nullptr) {
        // The flag is global, so a failure left by an earlier export must be cleared before this
        // one starts.
        g_exportError = 0;
        document->Export(file);
        // Buffered text may reach the disk only on closing, so a full disk can first show here.
        // Commit is reached only when the flag is still 0, and the file must be closed before it
        // is put in place.
        if (std::fclose(file) != 0) g_exportError = 1;
        ok = g_exportError == 0 && save.Commit();
    }
    delete document;
    return ok;
}

void ReportWindow::ExportCommand() {
    std::string title = LoadProgramString(kStrExportReportTitle).substr(0, kExportTitleLimit);
    char path[MAX_PATH] = "";
    // A false answer means no file was chosen and ends the command quietly; the error message is
    // only for an export that was started and failed.
    if (!host_ || !host_->ChooseExportFile(title.c_str(), path)) return;
    if (!ExportToFile(path)) host_->ShowMessageId(kStrWriteFileError, 1);
}

// --- commands ------------------------------------------------------------------------------------

int ReportWindow::OnViewCommand(UINT command, LPARAM) {
    ctrlHeld = 0;
    if (command != kCmdCloseWindow && command != kCmdCloseReport) return 0;
    // Closing the document destroys this view with it, so no member may be touched after this
    // call; the constant return value needs none.
    if (CDocument* document = GetDocument()) document->OnCloseDocument();
    return 1;
}

// Export and print go on to the base class after they have run. Closing returns at once, because
// the base call would use a destroyed object.
BOOL ReportWindow::OnCommand(WPARAM wParam, LPARAM lParam) {
    UINT id = LOWORD(wParam);
    if (id == kCmdExportReport) {
        ExportCommand();
    } else if (id == kCmdPrintReport) {
        OnFilePrint();
    } else if (id == kCmdCloseReport) {
        if (OnViewCommand(id, lParam)) return TRUE; // the window is gone
    }
    return QvxCView::OnCommand(wParam, lParam);
}

void ReportWindow::OnRButtonDown(UINT, CPoint point) {
    CMenu menu;
    if (!menu.LoadMenu(kReportMenu)) return;
    CMenu* popup = menu.GetSubMenu(0);
    if (!popup) return;
    ClientToScreen(&point);
    // The menu's commands are sent to the window with the focus, or to this view when no window of
    // the program has it.
    CWnd* focus = CWnd::GetFocus();
    popup->TrackPopupMenu(TPM_RIGHTBUTTON, point.x, point.y, focus ? focus : this);
}

// --- painting and scrolling ----------------------------------------------------------------------

void ReportWindow::OnPaint() {
    // The paint context must be created even when the method returns early: it marks the window as
    // painted, and without it Windows would go on sending paint messages throughout the job.
    CPaintDC paint(this);
    // A paint that comes while a job prints is put off until the job ends (OnEndPrinting repaints).
    if (IsPrinting()) return;
    BeginDraw(nullptr, false);
    if (report_) {
        CWaitCursor wait;
        CRect client;
        GetClientRect(&client);
        DrawContext()->FillSolidRect(&client, RGB(255, 255, 255));
        SetTextColor(RGB(0, 0, 0));
        SetFontFace(kFace);
        report_->firstLine = scrollY;
        // At scroll position 0 the offset is -10, the same value PrintPage uses, so the unscrolled
        // screen and the printed page start the text alike.
        report_->horizontalOffset = scrollX - 10;
        report_->top = 0;
        report_->left = 0;
        // Measuring needs the font already set in this drawing context, and must come before
        // painting because a print job measures the same document for the printer.
        report_->Measure();
        report_->PaintScreen();
    }
    EndDraw(false);
    // The new measurements can change the scroll limits. This does not repaint endlessly, since
    // Scroll invalidates the window only when a position differs from that of its bar.
    if (report_) UpdateScrollBars();
}

void ReportWindow::OnSize(UINT type, int cx, int cy) {
    QvxCView::OnSize(type, cx, cy);
    if (!created_ || !report_) return;
    // One horizontal arrow step is a fifth of the window, so 160 pixels in a window 800 wide.
    lineStep = cx / 5;
    UpdateScrollBars();
}

// Vertical positions count report lines, horizontal ones pixels. With 100 lines of height 16 in a
// window 400 high, 25 lines fit and the last position is 75; a scrollY of 90 is pulled back to 75,
// so that enlarging the window leaves no blank space below the end.
void ReportWindow::UpdateScrollBars() {
    if (!report_ || !m_hWnd) return;
    // The height is 0 or less until the report has been measured, and 1 then stands in to avoid a
    // division by zero.
    int lineHeight = report_->lineHeight > 0 ? report_->lineHeight : 1;
    int maxX = std::max(0, report_->width - clientWidth_);
    int maxY = std::max(0, report_->totalLines - clientHeight_ / lineHeight);
    scrollX = std::min(scrollX, maxX);
    scrollY = std::min(scrollY, maxY);
    SetScrollRange(SB_HORZ, 0, maxX, FALSE);
    SetScrollRange(SB_VERT, 0, maxY, FALSE);
    Scroll(false, SB_THUMBPOSITION, scrollX);
    Scroll(true, SB_THUMBPOSITION, scrollY);
}

// Serves both bars, as the left and right codes have the same values as up and down. Every move
// ends in the clamp: with a page of 25 and a maximum of 75, a page down from 60 asks for 85 and
// stops at 75.
void ReportWindow::Scroll(bool vertical, UINT code, int position) {
    if (!report_) return;
    int lineHeight = report_->lineHeight > 0 ? report_->lineHeight : 1;
    int page = vertical ? clientHeight_ / lineHeight : clientWidth_;
    int maximum =
        vertical ? std::max(0, report_->totalLines - page) : std::max(0, report_->width - clientWidth_);
    int line = vertical ? 1 : lineStep;
    int current = vertical ? scrollY : scrollX;
    int next = current;
    switch (code) {
    case SB_LINEUP:
        next = current - line;
        break;
    case SB_LINEDOWN:
        next = current + line;
        break;
    case SB_PAGEUP:
        next = current - page;
        break;
    case SB_PAGEDOWN:
        next = current + page;
        break;
    case SB_THUMBPOSITION:
        next = position;
        break;
    default:
        return; // thumb tracking and the rest change nothing
    }
    next = std::clamp(next, 0, maximum);
    int bar = vertical ? SB_VERT : SB_HORZ;
    // Without a window, or with the bar already there, the position is only stored. Skipping the
    // repaint here is what lets OnPaint call UpdateScrollBars.
    if (!m_hWnd || next == GetScrollPos(bar)) {
        (vertical ? scrollY : scrollX) = next;
        return;
    }
    SetScrollPos(bar, next, TRUE);
    (vertical ? scrollY : scrollX) = next;
    Invalidate(TRUE);
}

void ReportWindow::OnHScroll(UINT code, UINT pos, CScrollBar*) {
    Scroll(false, code, static_cast<int>(pos));
}

void ReportWindow::OnVScroll(UINT code, UINT pos, CScrollBar*) {
    Scroll(true, code, static_cast<int>(pos));
}

void ReportWindow::OnKeyDown(UINT key, UINT repeat, UINT flags) {
    // The high bit of the key state means the key is down now; ctrlHeld counts as Ctrl too, until
    // the next view command clears it.
    bool ctrl = (::GetKeyState(VK_CONTROL) & 0x8000) != 0 || ctrlHeld;
    int lineHeight = report_ && report_->lineHeight > 0 ? report_->lineHeight : 1;
    switch (key) {
    case VK_PRIOR:
        Scroll(true, SB_PAGEUP, 0);
        break;
    case VK_NEXT:
        Scroll(true, SB_PAGEDOWN, 0);
        break;
    // Home and End work on the long axis only with Ctrl, jumping to the first or last page of
    // lines; without it they move one window width left or right.
    case VK_HOME:
        if (ctrl)
            Scroll(true, SB_THUMBPOSITION, 0);
        else
            Scroll(false, SB_PAGEUP, 0);
        break;
    case VK_END:
        if (ctrl && report_)
            Scroll(true, SB_THUMBPOSITION, std::max(0, report_->totalLines - clientHeight_ / lineHeight));
        else
            Scroll(false, SB_PAGEDOWN, 0);
        break;
    case VK_UP:
        Scroll(true, SB_LINEUP, 0);
        break;
    case VK_DOWN:
        Scroll(true, SB_LINEDOWN, 0);
        break;
    case VK_LEFT:
        Scroll(false, SB_LINEUP, 0);
        break;
    case VK_RIGHT:
        Scroll(false, SB_LINEDOWN, 0);
        break;
    default:
        break;
    }
    QvxCView::OnKeyDown(key, repeat, flags);
}

// --- printing ------------------------------------------------------------------------------------

BOOL ReportWindow::OnPreparePrinting(CPrintInfo* pInfo) {
    if (!host_) return FALSE;
    // The host's dialog takes the place of the one pInfo came with. That one is kept in
    // defaultDialog_ and must be put back on failure or at the end of the job, so that this view
    // deletes only the dialog it asked for.
    reportDialog_ = host_->NewPrintDialog(this, true);
    defaultDialog_ = pInfo->m_pPD;
    pInfo->m_pPD = reportDialog_;
    if (DoPreparePrinting(pInfo)) {
        printing_ = true;
        // PreparePrint only ever sets this flag, so each job has to clear it.
        tooWide = 0;
        return TRUE;
    }
    pInfo->m_pPD = defaultDialog_;
    defaultDialog_ = nullptr;
    delete reportDialog_;
    reportDialog_ = nullptr;
    return FALSE;
}

// A last page of -1 means up to the end, and a range that runs backwards is read the same way. So
// (0, 5) becomes 1 to 5, and (5, 3) becomes 5 to the end.
void ReportWindow::SetPrintRange(int from, int to) {
    fromPage = std::max(from, 1);
    toPage = (to != -1 && to < fromPage) ? -1 : to;
}

void ReportWindow::OnBeginPrinting(CDC* pDC, CPrintInfo* pInfo) {
    QvxCView::OnBeginPrinting(pDC, pInfo);
    ComputeMargins();
    // Counting comes first because the caption needs the total and toPage is cut to it. It leaves
    // the page position at the end of the report, and PreparePrint then goes back to the first
    // page wanted.
    CountPages();
    PreparePrint(false);
}

// Lays the report out for the printer: margins, footer, and a font small enough for the width.
// With countOnly it stops before the page position, which CountPages sets itself.
void ReportWindow::PreparePrint(bool countOnly) {
    printing_ = true;
    CDC* dc = DrawContext();
    if (!dc || !report_) return;
    leftMargin = static_cast<int>(std::lround(dc->GetDeviceCaps(LOGPIXELSX) * marginH));
    topMargin = static_cast<int>(std::lround(dc->GetDeviceCaps(LOGPIXELSY) * marginV));
    pageWidth = dc->GetDeviceCaps(HORZRES);
    pageHeight = dc->GetDeviceCaps(VERTRES);
    band_ = std::make_unique<HexagonBand>(this, bandUnit);
    rightEdge = band_->SnapRight(leftMargin, pageWidth);
    footerHeight = 3 * bandUnit;
    // From here pageHeight is the bottom of the text area. With a bandUnit of 20 and 3000 pixels,
    // the text ends at 2940 and PrintPage puts the caption at 2960, one unit lower.
    pageHeight -= footerHeight;
    SetFontFace(kFace);
    SetFontSize(bodyPointSize > 0 ? bodyPointSize : requestedPointSize, FW_NORMAL);
    report_->Measure();
    int size = requestedPointSize;
    // Shrinks by one point at a time and measures after each step, until the report fits between
    // the margins or the smallest allowed size is reached.
    while (rightEdge - leftMargin < report_->width && size > Prefs().textSizeMin) {
        SetFontSize(--size, FW_NORMAL);
        report_->Measure();
    }
    if (rightEdge - leftMargin < report_->width) {
        if (host_) host_->ShowMessageId(kStrReportTooWide, 1);
        // OnPrepareDC reads this flag and stops the job, so no cut-off page is printed.
        tooWide = 1;
    }
    if (countOnly) return;
    currentPage = 1;
    pageFirstLine = 0;
    report_->ResetEnded(0);
    // Where a page starts is known only from the lines taken by the pages before it, so those are
    // laid out without drawing. For a job from page 3, pages 1 and 2 pass through here.
    while (currentPage < fromPage && !report_->AllColumnsEnded()) {
        PrintPage(false);
        if (pageLines == 0) break; // a page that takes nothing would never end
        NextPage();
    }
}

int ReportWindow::CountPages() {
    // The range is set aside while the whole report is counted, because PrintingDone would
    // otherwise stop at the user's last page.
    int keepFrom = fromPage, keepTo = toPage;
    PreparePrint(true);
    fromPage = 1;
    toPage = -1;
    currentPage = 1;
    pageFirstLine = 0;
    int pages = 0;
    if (report_) {
        report_->ResetEnded(0);
        while (true) {
            PrintPage(false);
            ++pages;
            // This must be read before NextPage, which sets pageLines back to 0. A page that takes
            // no lines ends the count, as the following ones would take none either.
            bool stalled = pageLines == 0;
            bool done = PrintingDone();
            NextPage();
            if (stalled || done || PrintingDone()) break;
        }
    }
    pageCount_ = pages;
    fromPage = keepFrom;
    toPage = keepTo;
    // A last page of 9 in a report of 4 pages becomes 4, while -1 stays as it is.
    if (toPage > pageCount_) toPage = pageCount_;
    // This also clears printing_ although the job goes on; the PreparePrint call that follows in
    // OnBeginPrinting sets it again.
    EndPrintLayout();
    return pages;
}

// Lays out the page at pageFirstLine and, if asked, draws it. The passes without drawing must take
// the same lines as the printed ones, so both go through here.
void ReportWindow::PrintPage(bool draw) {
    if (!report_) return;
    report_->left = leftMargin;
    report_->top = topMargin;
    report_->firstLine = pageFirstLine;
    report_->horizontalOffset = -10;
    // The line count goes in without a limit, leaving the height to decide, and comes back as the
    // number of lines the page took.
    int lines = INT_MAX, height = pageHeight - topMargin;
    report_->Paginate(pageFirstLine, lines, height, true, draw, true);
    pageLines = lines;
    if (!draw) return;
    PageCaption caption;
    caption.SetTotal(pageCount_);
    caption.Draw(this, static_cast<int16_t>(leftMargin),
                 static_cast<int16_t>(pageHeight + footerHeight - 2 * bandUnit), rightEdge, currentPage, 0,
                 0);
}

// Moves on by the lines just taken: pages of 40 lines start at 0, 40 and 80. PrintPage must have
// run first.
void ReportWindow::NextPage() {
    ++currentPage;
    pageFirstLine += pageLines;
    pageLines = 0;
}

// Called after NextPage, currentPage is the page still to come, so the range ends once it passes
// toPage. The last test catches a report that fits on one page, and matters mainly before NextPage
// has cleared pageLines.
bool ReportWindow::PrintingDone() const {
    if (toPage != -1 && fromPage > toPage) return true;
    if (toPage > 0 && currentPage > toPage) return true;
    if (!report_ || report_->AllColumnsEnded()) return true;
    return pageLines >= report_->totalLines;
}

void ReportWindow::EndPrintLayout() {
    band_.reset();
    printing_ = false;
}

void ReportWindow::OnPrepareDC(CDC*, CPrintInfo* pInfo) {
    // There is no print information when the context is prepared for the screen.
    if (!pInfo) return;
    // Too wide, or nothing left to print (a From page past the last one).
    if (tooWide || (pInfo->m_nCurPage == static_cast<UINT>(fromPage) && PrintingDone()))
        pInfo->m_bContinuePrinting = FALSE;
}

void ReportWindow::OnPrint(CDC*, CPrintInfo* pInfo) {
    PrintPage(true);
    // As in CountPages, the value has to be saved before NextPage clears it.
    bool stalled = pageLines == 0;
    NextPage();
    if (stalled || PrintingDone()) pInfo->m_bContinuePrinting = FALSE;
}

void ReportWindow::OnEndPrinting(CDC* pDC, CPrintInfo* pInfo) {
    QvxCView::OnEndPrinting(pDC, pInfo);
    // The report was last measured for the printer, so it is measured again in a screen context
    // before the window is repainted.
    BeginDraw(nullptr, false);
    SetFontFace(kFace);
    if (report_) report_->Measure();
    EndDraw(false);
    // The original dialog goes back before the host's is deleted, so pInfo never points at a
    // deleted object.
    if (pInfo && defaultDialog_) {
        pInfo->m_pPD = defaultDialog_;
        defaultDialog_ = nullptr;
    }
    delete reportDialog_;
    reportDialog_ = nullptr;
    if (m_hWnd) Invalidate();
}
