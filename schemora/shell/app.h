// The application object and the values the whole program shares: the frame, the view being
// made and the model it takes, and the remembered dialog positions.
#pragma once

#include "classlib/app.h"
#include "classlib/docview.h"

#include "model.h"
#include "text/xstring.h"

#include "pagefurn.h"
#include "treeview.h"
#include "viewbase.h"

#include <cstdint>
#include <string>

class QvxCMDIFrameWnd;
class QvxCView;
struct EnvObject;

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

// The current folder, as long as a folder chosen in a file dialog may be.
std::string CurrentFolder();

// Application-wide values.
extern DtdEditorApp* g_app;
extern QvxCMDIFrameWnd* g_frame;
extern int g_screenWidth, g_screenHeight;
// Remembered positions of the program's dialogs, one (top, left) pair each.
int32_t* DialogPosition(UINT templateId);
