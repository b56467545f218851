// The model properties dialog (title, root, comments), the report selection dialog (kind, sort
// order, range; the choices are remembered while the program runs), and the Browse and Group
// pickers: two lists side by side, one row per object, scrolled together by one scroll bar.
#include "reportdlgs.h"
#include "settings.h"
#include "app.h"
#include "viewbase.h"
#include "statuspanel.h"
#include "mainframe.h"
#include "treeview.h"

#include "dlgtext.h"

#include "report.h"
#include "syntax.h"

#include "win32/win32.h"

#include <algorithm>
#include <cstring>

using namespace dlgtext;

namespace {

// Runs four modal dialogs, plus the frame commands that open two of them. Each loads its controls
// from the model or from remembered choices and hands its result back through pointers from the
// caller or straight into the model. The two pickers share the row arithmetic at the top: a scroll
// bar fixed at 0 to 100 is converted to a top row and back, and both lists are moved together.
// They depend on row n meaning the same object in both lists, so rows must be added or padded in
// pairs. The group picker identifies a choice by counting starred rows, which must match the order
// of the model's attribute lists.
enum : int {
    kTemplateModel = 1029,
    kTemplateReport = 1053,
    kTemplateBrowse = 1001,
    kTemplateGroup = 1023,
    kHelpBrowse = 1034,
    kHelpBrowseAttributes = 1036,
    // Model properties.
    kModelTitle = 316,
    kModelRoot = 302,
    kChooseRoot = 48,
    kSummary = 51,
    kNewCopy = 52,
    // Report selection.
    kKindList = 533,
    kSortName = 492,
    kSortTitle = 493,
    kRangeAll = 490,
    kRangeSome = 491,
    kRangeBox = 604,
    kFromLabel = 364,
    kToLabel = 365,
    kFromEdit = 330,
    kToEdit = 331,
    // Pickers.
    kNameList = 532,
    kTitleList = 531,
    kScrollBar = 518,
    kMemberList = 502,
    kAttributeList = 509,
    kGroupLabel = 355,
};

// Limit on a row's length plus the next name, tested before the two separating spaces are added,
// so a finished row can reach 25 characters.
constexpr size_t kGroupRowWidth = 23;

// Without a TextServices instance the text comes back as typed.
XString Trimmed(const std::string& text) {
    XString value = FromText(text);
    if (const TextServices* services = TextServices::Instance())
        services->NormalizeWhiteSpace(value, true, true, false);
    return value;
}

// Puts `top` at the top of a list and takes its selection away.
void ShowFromRow(HWND list, int top) {
    ::EnableWindow(list, FALSE);
    ::SendMessageA(list, LB_SETTOPINDEX, static_cast<WPARAM>(top), 0);
    ::EnableWindow(list, TRUE);
}

} // namespace

// --- arithmetic ----------------------------------------------------------------------------------

int ScrollPickerTop(UINT code, int top, int rows, int position, int visible) {
    // A page step is one row short of the visible count, so one row of the old page stays in
    // sight. `last` is the top row that just brings the final row into view, or 0 when the rows
    // all fit.
    const int page = visible - 1;
    const int last = std::max(0, rows - visible);
    switch (code) {
    case SB_LINEUP:
        return std::max(0, top - 2);
    case SB_LINEDOWN:
        return rows - top > visible ? top + 2 : top;
    case SB_PAGEUP:
        // Within the first page the step goes straight to 0. From top 12 with 10 visible it goes
        // to 3.
        return top < visible ? 0 : top - page;
    case SB_PAGEDOWN:
        return top < rows - visible ? std::min(top + page, last) : top;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
        // The thumb position is a percentage of the scrollable rows: 60 rows with 10 visible and
        // position 50 give 50 * 50 / 100 = 25.
        return std::min(position * (rows - visible) / 100, last);
    default:
        return top;
    }
}

int PickerScrollPosition(int top, int rows, int visible) {
    // Reverses the thumb conversion of ScrollPickerTop, and the test also prevents a division by
    // zero. Integer division loses rows: with 210 rows and 10 visible, top 3 becomes position 1,
    // which converts back to 2.
    return rows > visible ? top * 100 / (rows - visible) : 0;
}

