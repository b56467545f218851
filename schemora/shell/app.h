// The application object and the values the whole program shares: the frame, the view being
// made and the model it takes, and the remembered dialog positions.
#pragma once

#include "classlib/app.h"
#include "classlib/docview.h"

#include "model.h"
#include "text/xstring.h"

#include <cstdint>

class QvxCMDIFrameWnd;
class QvxCView;
class EnvObject;

class DtdEditorApp : public CWinApp {
  public:
    DtdEditorApp();
    BOOL InitInstance() override;
    int ExitInstance() override;

    void InitServices();
    void LoadSettings();
    void SaveSettings();
    int FindConfigDir();
    static int ReadRegistryString(std::string& out, UINT valueNameId, UINT keyId);
    // A new view window on the model; the view constructed last.
    QvxCView* OpenView(Model* model, const XString& title, int report);
    static void DrainMessageQueue();
    void StartSnapwell();
    void CloseSnapwell();
    void CloseSplash();

    HWND splash = nullptr;
    HWND snapwell = nullptr;
    WINDOWPLACEMENT placement{};
    CMultiDocTemplate* treeTemplate = nullptr;
    CMultiDocTemplate* reportTemplate = nullptr;
    EnvObject* environment = nullptr;
};

// "Check printer connection."
constexpr UINT kStrCheckPrinter = 5251;

// Application-wide values.
extern DtdEditorApp* g_app;
extern QvxCMDIFrameWnd* g_frame;
extern QvxCView* g_activeView;   // the view constructed last
extern Model* g_pendingModel;    // for the next view's constructor
extern XString g_pendingTitle;   // the title it takes
extern int32_t g_trackSelection; // the tree views' track-selection flag
extern int32_t g_headerTextSize; // page furniture, in points
extern int g_screenWidth, g_screenHeight;
// Remembered positions of the program's dialogs, one (top, left) pair each.
int32_t* DialogPosition(UINT templateId);
