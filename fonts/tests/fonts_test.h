// Test fixture of the font manager: the test string library as the resource module, boxes
// answered OK, and the font service opened on the screen for each test.
#pragma once

#include "cgi_memory.h"
#include "fontmgr-private.h"
#include "loadstr.h"

#include "win32/win32.h"
#include "win32/standin.h"
#include "win32/standin_user.h"

#include <gtest/gtest.h>
#include <string>

class FontsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!LibResourceModule) {
            LibResourceModule = LoadLibraryA("FMSTRINGS.DLL");
            ASSERT_NE(LibResourceModule, nullptr);
        }
        standin::SetBoxResponder([](const standin::ShownBox&) { return IDOK; });
        ASSERT_EQ(FMOpen(), 1);
    }
    void TearDown() override {
        FMClose();
        standin::SetBoxResponder(nullptr);
    }
    static int IndexOf(const char* face) {
        FontInfo info;
        int notFound = 1;
        FMFindFont(face, &info, &notFound);
        return notFound ? -1 : info.index;
    }
};

using cgi_test::MemoryContext;
