// A frame for views under test: it keeps its own preferences, records the views
// that join it and the command checks they set, and answers every question with
// "no".
#pragma once

#include "viewhost.h"

#include <vector>

namespace views_test {

// The answers are the refusing ones, so code under test takes its cancel path and no window or
// dialog is needed. Only the joined views and the command checks are recorded; a test reads them
// straight from the public members.
class HostDouble : public ViewHost {
  public:
    int ShowMessageId(UINT, int) override { return 0; }
    int ShowStatusText(const char*, int) override { return 0; }
    void ShowRedefinitionNotice(int, int) override {}
    HCURSOR BusyCursor() const override { return nullptr; }
    void SetBusyCursor(UINT) override {}
    void RestoreCursor() override {}
    bool IsDisabled(UINT) const override { return false; }
    void EnableCommand(UINT, int) override {}
    // Clearing a mark is recorded as well as setting one, in order of arrival, so a test can tell
    // a command that was unchecked from one never touched.
    void SetCheck(UINT id, int check) override { checks.push_back({id, check}); }
    void UpdateMenus() override {}
    HWND FrameWindow() const override { return nullptr; }
    // The pointers are not owned; the views belong to the test.
    void AddView(QvxCView* view) override { views.push_back(view); }
    void RemoveView(QvxCView* view) override { std::erase(views, view); }
    void ActivateTreeView(QvxCView*, bool) override {}
    void FlushTreeViews() override {}
    bool IsModelOnClipboard() const override { return false; }
    int CopyTreeToClipboard(ProxyNode*, UINT*) override { return 0; }
    ProxyNode* ReadClipboardTree(UINT*) override { return nullptr; }
    ProxyNode* CreateShelfObject() override { return nullptr; }
    // Refuses without writing to the two references, so the caller's values stay as they were.
    bool SelectShelfType(int, int&, int&) override { return false; }
    // With 0 here, ViewPort::OnMouseMove deletes its cloned shape and no drag starts.
    int BeginDrag(ProxyNode*, Model*, int) override { return 0; }
    int TrackDrag(int, int) override { return 0; }
    int EndDrag(bool, Model*, bool) override { return 0; }
    const DragRecord& CurrentDrag() const override { return drag; }
    int ChooseNode(QvxCView*, ContentNode*) override { return IDCANCEL; }
    bool ConfirmDelete(const XString&, const XString&, const XString&, const XString&) override {
        return false;
    }
    void FindNodes(ViewPort*) override {}
    void EditElement(QvxCView*, DefNode*) override {}
    void EditOtherEntities(Model*) override {}
    void EditExternalParamEntities(Model*) override {}
    void EditAttributeList(QvxCView*, ContentNode*) override {}
    void EditNotations(QvxCView*) override {}
    bool ChooseTerminalType(ContentNode*) override { return false; }
    bool AskSaveChanges(Model*) override { return false; }
    // Leaves the path buffer alone; ReportWindow::ExportCommand then ends without a message.
    bool ChooseExportFile(const char*, char*) override { return false; }
    CPrintDialog* NewPrintDialog(CWnd*, bool) override { return nullptr; }
    // Hands out the member itself, so a change a test makes later is seen by a view at its next
    // read.
    ViewPreferences& Prefs() override { return prefs; }

    struct Check {
        UINT id;
        int check;
    };
    ViewPreferences prefs;
    DragRecord drag;
    std::vector<QvxCView*> views;
    std::vector<Check> checks;
};

} // namespace views_test
