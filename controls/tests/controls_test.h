// Test fixture of the controls library: the test resource library as the resource module, the
// test program as the instance module, and clean records for each test.
#pragma once

#include "commonlib.h"
#include "loadstr.h"

#include "win32/standin.h"
#include "win32/standin_user.h"
#include "win32/win32.h"

#include <gtest/gtest.h>

class ControlsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!LibResourceModule) {
            LibResourceModule = LoadLibraryA("CTLRES.DLL");
            ASSERT_NE(LibResourceModule, nullptr);
        }
        LibInstanceModule = GetModuleHandleA(nullptr);
        standin::ClearUserRecords();
        standin::ResetFailures();
    }
    void TearDown() override {
        while (CommonLibUseCount() > 0)
            CommonLibTerm();
        standin::SetDialogResponder(nullptr);
        standin::SetMenuResponder(nullptr);
        standin::ResetFailures();
    }
};