std::vector<std::string> PackGroupRows(const std::vector<std::string>& names) {
    // The star marks the start of a group and is there even when `names` is empty, so a group
    // yields exactly one starred row. AlignGroupRows and SelectGroup count on that.
    std::vector<std::string> rows{"*  "};
    for (const std::string& name : names) {
        // Names of 7, 7 and 4 characters fill the first row to 12, then 21; 21 + 4 exceeds 23, so
        // the third opens a new row. Continuation rows begin with spaces, so a name that itself
        // starts with a star cannot pass for a new group.
        if (rows.back().size() + name.size() > kGroupRowWidth) rows.push_back("   ");
        rows.back() += "  " + name;
    }
    return rows;
}

int AlignGroupRows(std::vector<std::string>& members, std::vector<std::string>& attributes) {
    auto starred = [](const std::vector<std::string>& rows, size_t i) {
        return i < rows.size() && !rows[i].empty() && rows[i][0] == '*';
    };
    // Row 0 starts the first group in both columns, so comparison begins at row 1.
    size_t i = 1;
    for (; i < members.size() || i < attributes.size(); ++i) {
        bool a = starred(members, i), b = starred(attributes, i);
        if (a == b) continue;
        std::vector<std::string>& early = a ? members : attributes;
        const std::vector<std::string>& other = a ? attributes : members;
        if (i >= other.size()) break; // no group left to meet
        // Pushes the group that starts too early down one row, and the next pass compares again.
        // Members "* a", "* b" against attributes "* x", a continuation and "* z" get one blank at
        // row 1, so that both second groups start at row 2. The shorter column is not padded at
        // its end, hence the larger size as the result.
        early.insert(early.begin() + static_cast<long>(i), " ");
    }
    return static_cast<int>(std::max(members.size(), attributes.size()));
}

// --- model properties ----------------------------------------------------------------------------

CModelPropertiesDlg::CModelPropertiesDlg(CWnd* parent, QvxCView* view)
    : KitDialog(kTemplateModel, parent, nullptr), view_(view), model_(view->GetModel()) {}

CModelPropertiesDlg::~CModelPropertiesDlg() {
    // After an accepted OK this holds the model's former lines, because ValidateBindings swaps the
    // two rings. After Cancel it holds the unused working copy.
    DeleteLines(comments);
}

BOOL CModelPropertiesDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    rootText = model_->RootName();
    titleText = model_->Title();
    SetDlgItemText(kModelRoot, ToText(rootText).c_str());
    SetDlgItemText(kModelTitle, ToText(titleText).c_str());
    // The summary button stays usable on a read-only model, since its dialog is opened read-only
    // instead.
    if (model_->readOnlyFlag) {
        for (int id : {kModelRoot, kChooseRoot, kModelTitle})
            ::EnableWindow(::GetDlgItem(m_hWnd, id), FALSE);
    } else {
        SelectTitle();
    }
    return TRUE;
}

void CModelPropertiesDlg::SelectTitle() {
    SelectText(::GetDlgItem(m_hWnd, kModelTitle));
}

BOOL CModelPropertiesDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    switch (LOWORD(wParam)) {
    case kChooseRoot: {
        XString name;
        // The bool argument selects the constructor that browses elements; an XString pointer in
        // its place would select the attribute browser. The choice only reaches the edit field
        // here, and the model's root changes in ValidateBindings.
        CBrowseDlg browse(this, view_, &name, true);
        if (browse.DoModal() == IDOK && name.Length()) {
            rootText = name;
            SetDlgItemText(kModelRoot, ToText(rootText).c_str());
        }
        return TRUE;
    }
    case kSummary: {
        // The copy is made on the first opening and kept, so a second opening shows the earlier
        // edits and the model's own lines stay untouched until OK. A model without lines gets an
        // empty ring to edit.
        if (!comments) comments = CopyLines(model_->comments);
        if (!comments) comments = new PtrRing<XString>;
        SummaryTextDlg summary(this, nullptr, comments, FromText("Model Summary"),
                               model_->readOnlyFlag && !newCopy);
        summary.DoModal();
        return TRUE;
    }
    case kNewCopy:
        // Only the dialog is unlocked here. The model's read-only flag is cleared in
        // ValidateBindings, so pressing New Copy and then Cancel leaves the model as it was. The
        // root name is kept while the title must be typed anew.
        newCopy = true;
        for (int id : {kModelTitle, kChooseRoot, kModelRoot})
            ::EnableWindow(::GetDlgItem(m_hWnd, id), TRUE);
        titleText.Clear();
        SetDlgItemText(kModelTitle, "");
        SelectTitle();
        return TRUE;
    default:
        return KitDialog::OnCommand(wParam, lParam);
    }
}

