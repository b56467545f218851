// The System Information dialog: five listings of facts about the machine (system, display,
// printers, program files, system files) built from the platform's answers when a category is
// chosen, and a text report of all five written to "sysinfo.txt" in the configuration folder.
#pragma once

#include "win32/win32.h"

#include <string>

constexpr UINT kSysInfoTemplate = 20576;
enum : int {
    kSysInfoCategories = 100,
    kSysInfoList = 101,
    kSysInfoSave = 102,
};
enum SysInfoCategory : int {
    kSysInfoSystem = 0,
    kSysInfoDisplay = 1,
    kSysInfoPrinters = 2,
    kSysInfoProgramFiles = 3,
    kSysInfoSystemFiles = 4,
    kSysInfoCategoryCount = 5,
};
// Where SysInfoAddLine puts a line.
enum : int { kSysInfoAppend = -1, kSysInfoTop = 0, kSysInfoSorted = -2 };

// Shows the dialog modally over the owner; 1.
int SysInfoShow(HWND owner, BOOL look3d, DWORD helpContext);
// Adds a line and returns the wider of `widest` and the line's width: the part behind the
// tab-count-th tab, plus 2, plus the last tab stop in pixels.
int SysInfoAddLine(HWND list, const char* text, int position, HDC dc, int widest, int tabCount,
                   const int* tabStops);
// Empties the list and fills it with the category's lines.
void SysInfoFillList(HWND list, int category);
// Writes all five listings into the report, showing the category that was selected afterwards;
// true when the report was written. `path` gets the report's path.
bool SysInfoWriteReport(HWND dialog, std::string* path);
