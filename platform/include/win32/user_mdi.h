// USER: the multiple-document interface. An "MDICLIENT" window, a child of the frame, holds the
// document windows (MDI children): it activates them, maximises and restores them (a maximised
// child's system menu and buttons join the frame's menu bar), tiles, cascades and arranges them,
// and keeps their list at the end of the frame's Window menu.
#pragma once

#include "user_messages.h"
#include "wintypes.h"

// lpCreateParams of the MDI client's CREATESTRUCT.
typedef struct tagCLIENTCREATESTRUCT {
    HANDLE hWindowMenu; // the pop-up that lists the children; may be null
    UINT idFirstChild;  // command id of the first child's item (and the first child's window id)
} CLIENTCREATESTRUCT, *LPCLIENTCREATESTRUCT;

// lParam of WM_MDICREATE; a child's CREATESTRUCT carries it as lpCreateParams.
typedef struct tagMDICREATESTRUCTA {
    LPCSTR szClass;
    LPCSTR szTitle;
    HANDLE hOwner; // the instance
    int x, y, cx, cy;
    DWORD style;
    LPARAM lParam;
} MDICREATESTRUCTA, *LPMDICREATESTRUCTA;
typedef MDICREATESTRUCTA MDICREATESTRUCT;
typedef LPMDICREATESTRUCTA LPMDICREATESTRUCT;

// MDI client style: children take every style asked for (else only min/max and scroll bars).
#define MDIS_ALLCHILDSTYLES 0x0001
// WM_MDITILE and WM_MDICASCADE flags.
#define MDITILE_VERTICAL 0x0000
#define MDITILE_HORIZONTAL 0x0001
#define MDITILE_SKIPDISABLED 0x0002
#define MDITILE_ZORDER 0x0004

// Items of the frame's menu bar while a child is maximised: its system menu and its buttons.
#define HBMMENU_SYSTEM ((HBITMAP)1)
#define HBMMENU_MBAR_RESTORE ((HBITMAP)2)
#define HBMMENU_MBAR_MINIMIZE ((HBITMAP)3)
#define HBMMENU_MBAR_CLOSE ((HBITMAP)5)

// What a frame's procedure leaves: hWndMDIClient is its MDI client (may be null).
LRESULT DefFrameProcA(HWND hWnd, HWND hWndMDIClient, UINT uMsg, WPARAM wParam, LPARAM lParam);
#define DefFrameProc DefFrameProcA
// What an MDI child's procedure leaves.
LRESULT DefMDIChildProcA(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
#define DefMDIChildProc DefMDIChildProcA
// Ctrl+F4 closes the active child, Ctrl+F6 / Ctrl+Tab go to the next (Shift: previous); true when
// the message was one of these.
BOOL TranslateMDISysAccel(HWND hWndClient, LPMSG lpMsg);
// A child made through WM_MDICREATE to the client hWndParent.
HWND CreateMDIWindowA(LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle, int X, int Y, int nWidth,
                      int nHeight, HWND hWndParent, HINSTANCE hInstance, LPARAM lParam);
#define CreateMDIWindow CreateMDIWindowA
// Lines up the minimised children of hWnd along its bottom edge; the height of a row of icons.
UINT ArrangeIconicWindows(HWND hWnd);