int CModelPropertiesDlg::ValidateBindings() {
    std::string root = ItemText(m_hWnd, kModelRoot), title = ItemText(m_hWnd, kModelTitle);
    rootText = FromText(root);
    titleText = FromText(title);
    if (g_frame) g_frame->SetDoctypeName(model_, root);
    // Lifts the read-only state before the new root and title are written to the model.
    if (newCopy) {
        model_->readOnlyFlag = 0;
        model_->originWord = 0;
    }
    // An unknown element refuses the OK: the result 0 comes before title and comments are stored,
    // and the root field is selected for correction.
    if (!model_->SetRoot(rootText)) {
        if (g_frame) g_frame->ShowMessage(FromText("The element name entered does not exist."), 1);
        SelectText(::GetDlgItem(m_hWnd, kModelRoot));
        return 0;
    }
    const TextServices* services = TextServices::Instance();
    // An empty title, or one made only of white space, takes the root's name. The white-space test
    // needs TextServices; without it only an empty title is replaced.
    if (titleText.Length() == 0 || (services && titleText.IsAll(services->whiteSpace))) titleText = rootText;
    // A title that compares equal under the syntax's rule and has the same length is not written
    // back, so it does not mark the model as modified.
    if (!titleText.Equals(model_->Syntax()->titles, model_->Title()) ||
        titleText.Length() != model_->Title().Length()) {
        model_->SetTitle(titleText);
        model_->SetModified(true, true);
    }
    // Swapping hands the edited lines to the model and the old ones to this dialog, whose
    // destructor deletes them. A plain assignment would leak the old ring or leave two owners of
    // the new one.
    if (comments) std::swap(comments, model_->comments);
    return 1;
}

// --- report selection ----------------------------------------------------------------------------

ReportChoices g_reportChoices;

// The text serves as both list entry and lookup key in UpdateReportKind. OnInitDialog clamps the
// remembered index to 0-6, so a change in the number of rows must be carried over there.
const ReportKindRow kReportKindRows[7] = {
    {"Elements / Parameter Entities", kReportDefinitions},
    {"Attributes", kReportAttributes},
    {"Elements and Attributes", kReportElementAttributes},
    {"Supplemental Objects", kReportSupplemental},
    {"Terminals", kReportTerminals},
    {"Summary of all Objects", kReportAllObjects},
    {"Model Summary", kReportModelSummary},
};

// The pointers are written to, not owned, and must outlive the dialog. Their incoming values are
// not read, because the controls start from g_reportChoices. The kind is written as soon as the
// dialog opens, the other four in ValidateBindings.
CReportSelectDlg::CReportSelectDlg(CWnd* parent, int* kind, int* sortByName, int* all, XString* from,
                                   XString* to)
    : KitDialog(kTemplateReport, parent, nullptr), kind_(kind), sortByName_(sortByName), all_(all),
      from_(from), to_(to) {}

BOOL CReportSelectDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    ::CheckRadioButton(m_hWnd, kSortName, kSortTitle, g_reportChoices.sortByName ? kSortName : kSortTitle);
    ::CheckRadioButton(m_hWnd, kRangeAll, kRangeSome, g_reportChoices.all ? kRangeAll : kRangeSome);
    HWND list = ::GetDlgItem(m_hWnd, kKindList);
    ::EnableWindow(list, FALSE);
    for (const ReportKindRow& row : kReportKindRows)
        ::SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row.text));
    index = std::clamp(g_reportChoices.index, 0, 6);
    ::SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
    ::EnableWindow(list, TRUE);
    SetDlgItemText(kFromEdit, g_reportChoices.from);
    SetDlgItemText(kToEdit, g_reportChoices.to);
    UpdateRangeLabels();
    // Must follow the list selection above, which it reads to set the kind and the range box's
    // caption.
    UpdateReportKind();
    return TRUE;
}

void CReportSelectDlg::UpdateRangeLabels() {
    std::string key = ::IsDlgButtonChecked(m_hWnd, kSortTitle) == BST_CHECKED ? "Title" : "Name";
    SetDlgItemText(kFromLabel, ("&From " + key + ":").c_str());
    SetDlgItemText(kToLabel, ("&To " + key + ":").c_str());
}

