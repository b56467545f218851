// The model properties and report selection dialogs, and the pickers over a model's objects:
// Browse (element or parameter-entity definitions, shared attributes) and Group (join another
// attribute list). Their row packing and scroll arithmetic are free functions for the tests.
#pragma once

#include "resource.h"

#include "classlib/app.h"
#include "classlib/classlib.h"
#include "classlib/dialog.h"
#include "classlib/docview.h"
#include "classlib/gdiobj.h"

#include "model.h"
#include "text/kitdlg.h"
#include "text/xstring.h"

#include "viewbase.h"

#include <string>
#include <vector>

class AttList;

// Rows that fit the browse lists (15) and the group lists (14).
constexpr int kBrowseRows = 15;
constexpr int kGroupRows = 14;

// The top row after a scroll code on lists showing `visible` rows of `rows` (thumb positions
// 0-100); codes that do not move give the top row back.
int ScrollPickerTop(UINT code, int top, int rows, int position, int visible);
// The scroll-bar position (0-100) for a top row.
int PickerScrollPosition(int top, int rows, int visible);
// The rows of one group: "*  " first, then "   "; each name after two blanks, a new row when the
// row's length plus the name's would pass 23.
std::vector<std::string> PackGroupRows(const std::vector<std::string>& names);
// Puts the first rows of each group on the same row of both lists (blank rows before a "*" row
// that comes early); gives the row count.
int AlignGroupRows(std::vector<std::string>& members, std::vector<std::string>& attributes);

// The report choices remembered while the program runs.
struct ReportChoices {
    int index = 0;
    int sortByName = 1;
    int all = 1;
    char from[64] = "";
    char to[64] = "";
};
extern ReportChoices g_reportChoices;
// The report kinds in the order of the selection list, with their texts.
struct ReportKindRow {
    const char* text;
    int kind;
};
extern const ReportKindRow kReportKindRows[7];

class CModelPropertiesDlg : public KitDialog {
  public:
    CModelPropertiesDlg(CWnd* parent, QvxCView* view);
    ~CModelPropertiesDlg() override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    int ValidateBindings() override;

    XString rootText, titleText;
    PtrRing<XString>* comments = nullptr;
    bool newCopy = false;

  private:
    void SelectTitle();
    QvxCView* view_;
    Model* model_;
};

class CReportSelectDlg : public KitDialog {
  public:
    CReportSelectDlg(CWnd* parent, int* kind, int* sortByName, int* all, XString* from, XString* to);
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    int ValidateBindings() override;
    void UpdateRangeLabels();
    void UpdateReportKind();

    int index = 0;

  private:
    int *kind_, *sortByName_, *all_;
    XString *from_, *to_;
};

// Browse of element (or parameter-entity) definitions, or of shared attributes.
class CBrowseDlg : public KitDialog {
  public:
    CBrowseDlg(CWnd* parent, QvxCView* view, XString* name, bool elements);
    CBrowseDlg(CWnd* parent, QvxCView* view, XString* name, XString* title);
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;
    void OnCancel() override;
    void Fill();
    void ScrollTo(int top, bool setPosition);

    int rows = 0;
    int top = 0;
    int selected = -1;

  protected:
    LRESULT OnPickerScroll(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

  private:
    Model* model_;
    XString* name_;
    XString* title_ = nullptr; // attributes only
    bool elements_ = true;
    bool attributes_ = false;
};

class CBrowseAttributesDlg : public CBrowseDlg {
  public:
    CBrowseAttributesDlg(CWnd* parent, QvxCView* view, XString* name, XString* title)
        : CBrowseDlg(parent, view, name, title) {}
};

class CGroupDlg : public KitDialog {
  public:
    CGroupDlg(CWnd* parent, QvxCView* view, AttList** list, const XString& member, bool notation);
    ~CGroupDlg() override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;
    void Fill();
    void SelectGroup(int listId);
    void ScrollTo(int top);

    int rows = 0;
    int ordinal = 0;
    int top = 0;

  protected:
    LRESULT OnPickerScroll(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

  private:
    Model* model_;
    AttList** list_;
    XString member_;
    bool notation_;
};
