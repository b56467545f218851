// What the frame does for its views besides its own commands: the shelf's types chosen from a
// view, the program's dialogs a view opens on its model, and the preferences the views read.
#include "settings.h"
#include "app.h"
#include "mainframe.h"
#include "confirmdlgs.h"
#include "dialogs.h"
#include "objdlgs.h"
#include "shelf.h"
#include "treeview.h"

#include "win32/win32.h"

// The frame offers its views a set of small services, so that a view need not build the dialogs or
// know the shelf itself. Most of them run one modal dialog with the frame as parent and return
// when it closes. Those that ask a question reduce the answer to a bool, and the editing ones
// return nothing.
bool QvxCMDIFrameWnd::SelectShelfType(int type, int& occurrenceType, int& objectType) {
    // Without a shelf both output arguments keep what the caller put in them.
    if (!shelf) return false;
    // The button is redrawn only if the shelf reports the selection as made, but the two types are
    // copied out in either case.
    if (shelf->SelectNodeType(type)) shelf->DrawButton(ShelfButtonOfType(type), 3);
    occurrenceType = shelf->occurrenceType;
    objectType = shelf->objectType;
    return true;
}

int QvxCMDIFrameWnd::ChooseNode(QvxCView* view, ContentNode* node) {
    return RunChooseDialog(this, view, node);
}

bool QvxCMDIFrameWnd::ConfirmDelete(const XString& question, const XString& name, const XString& title,
                                    const XString& caption) {
    CNameTitleDlg ask(this, nullptr, question, name, title, caption);
    // Anything but OK, such as closing the box, counts as a refusal.
    return ask.DoModal() == IDOK;
}

void QvxCMDIFrameWnd::FindNodes(ViewPort* view) {
    CFindReplaceNodeDlg find(this, view);
    find.DoModal();
}

void QvxCMDIFrameWnd::EditElement(QvxCView* view, DefNode* definition) {
    CEditElementDlg editor(this, DialogPosition(IDD_EDIT_ELEMENT), view, definition, true);
    editor.DoModal();
}

void QvxCMDIFrameWnd::EditOtherEntities(Model* model) {
    COtherEntitiesDlg entities(this, DialogPosition(IDD_OTHER_ENTITIES), model);
    entities.DoModal();
}

void QvxCMDIFrameWnd::EditExternalParamEntities(Model* model) {
    CExtParamEntitiesDlg entities(this, DialogPosition(IDD_EXT_PARAM_ENTITIES), model);
    entities.DoModal();
}

void QvxCMDIFrameWnd::EditAttributeList(QvxCView* view, ContentNode* selected) {
    RunAttributeListCommand(this, view, selected);
}

void QvxCMDIFrameWnd::EditNotations(QvxCView* view) {
    CNotationsDlg notations(this, view, XString());
    notations.DoModal();
}

bool QvxCMDIFrameWnd::ChooseTerminalType(ContentNode* choice) {
    CChooseTerminalDlg ask(this, DialogPosition(IDD_CHOOSE_TERMINAL), choice);
    return ask.DoModal() == IDOK;
}

bool QvxCMDIFrameWnd::AskSaveChanges(Model* model) {
    CSaveChangesDlg ask(this, DialogPosition(IDD_SAVE_CHANGES), model);
    // Here only Cancel gives false; every other answer lets the caller go on.
    return ask.DoModal() != IDCANCEL;
}

bool QvxCMDIFrameWnd::ChooseExportFile(const char* title, char* path) {
    CReportExportFileDlg dialog(title, path, nullptr);
    if (dialog.DoModal() != IDOK) {
        // The report's file name has room for 255 characters: a longer one is said to be too long.
        if (CommDlgExtendedError() == FNERR_BUFFERTOOSMALL)
            ShowMessage(FromText("The path is longer than 255 characters, the most a report export takes."),
                        1);
        return false;
    }
    // Waiting messages are dealt with before the caller starts its export.
    DtdEditorApp::DrainMessageQueue();
    return true;
}

CPrintDialog* QvxCMDIFrameWnd::NewPrintDialog(CWnd* parent, bool report) {
    // The dialog is made with new and belongs to the caller.
    if (report) return new CPrintReportDlg(parent);
    return new CPrintModelDlg(parent);
}

ViewPreferences& QvxCMDIFrameWnd::Prefs() {
    // This is a reference to the one global structure, so a change is seen at the next read
    // without any notice.
    return g_prefs;
}