void CReportSelectDlg::UpdateReportKind() {
    HWND list = ::GetDlgItem(m_hWnd, kKindList);
    LRESULT row = ::SendMessageA(list, LB_GETCURSEL, 0, 0);
    std::string text = row == LB_ERR ? std::string() : ListText(list, static_cast<int>(row));
    *kind_ = kReportDefinitions;
    // Matching by text instead of row number keeps the kind right even if the list orders its
    // entries differently from the table. Without a selection the text is empty, nothing matches
    // and the definitions report stands.
    for (const ReportKindRow& k : kReportKindRows)
        if (text == k.text) *kind_ = k.kind;
    std::string caption = text + " To Report";
    SetDlgItemText(kRangeBox, caption.c_str());
    // The caption's strip at the top of the group box, in the dialog's grey.
    HWND box = ::GetDlgItem(m_hWnd, kRangeBox);
    if (!box) return;
    RECT r;
    ::GetWindowRect(box, &r);
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&r), 2);
    HDC dc = ::GetDC(m_hWnd);
    TEXTMETRICA tm{};
    ::GetTextMetricsA(dc, &tm);
    // One and a half text heights plus the leading: a text height of 16 with no leading gives 24
    // pixels. The fill wipes the previous caption, and the invalidation afterwards asks for a
    // repaint without erasing the background.
    RECT strip{r.left, r.top, r.right, r.top + tm.tmHeight * 3 / 2 + tm.tmExternalLeading};
    HBRUSH grey = ::CreateSolidBrush(RGB(192, 192, 192));
    ::FillRect(dc, &strip, grey);
    ::DeleteObject(grey);
    ::ReleaseDC(m_hWnd, dc);
    ::InvalidateRect(m_hWnd, &strip, FALSE);
}

BOOL CReportSelectDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    int id = LOWORD(wParam), code = HIWORD(wParam);
    // Entering either range field means a range is wanted, so "all" gives way to "some" before
    // anything is typed.
    if ((id == kFromEdit || id == kToEdit) && code == EN_SETFOCUS &&
        ::IsDlgButtonChecked(m_hWnd, kRangeAll) == BST_CHECKED)
        ::CheckRadioButton(m_hWnd, kRangeAll, kRangeSome, kRangeSome);
    if (id == kSortName || id == kSortTitle) {
        ::CheckRadioButton(m_hWnd, kSortName, kSortTitle, id);
        UpdateRangeLabels();
    }
    if (id == kRangeAll || id == kRangeSome) ::CheckRadioButton(m_hWnd, kRangeAll, kRangeSome, id);
    if (id == kKindList && (code == LBN_SELCHANGE || code == LBN_DBLCLK)) {
        LRESULT row = ::SendDlgItemMessageA(m_hWnd, kKindList, LB_GETCURSEL, 0, 0);
        if (row != LB_ERR) index = static_cast<int>(row);
        UpdateReportKind();
        // A double click accepts the dialog at once. ValidateBindings has to run before EndDialog,
        // as it is what fills the caller's variables and the remembered choices.
        if (code == LBN_DBLCLK && ValidateBindings() == 1) {
            EndDialog(IDOK);
            return TRUE;
        }
    }
    return KitDialog::OnCommand(wParam, lParam);
}

int CReportSelectDlg::ValidateBindings() {
    std::string from = ItemText(m_hWnd, kFromEdit), to = ItemText(m_hWnd, kToEdit);
    *sortByName_ = ::IsDlgButtonChecked(m_hWnd, kSortName) == BST_CHECKED ? 1 : 0;
    *all_ = ::IsDlgButtonChecked(m_hWnd, kRangeAll) == BST_CHECKED ? 1 : 0;
    *from_ = Trimmed(from);
    *to_ = Trimmed(to);
    // Remembered only on acceptance, so Cancel leaves the previous choices for the next opening.
    // The caller receives the full range texts, while the remembered ones are cut to the buffer
    // with its closing null.
    g_reportChoices.sortByName = *sortByName_;
    g_reportChoices.all = *all_;
    g_reportChoices.index = index;
    // The remembered texts keep what fits their 64 bytes.
    std::snprintf(g_reportChoices.from, sizeof g_reportChoices.from, "%s", ToText(*from_).c_str());
    std::snprintf(g_reportChoices.to, sizeof g_reportChoices.to, "%s", ToText(*to_).c_str());
    return 1;
}

