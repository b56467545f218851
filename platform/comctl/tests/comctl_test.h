// Shared fixture of the common-control tests: a parent window that records the WM_NOTIFY,
// WM_COMMAND and scroll messages it gets, a manual clock, and a clean desktop afterwards.
#pragma once

#include "suite_test.h"
#include "win32/commctrl.h"
#include "win32/gdi.h"
#include "win32/kernel.h"
#include "win32/standin.h"
#include "win32/standin_user.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace comctltest {

struct Heard {
    UINT msg;
    WPARAM wParam;
    UINT code; // WM_NOTIFY's code, WM_COMMAND's notification, the scroll code
    int value; // the scroll position, the item id
};

class ComCtlTest : public ::testing::Test {
  public:
    void SetUp() override;
    void TearDown() override;
    // Answers WM_NOTIFY before it is recorded; return true to answer with `result`.
    std::function<bool(NMHDR*, LRESULT& result)> onNotify;
    std::vector<Heard> heard;
    HWND parent = nullptr;
    std::vector<UINT> Codes(UINT msg) const;
    HWND Make(const char* cls, DWORD style, RECT r, int id = 10, const char* text = "");
};

} // namespace comctltest
