// schemora running headless for one benchmark: started as the program starts, ended with its
// frame (one application object at a time).
#pragma once

#include "shell.h"

#include "win32/win32.h"

struct RunningApp {
    RunningApp() {
        UnregisterClassA("StartupClass", nullptr); // registered once in a program
        ok = app.InitInstance() != 0;
        app.CloseSplash();
    }
    ~RunningApp() {
        if (g_frame && g_frame->m_hWnd) g_frame->DestroyWindow();
        app.m_pMainWnd = nullptr;
        app.ExitInstance();
    }
    DtdEditorApp app;
    bool ok = false;
};