// --- the frame's commands ------------------------------------------------------------------------

void QvxCMDIFrameWnd::ReportsCommand(TreeWindow* tree) {
    int kind = kReportDefinitions, byName = 1, all = 1;
    XString from, to;
    CReportSelectDlg select(this, &kind, &byName, &all, &from, &to);
    // Cancel ends the command before any view is opened.
    if (select.DoModal() != IDOK) return;
    Model* model = tree->GetModel();
    XString title(model->Title());
    title.AppendText(nullptr, u" - ");
    title.Append(AppString(ReportTitleId(kind)));
    CWaitCursor wait;
    QvxCView* view = g_app ? g_app->OpenView(model, title, 1) : nullptr;
    // The cast gives null both for a failed OpenView and for a view of another class, and then no
    // report is built.
    if (auto* report = dynamic_cast<ReportWindow*>(view)) report->BuildReport(kind, byName, all, from, to);
}

void QvxCMDIFrameWnd::ModelPropertiesCommand(TreeWindow* tree) {
    Model* model = tree->GetModel();
    CModelPropertiesDlg properties(this, tree);
    // Root() is asked for after the dialog because OK may have changed it.
    if (properties.DoModal() == IDOK) model->NotifyViews(model->Root(), 4);
}

// --- browse --------------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CBrowseDlg, KitDialog)
ON_MESSAGE(WM_VSCROLL, &CBrowseDlg::OnPickerScroll)
END_MESSAGE_MAP()

CBrowseDlg::CBrowseDlg(CWnd* parent, QvxCView* view, XString* name, bool elements)
    : KitDialog(kTemplateBrowse, parent, nullptr), model_(view->GetModel()), name_(name),
      elements_(elements) {
    helpId = kHelpBrowse;
}

// Attribute mode: `title` must point to a string, since OnOK writes the chosen title there as well
// as the name. The other constructor returns a name only.
CBrowseDlg::CBrowseDlg(CWnd* parent, QvxCView* view, XString* name, XString* title)
    : KitDialog(kTemplateBrowse, parent, nullptr), model_(view->GetModel()), name_(name), title_(title),
      attributes_(true) {
    helpId = kHelpBrowseAttributes;
}

BOOL CBrowseDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    ::SetScrollRange(::GetDlgItem(m_hWnd, kScrollBar), SB_CTL, 0, 100, FALSE);
    ::SetScrollPos(::GetDlgItem(m_hWnd, kScrollBar), SB_CTL, 0, TRUE);
    std::string what = attributes_ ? "Attributes" : elements_ ? "Elements" : "Parameter Entities";
    SetWindowText(("Browse " + what + " - Model").c_str());
    Fill();
    return TRUE;
}

void CBrowseDlg::Fill() {
    CWaitCursor wait;
    HWND names = ::GetDlgItem(m_hWnd, kNameList), titles = ::GetDlgItem(m_hWnd, kTitleList);
    ::EnableWindow(names, FALSE);
    ::EnableWindow(titles, FALSE);
    ::SendMessageA(names, LB_RESETCONTENT, 0, 0);
    ::SendMessageA(titles, LB_RESETCONTENT, 0, 0);
    // LB_ADDSTRING reports the row where the name landed, which in a sorted list need not be the
    // last. Inserting the title at that same row keeps the pairs together. If the name could not
    // be added, its title is left out too.
    auto add = [&](const XString& name, const XString& title) {
        std::string n = ToText(name), t = ToText(title);
        LRESULT row = ::SendMessageA(names, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(n.c_str()));
        if (row != LB_ERR && row >= 0)
            ::SendMessageA(titles, LB_INSERTSTRING, static_cast<WPARAM>(row),
                           reinterpret_cast<LPARAM>(t.c_str()));
    };
    if (attributes_) {
        // NextAttribute takes no position, so the model itself keeps the place of this walk.
        // Starting another attribute walk inside the loop would disturb it.
        for (Attribute* a = model_->FirstAttribute(); a; a = model_->NextAttribute())
            add(a->name, a->title);
    } else {
        ModelDefList& list = elements_ ? model_->Elements() : model_->ParamEntities();
        for (DefNode* d = list.Head(); d; d = DefList::After(d)) {
            XString name(d->name);
            // Parameter entities are listed without their marker, so the name handed back by OnOK
            // lacks it too. A name with nothing left after the marker is skipped.
            if (!elements_) name.TrimLeading(model_->Syntax()->peMarker);
            if (name.Length()) add(name, d->title);
        }
    }
    rows = ListCount(names);
    // Elements and parameter entities start with the first row chosen, or -1 for an empty list.
    // Attributes get no preselection, so OnOK can insist on a deliberate choice.
    if (!attributes_) {
        ::SendMessageA(names, LB_SETCURSEL, 0, 0);
        ::SendMessageA(titles, LB_SETCURSEL, 0, 0);
        selected = rows ? 0 : -1;
    }
    ::EnableWindow(names, TRUE);
    ::EnableWindow(titles, TRUE);
}

