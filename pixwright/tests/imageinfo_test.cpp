/*
 * Runs the image information dialog modally on small made-up images and checks the texts it shows,
 * with a responder reading the controls while the dialog is open and then pressing OK so that
 * DoModal returns.
 */
#include "imageinfo.h"

#include "ripfile.h"

#include "raster_test.h"

#include "win32/standin_user.h"
#include "win32/win32.h"

#include <map>

namespace {

// The dialog run modally; its controls' texts as it showed them.
std::map<int, std::string> Shown(RasterImage* image, int typeCode) {
    std::map<int, std::string> texts;
    standin::SetDialogResponder([&](const standin::ModalDialog& d) -> std::optional<INT_PTR> {
        for (int id : {213, 216, 218, 220, 221}) {
            char text[64] = "";
            ::GetDlgItemTextA(d.dialog, id, text, sizeof text);
            texts[id] = text;
        }
        char caption[64] = "";
        ::GetWindowTextA(d.dialog, caption, sizeof caption);
        // Key 0 holds the caption, beside the texts stored under their control ids.
        texts[0] = caption;
        standin::PressDialogButton(d.dialog, IDOK);
        return std::nullopt;
    });
    CImageInfoDlg dialog(image, typeCode);
    EXPECT_EQ(dialog.DoModal(), IDOK);
    // The responder captures the local map by reference, so it must be removed before this
    // function returns.
    standin::SetDialogResponder(nullptr);
    return texts;
}

using ImageInfo = RasterTest;

TEST_F(ImageInfo, ShowsKindSizeAndResolution) {
    // Resolutions are in thousandths of a pixel per metre: 11811024 / 1000 * 0.0254 gives 300 per
    // inch, and 3779528 gives 96.
    RasterImage* rgb = RasterImageCreate(RIMG_RGB24, 640, 480, 11811024, 3779528);
    auto texts = Shown(rgb, RIMG_RGB24);
    EXPECT_EQ(texts[0], "Image Information");
    EXPECT_EQ(texts[213], "RGB image");
    EXPECT_EQ(texts[218], "640");
    EXPECT_EQ(texts[216], "480");
    EXPECT_EQ(texts[220], "300");
    EXPECT_EQ(texts[221], "96");
    RipImageFree(rgb);

    RasterImage* indexed = RasterImageCreate(RIMG_STD236, 3, 2, 0, 0);
    EXPECT_EQ(Shown(indexed, RIMG_INDEXED)[213], "256 color image");
    // The type code stays the same, so the changed text comes from the depth alone.
    indexed->bitsPerPixel = 2; // a kind the dialog does not name
    EXPECT_EQ(Shown(indexed, RIMG_INDEXED)[213], "Unknown type");
    indexed->bitsPerPixel = 8;
    RipImageFree(indexed);
    RasterImage* grey = RasterImageCreate(RIMG_GREY8, 3, 2, 0, 0);
    EXPECT_EQ(Shown(grey, RIMG_GREY8)[213], "Grayscale image");
    RipImageFree(grey);
}

} // namespace
