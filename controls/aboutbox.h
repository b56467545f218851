// The about box every picture editor shows through one call: product texts from the caller's
// module laid out to fit, the free disk space, and a button to the System Information dialog.
#pragma once

#include "libdialog.h"

#include "win32/win32.h"

#include <string>

constexpr UINT kAboutBoxTemplate = 20513;
// The free-space figure when the drive has more than the line's number can hold ("at least %lu").
constexpr UINT kStrAboutFreeAtLeast = 20514;
// The result that runs the icon callback after the box has closed.
constexpr INT_PTR kAboutBoxIconResult = 100;

enum : int {
    kAboutIcon = 100,
    kAboutProduct = 102,
    kAboutVersion = 103,
    kAboutFirstBlock = 104,
    kAboutSecondBlock = 105,
    kAboutCentredLine = 107,
    kAboutExtraText = 108,
    kAboutFreeSpace = 109,
    kAboutSystemInfo = 110,
};

struct AboutBoxParams {
    HWND owner;
    HINSTANCE iconModule;
    UINT iconId;
    HINSTANCE stringModule;
    UINT centredLineId;
    UINT titleNameId;
    UINT productLineId;
    UINT shortVersionId;
    UINT fullVersionId;
    UINT firstBlockId;
    UINT firstBlockCount;
    UINT secondBlockId;
    UINT secondBlockCount;
    const char* extraText;
    const char* freeSpacePath;
    void (*iconCallback)();
    DWORD reserved;
    DWORD helpContext;
};

// Shows the box modally; 1.
int AboutBoxShow(const AboutBoxParams* params);
// The strings from `firstId` on, `count` of them, joined by a line feed (a line block) or a
// space (a paragraph block), none added after a text that ends with a line feed; within 1024
// bytes.
std::string AboutBoxJoinBlock(HINSTANCE module, UINT firstId, UINT count, char separator);