void CBrowseDlg::ScrollTo(int row, bool setPosition) {
    top = row;
    for (int id : {kNameList, kTitleList})
        ShowFromRow(::GetDlgItem(m_hWnd, id), top);
    // LB_SETCURSEL scrolls its row into view, so selecting a row outside the visible range would
    // undo the scrolling just done.
    if (selected >= top && selected < top + kBrowseRows)
        for (int id : {kNameList, kTitleList})
            ::SendDlgItemMessageA(m_hWnd, id, LB_SETCURSEL, static_cast<WPARAM>(selected), 0);
    // Callers pass false while the thumb is being dragged, when setting the position would pull it
    // away from the mouse.
    if (setPosition && rows > kBrowseRows)
        ::SetScrollPos(::GetDlgItem(m_hWnd, kScrollBar), SB_CTL, PickerScrollPosition(top, rows, kBrowseRows),
                       TRUE);
}

LRESULT CBrowseDlg::OnPickerScroll(WPARAM wParam, LPARAM) {
    UINT code = LOWORD(wParam);
    int position = static_cast<int16_t>(HIWORD(wParam));
    if (code == SB_THUMBTRACK && attributes_) return 0; // the attribute browser waits for the release
    int next = ScrollPickerTop(code, top, rows, position, kBrowseRows);
    // An unchanged top needs no work, which also covers the end-of-scroll notice. Thumb messages
    // go through regardless: after a drag the list already stands at the final row, but the bar's
    // position must still be set on release.
    if (code != SB_THUMBPOSITION && code != SB_THUMBTRACK && next == top) return 0;
    ScrollTo(next, attributes_ || code != SB_THUMBTRACK);
    return 0;
}

BOOL CBrowseDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    int id = LOWORD(wParam), code = HIWORD(wParam);
    if ((id == kNameList || id == kTitleList) && code == LBN_SELCHANGE) {
        LRESULT row = ::SendDlgItemMessageA(m_hWnd, id, LB_GETCURSEL, 0, 0);
        if (row != LB_ERR) {
            // The other list is given the same row so that name and title stay marked as a pair.
            // LB_SETCURSEL sends no LBN_SELCHANGE, so this does not call itself back.
            selected = static_cast<int>(row);
            ::SendDlgItemMessageA(m_hWnd, id == kNameList ? kTitleList : kNameList, LB_SETCURSEL,
                                  static_cast<WPARAM>(row), 0);
            // Moving the selection by keyboard can scroll the list on its own, so the bar is set
            // from the list's actual top row.
            if (attributes_ && rows > kBrowseRows) {
                LRESULT first = ::SendDlgItemMessageA(m_hWnd, kNameList, LB_GETTOPINDEX, 0, 0);
                ::SetScrollPos(::GetDlgItem(m_hWnd, kScrollBar), SB_CTL,
                               PickerScrollPosition(static_cast<int>(first), rows, kBrowseRows), TRUE);
            }
        }
        return TRUE;
    }
    if ((id == kNameList || id == kTitleList) && code == LBN_DBLCLK) {
        OnOK();
        return TRUE;
    }
    return KitDialog::OnCommand(wParam, lParam);
}

