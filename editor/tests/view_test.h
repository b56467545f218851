// Fixture of the views' tests: the views' test resource library as the resource module and the
// class library's resource handle, the numeric box class registered, and clean records; a view
// double that records the transforms asked of it.
#pragma once

#include "commonlib.h"
#include "config.h"
#include "loadstr.h"
#include "imageview.h"
#include "numbox.h"

#include "classlib/app.h"

#include "win32/standin.h"
#include "win32/standin_user.h"
#include "win32/win32.h"

#include "suite_test.h"

#include <gtest/gtest.h>

#include <vector>

class ViewTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!LibResourceModule) {
            LibResourceModule = LoadLibraryA("EDITORRES.DLL");
            ASSERT_NE(LibResourceModule, nullptr);
        }
        LibInstanceModule = LibResourceModule;
        AfxSetResourceHandle(LibResourceModule);
        ASSERT_NE(NumboxRegisterClass(), 0);
        // A configuration whose programs folder holds the help file.
        ConfigReset();
        standin::RegistryErase(HKEY_LOCAL_MACHINE);
        ConfigSetProduct("Quillon");
        ConfigSetVersion("6.0");
        ASSERT_TRUE(standin::RegistrySeed(
            HKEY_LOCAL_MACHINE, "[SOFTWARE\\Zelta\\Quillon\\6.0]\n\"ConfigDir\"=sz:C:\\ZELTA\\CONFIG\n"));
        suite_test::WriteSystemFile("C:\\ZELTA\\CONFIG\\DIZIZARE.INI",
                                    "[Config]\r\nProgramsDir=C:\\ZELTA\\PROGRAMS\r\n");
        ASSERT_EQ(ConfigLoad(), 1);
        standin::ClearUserRecords();
        standin::ResetFailures();
    }
    void TearDown() override {
        NumboxUnregisterClass();
        ConfigReset();
        standin::SetDialogResponder(nullptr);
        standin::ResetFailures();
    }
};

// A view without a picture that keeps the rotations and sizes it was given.
class RecordingView : public CImageView {
  public:
    BOOL RotateBy(int degrees) override {
        rotations.push_back(degrees);
        return TRUE;
    }
    BOOL Flip(BOOL) override { return TRUE; }
    BOOL SaveToDocument() override { return TRUE; }
    BOOL QueryUpdateOnClose() override { return TRUE; }
    BOOL SetViewRect(int, int, int, int) override { return TRUE; }
    void RotateCustom(int degrees) override { RotateBy(degrees); }
    BOOL UndoTransform() override { return TRUE; }
    void OnUpdateUndo(CCmdUI*) override {}
    void KeepState() override {}
    void RestoreState(BOOL) override {}
    void ZoomToFit() override {}
    void ZoomActualSize() override {}
    void ZoomToPage() override {}
    void SetZoomRect(WorldRect) override {}
    void GetViewRect(RECT* rect) override { *rect = {}; }
    void SetBoundsFromView(int, int, int, int) override {}

    int Total() const {
        int sum = 0;
        for (int r : rotations)
            sum += r;
        return sum;
    }
    std::vector<int> rotations;
};
