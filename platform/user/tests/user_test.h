// Shared fixture of the USER tests: a recording window class, a manual clock, and a clean desktop
// after each test.
#pragma once

#include "win32/gdi.h"
#include "win32/gdi_standin.h"
#include "suite_test.h"
#include "win32/kernel.h"
#include "win32/standin.h"
#include "win32/standin_user.h"
#include "win32/user.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace usertest {

struct Logged {
    HWND hwnd;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};

// Every message a "Logger" window gets, in order (WM_GETMINMAXINFO... included).
std::vector<Logged>& Log();
// The messages of the log (optionally of one window) that are in `keep`, in order.
std::vector<UINT> Messages(const std::vector<UINT>& keep, HWND only = nullptr);
// Runs before DefWindowProc for Logger windows; return true to answer with `result`.
using Hook = std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT& result)>;
void SetHook(Hook hook);
// The Logger class: CS_DBLCLKS, white background, arrow cursor.
const char* LoggerClass();

class UserTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    HWND Top(const char* title = "top", DWORD style = WS_OVERLAPPEDWINDOW | WS_VISIBLE,
             RECT r = {100, 100, 400, 300}, HWND owner = nullptr);
    HWND Child(HWND parent, int id, RECT r, DWORD style = WS_CHILD | WS_VISIBLE);
};

} // namespace usertest