void CBrowseDlg::OnOK() {
    HWND names = ::GetDlgItem(m_hWnd, kNameList);
    // Attribute mode relies on the row tracked in `selected`, the other modes ask the list itself.
    // Either way a missing choice shows a message and returns before EndDialog, leaving the dialog
    // open.
    if (attributes_) {
        if (selected < 0) {
            Plain("Select an attribute");
            return;
        }
        *name_ = FromText(ListText(names, selected));
        *title_ = FromText(ListText(::GetDlgItem(m_hWnd, kTitleList), selected));
        EndDialog(IDOK);
        return;
    }
    LRESULT row = ::SendMessageA(names, LB_GETCURSEL, 0, 0);
    if (row == LB_ERR) {
        Plain("Select an Element");
        return;
    }
    *name_ = FromText(ListText(names, static_cast<int>(row)));
    EndDialog(IDOK);
}

void CBrowseDlg::OnCancel() {
    // In attribute mode an empty name also tells the caller of the cancellation. In the other
    // modes the caller's name stays unchanged, so only the dialog result tells.
    if (attributes_) name_->Clear();
    KitDialog::OnCancel();
}

// --- group ---------------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CGroupDlg, KitDialog)
ON_MESSAGE(WM_VSCROLL, &CGroupDlg::OnPickerScroll)
END_MESSAGE_MAP()

CGroupDlg::CGroupDlg(CWnd* parent, QvxCView* view, AttList** list, const XString& member, bool notation)
    : KitDialog(kTemplateGroup, parent, nullptr), model_(view->GetModel()), list_(list), member_(member),
      notation_(notation) {}

// Runs after Cancel as well as OK, and needs the model to outlive the dialog.
CGroupDlg::~CGroupDlg() {
    if (notation_)
        model_->RelinkNotationAttLists();
    else
        model_->RelinkElementAttLists();
}

BOOL CGroupDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    ::SetScrollRange(::GetDlgItem(m_hWnd, kScrollBar), SB_CTL, 0, 100, FALSE);
    ::SetScrollPos(::GetDlgItem(m_hWnd, kScrollBar), SB_CTL, 0, TRUE);
    if (notation_) SetDlgItemText(kGroupLabel, "Data T&ype Groups");
    std::string format = notation_ ? "Group       selected data type:  " : "Group       selected element:  ";
    SetWindowText((format + ToText(member_)).c_str());
    Fill();
    return TRUE;
}

void CGroupDlg::Fill() {
    HWND members = ::GetDlgItem(m_hWnd, kMemberList), attributes = ::GetDlgItem(m_hWnd, kAttributeList);
    ::EnableWindow(members, FALSE);
    ::EnableWindow(attributes, FALSE);
    std::vector<std::string> memberRows, attributeRows;
    const PtrRing<AttList>& lists = notation_ ? model_->NotationAttLists() : model_->ElementAttLists();
    for (auto* cell = lists.FirstCell(); cell; cell = lists.NextCell(cell)) {
        AttList* list = cell->data;
        // The member's present list is not offered. OnOK removes that same list before it counts,
        // so the ordinals of the rows shown here still match the ring.
        if (list_ && list == *list_) continue;
        std::vector<std::string> names;
        // The member cells carry no type of their own; notation_ decides the cast and must
        // therefore agree with the ring chosen above.
        for (auto* m = list->members.FirstCell(); m; m = list->members.NextCell(m))
            names.push_back(ToText(notation_ ? static_cast<Notation*>(m->data)->name
                                             : static_cast<DefNode*>(m->data)->name));
        for (const std::string& row : PackGroupRows(names))
            memberRows.push_back(row);
        names.clear();
        for (auto* a = list->attributes.FirstCell(); a; a = list->attributes.NextCell(a))
            names.push_back(ToText(a->data->name));
        for (const std::string& row : PackGroupRows(names))
            attributeRows.push_back(row);
    }
    // From here on a group starts at the same row in both lists, which lets SelectGroup mark both
    // columns with one row number.
    rows = AlignGroupRows(memberRows, attributeRows);
    for (auto [list, texts] : {std::pair{members, &memberRows}, std::pair{attributes, &attributeRows}}) {
        ::SendMessageA(list, LB_RESETCONTENT, 0, 0);
        for (const std::string& text : *texts)
            ::SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
        ::SendMessageA(list, LB_SETTOPINDEX, 0, 0);
        ::EnableWindow(list, TRUE);
    }
}

