// Shared fixture of the display tests: a virtual screen of a chosen depth and a screen record
// made on it.
#pragma once

#include "raster_test.h"
#include "rdisplay.h"

#include "win32/gdi_standin.h"

class DisplayTest : public RasterTest {
  protected:
    void TearDown() override {
        ScreenInfoFree(screen_);
        screen_ = nullptr;
        standin::SetDisplayProfile(standin::DisplayProfile{});
        RasterTest::TearDown();
    }
    // A small virtual screen of that depth and a screen record on it; the dither mode is set
    // when one is given.
    ScreenInfo* UseScreen(int bits, int mode = 0) {
        ScreenInfoFree(screen_);
        screen_ = nullptr;
        standin::DisplayProfile profile;
        profile.width = 160;
        profile.height = 120;
        profile.bitsPerPixel = bits;
        if (!standin::SetDisplayProfile(profile)) return nullptr;
        screen_ = ScreenInfoCreate();
        if (screen_ && mode) ScreenInfoSetDither(screen_, mode);
        return screen_;
    }
    ScreenInfo* screen_ = nullptr;
};
