// What a view needs of the frame it runs in: the status panel, the state of the menu bar's
// commands, the cursor, the frame's lists of views, the clipboard, the shelf, the drag between the
// shelf and the tree views, the program's dialogs and the preferences. The frame implements it and
// hands it to each view it makes.
#pragma once

#include "dragrecord.h"
#include "viewprefs.h"

#include "model.h"
#include "text/xstring.h"

#include "win32/win32.h"

class CPrintDialog;
class CWnd;
class QvxCView;
class ViewPort;

class ViewHost {
  public:
    virtual ~ViewHost() = default;

    // The status panel: a message by string id or by text (error 1: shown as an error), and the
    // notice of the redefinitions an insertion made.
    virtual int ShowMessageId(UINT id, int error) = 0;
    virtual int ShowStatusText(const char* text, int error) = 0;
    virtual void ShowRedefinitionNotice(int kind, int error) = 0;

    // The cursor over the views: the busy cursor set (null when none is), one set by id, and the
    // cursor before it back.
    virtual HCURSOR BusyCursor() const = 0;
    virtual void SetBusyCursor(UINT id) = 0;
    virtual void RestoreCursor() = 0;

    // The menu bar's commands; the frame's window holds the bar (null before it exists).
    virtual bool IsDisabled(UINT id) const = 0;
    virtual void EnableCommand(UINT id, int enable) = 0;
    virtual void SetCheck(UINT id, int check) = 0;
    virtual void UpdateMenus() = 0;
    virtual HWND FrameWindow() const = 0;

    // The frame's lists of views, and the tree views' pending updates carried out.
    virtual void AddView(QvxCView* view) = 0;
    virtual void RemoveView(QvxCView* view) = 0;
    virtual void ActivateTreeView(QvxCView* view, bool activating) = 0;
    virtual void FlushTreeViews() = 0;

    // The clipboard's model tree; a refusal leaves its message id.
    virtual bool IsModelOnClipboard() const = 0;
    virtual int CopyTreeToClipboard(ProxyNode* tree, UINT* messageId) = 0;
    virtual ProxyNode* ReadClipboardTree(UINT* messageId) = 0;

    // The shelf: a new fragment of its current types (the caller deletes it with DeleteSkeleton),
    // or null without a shelf; a node type made current (false without a shelf), with the current
    // occurrence and object types after it.
    virtual ProxyNode* CreateShelfObject() = 0;
    virtual bool SelectShelfType(int type, int& occurrenceType, int& objectType) = 0;

    // The drag between the shelf and the tree views: started with an item that stays the
    // caller's, followed at a screen point (the feedback cursor, 0 when refused) and ended.
    virtual int BeginDrag(ProxyNode* item, Model* source, int move) = 0;
    virtual int TrackDrag(int y, int x) = 0;
    virtual int EndDrag(bool drop, Model* source, bool refresh) = 0;
    virtual const DragRecord& CurrentDrag() const = 0;

    // The program's dialogs on a view's model. ChooseNode gives the dialog's result (IDOK when a
    // choice was made); the questions give true for OK (Delete, Save Changes: not cancelled).
    virtual int ChooseNode(QvxCView* view, ContentNode* node) = 0;
    virtual bool ConfirmDelete(const XString& question, const XString& name, const XString& title,
                               const XString& caption) = 0;
    virtual void FindNodes(ViewPort* view) = 0;
    virtual void EditElement(QvxCView* view, DefNode* definition) = 0;
    virtual void EditOtherEntities(Model* model) = 0;
    virtual void EditExternalParamEntities(Model* model) = 0;
    virtual void EditAttributeList(QvxCView* view, ContentNode* selected) = 0;
    virtual void EditNotations(QvxCView* view) = 0;
    // The terminal type for the elements without content, set on `choice`; false when cancelled.
    virtual bool ChooseTerminalType(ContentNode* choice) = 0;
    virtual bool AskSaveChanges(Model* model) = 0;
    // The report export's file (a buffer of MAX_PATH); false when cancelled.
    virtual bool ChooseExportFile(const char* title, char* path) = 0;
    // The print dialog of a tree or report view, owned by the caller.
    virtual CPrintDialog* NewPrintDialog(CWnd* parent, bool report) = 0;

    virtual ViewPreferences& Prefs() = 0;
};