void CGroupDlg::SelectGroup(int listId) {
    HWND members = ::GetDlgItem(m_hWnd, kMemberList), attributes = ::GetDlgItem(m_hWnd, kAttributeList);
    HWND clicked = listId == kMemberList ? members : attributes;
    // The list allows several selected rows, so the clicked one is taken from the caret.
    // Everything is then deselected, and the whole group is marked afresh in both lists.
    int caret = static_cast<int>(::SendMessageA(clicked, LB_GETCARETINDEX, 0, 0));
    for (HWND list : {members, attributes})
        ::SendMessageA(list, LB_SETSEL, FALSE, -1);
    auto starred = [](HWND list, int row) {
        std::string text = ListText(list, row);
        return !text.empty() && text[0] == '*';
    };
    int count = ListCount(members);
    // Goes down from the clicked row to the last one before the next starred member row, so that a
    // click in the middle of a group still takes in its lower rows.
    int last = std::max(caret, 0);
    while (last + 1 < count && !starred(members, last + 1))
        ++last;
    int first = last;
    // Marks rows upwards until the group's starred row is included. With stars at rows 0 and 2, a
    // click on row 1 marks 1 and 0 and stops with `first` at 0.
    for (; first >= 0; --first) {
        for (HWND list : {members, attributes})
            if (first < ListCount(list)) ::SendMessageA(list, LB_SETSEL, TRUE, first);
        if (starred(members, first)) break;
    }
    first = std::max(first, 0);
    // Counts the starred rows down to the group's start, giving its place from 1 on; with stars at
    // rows 0 and 2, a group starting at row 2 gets 2. The value 0 is left to mean that nothing is
    // chosen.
    ordinal = 0;
    for (int row = 0; row <= first; ++row)
        ordinal += starred(clicked, row);
    if (rows > kGroupRows)
        ::SetScrollPos(::GetDlgItem(m_hWnd, kScrollBar), SB_CTL,
                       PickerScrollPosition(first, rows, kGroupRows), TRUE);
}

void CGroupDlg::ScrollTo(int row) {
    top = row;
    for (int id : {kMemberList, kAttributeList})
        ::SendDlgItemMessageA(m_hWnd, id, LB_SETTOPINDEX, static_cast<WPARAM>(top), 0);
    if (rows >= kGroupRows + 1)
        ::SetScrollPos(::GetDlgItem(m_hWnd, kScrollBar), SB_CTL, PickerScrollPosition(top, rows, kGroupRows),
                       TRUE);
}

LRESULT CGroupDlg::OnPickerScroll(WPARAM wParam, LPARAM) {
    UINT code = LOWORD(wParam);
    // The lists move only when the thumb is released, not during the drag.
    if (code == SB_THUMBTRACK) return 0;
    ScrollTo(ScrollPickerTop(code, top, rows, static_cast<int16_t>(HIWORD(wParam)), kGroupRows));
    return 0;
}

BOOL CGroupDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    int id = LOWORD(wParam), code = HIWORD(wParam);
    if ((id == kMemberList || id == kAttributeList) && code == LBN_SELCHANGE) {
        SelectGroup(id);
        return TRUE;
    }
    return KitDialog::OnCommand(wParam, lParam);
}

void CGroupDlg::OnOK() {
    // Refuses OK before the model is touched, so the member keeps its present list.
    if (ordinal == 0) {
        Plain("Select an element group");
        return;
    }
    // The present list must go before the count below. With lists A, own, B the dialog showed A as
    // 1 and B as 2; were the own list still in the ring, 2 would pick it instead of B. The removed
    // list is deleted here, and the caller's pointer is cleared so that it does not dangle.
    if (list_ && *list_) {
        AttList* own =
            notation_ ? model_->RemoveNotationAttList(*list_) : model_->RemoveElementAttList(*list_);
        delete own;
        *list_ = nullptr;
    }
    const PtrRing<AttList>& lists = notation_ ? model_->NotationAttLists() : model_->ElementAttLists();
    int position = 0;
    for (auto* cell = lists.FirstCell(); cell; cell = lists.NextCell(cell)) {
        // Walks the ring in the order used by Fill until the chosen ordinal is reached.
        if (++position != ordinal) continue;
        if (notation_)
            model_->AttachNotationToAttList(member_, cell->data);
        else
            model_->AttachElementToAttList(member_, cell->data);
        // The caller's pointer now names the list the member has joined, which still belongs to
        // the model.
        if (list_) *list_ = cell->data;
        break;
    }
    EndDialog(IDOK);
}
