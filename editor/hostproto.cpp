// The album-host protocol: the editor's side of the six window messages, and the host's part of
// Update and of the close question.
#include "hostproto.h"

#include "imagedoc.h"
#include "editorapp.h"
#include "mainframe.h"
#include "msgdlg.h"
#include "resource.h"

#include <string>

HWND HostWindow() {
    HWND host = EditorApp()->m_host.hostWindow;
    return host && IsWindow(host) ? host : nullptr;
}

void HostViewerReady(CView* view) {
    CEditorApp* app = EditorApp();
    if (HostWindow()) {
        CMainFrame* frame = MainFrame();
        if (frame) frame->m_recordedView = view;
        CWnd* main = AfxGetMainWnd();
        if (main && main->m_hWnd && IsWindow(main->m_hWnd))
            SendMessageA(HostWindow(), HostMsgViewerReady, reinterpret_cast<WPARAM>(main->m_hWnd), 0);
    }
    app->m_running = 1;
}

void HostAfterUpdate() {
    HWND host = HostWindow();
    if (!host) return;
    const std::string& title = EditorApp()->m_host.title;
    // The album names the file it will read by the title: it must be there and writable.
    std::string name = title;
    HMMIO file = mmioOpenA(name.data(), nullptr, MMIO_WRITE);
    if (!file) {
        // The text ends with its separator, as where the path follows it directly.
        CString text = CMessageDlg::LoadText(IDS_UNABLE_TO_OPEN);
        if (text.IsEmpty() || text[text.GetLength() - 1] != ' ') text += " ";
        text += title.c_str();
        CMessageDlg(AfxGetMainWnd()).ShowText(text);
        return;
    }
    mmioClose(file, 0);
    CWnd* main = AfxGetMainWnd();
    WPARAM frame = main ? reinterpret_cast<WPARAM>(main->m_hWnd) : 0;
    LRESULT took = SendMessageA(host, HostMsgUpdated, frame, 0);
    // The file was written before the host was asked: an album that cannot take it does not
    // make the update undone.
    CMessageDlg(main).Show(took ? IDS_FILE_CHANGED : IDS_FILE_CHANGED_NOT_TAKEN);
}

BOOL HostQueryUpdateOnClose(CImageDoc* doc, BOOL modified, void (*update)(void* context), void* context) {
    CEditorApp* app = EditorApp();
    app->m_closing = 1;
    if (app->m_failed || !modified || !doc || !doc->CanUpdate()) return TRUE;
    CString text = CMessageDlg::LoadText(IDS_ASK_UPDATE);
    text += " ";
    text += doc->GetName();
    text += " ?";
    CString caption = CMessageDlg::LoadText(IDS_PROGRAM_NAME);
    INT_PTR answer = CMessageDlg(AfxGetMainWnd()).Ask(kMsgYes | kMsgNo | kMsgCancel, 2, caption, text);
    if (answer == kMsgCancel) {
        app->m_closing = 0;
        return FALSE;
    }
    if (answer == kMsgYes && update) update(context);
    return TRUE;
}
