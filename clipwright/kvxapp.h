// clipwright's application and main frame: the editors' application with the KVX document, frame
// and view, and the KVX writer device that pictures are read into and written from.
#pragma once

#include "editorapp.h"
#include "mainframe.h"

class CKVXApp : public CEditorApp {
  public:
    CKVXApp();

  protected:
    CSingleDocTemplate* NewDocTemplate(bool standAlone) override;
    void RegisterDevices() override;
};

// The application object as clipwright's.
CKVXApp* KvxApp();

// The main frame with clipwright's buttons; context help on a menu item is the item's id +
// 0x80000.
class CKVXFrame : public CMainFrame {
    DECLARE_DYNCREATE(CKVXFrame)
  public:
    CKVXFrame();
};
