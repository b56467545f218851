// clipwright's application: the editors' application with the KVX document, frame and view, and
// the KVX writer device that pictures are read into and written from.
#pragma once

#include "editorapp.h"

class CKVXApp : public CEditorApp {
  protected:
    CSingleDocTemplate* NewDocTemplate(bool standAlone) override;
    void RegisterDevices() override;
};

// The application object as clipwright's.
CKVXApp* KvxApp();
